#ifndef SERVICESTATUS_H
#define SERVICESTATUS_H

#include <QtGlobal>

// The status record of a service as servicecontrolmanager.h fills it, with
// the Windows names; its fields hold the values of servicecodes.h.

// What ControlService reports back.
struct SERVICE_STATUS
{
    quint32 dwServiceType;
    quint32 dwCurrentState;
    quint32 dwControlsAccepted;
    quint32 dwWin32ExitCode;
    quint32 dwServiceSpecificExitCode;
    quint32 dwCheckPoint;
    quint32 dwWaitHint;
};

// What QueryServiceStatusEx fills for SC_STATUS_PROCESS_INFO: the same
// fields, then two more.
struct SERVICE_STATUS_PROCESS : SERVICE_STATUS
{
    quint32 dwProcessId;
    quint32 dwServiceFlags;
};

#endif // SERVICESTATUS_H
