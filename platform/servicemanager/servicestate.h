#ifndef SERVICESTATE_H
#define SERVICESTATE_H

#include <QtGlobal>

// What a running service reports, or SERVICE_STOPPED for one that does not run.
struct ServiceState
{
    quint32 currentState = 0;
    quint32 controlsAccepted = 0;
    quint32 waitHint = 0;
    quint32 processId = 0;
    quint32 checkPoint = 0;
};

#endif // SERVICESTATE_H
