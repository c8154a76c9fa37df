#ifndef SERVICECONTROLMANAGER_H
#define SERVICECONTROLMANAGER_H

#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicestatus.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The local service manager seen the way a Windows program sees its service
// control manager: handles, a status record, control codes and error codes
// keep the Windows names and numeric values, so code written against the
// Windows calls reads the same here. Failures set the calling thread's last
// error, read with GetLastError(); successes leave it as it was.

struct ServiceControlHandle;
typedef ServiceControlHandle *SC_HANDLE;

// dwServiceType of every service of this manager.
enum : quint32 { SERVICE_WIN32_OWN_PROCESS = 0x10 };

// Access rights asked for when a handle is opened.
enum : quint32 {
    SC_MANAGER_CONNECT = 0x0001,
    SC_MANAGER_CREATE_SERVICE = 0x0002,
    SC_MANAGER_ENUMERATE_SERVICE = 0x0004,
    SC_MANAGER_ALL_ACCESS = 0xF003F,

    SERVICE_QUERY_CONFIG = 0x0001,
    SERVICE_CHANGE_CONFIG = 0x0002,
    SERVICE_QUERY_STATUS = 0x0004,
    SERVICE_START = 0x0010,
    SERVICE_STOP = 0x0020,
    SERVICE_PAUSE_CONTINUE = 0x0040,
    SERVICE_INTERROGATE = 0x0080,
    SERVICE_USER_DEFINED_CONTROL = 0x0100,
    SERVICE_DELETE = 0x10000,
    SERVICE_ALL_ACCESS = 0xF01FF
};

// Information level of QueryServiceStatusEx.
enum : int { SC_STATUS_PROCESS_INFO = 0 };

// Opens the local manager. The machine must be empty (this computer) and the
// database empty or "ServicesActive". Asking for the right to create services
// needs write access to the manager's records (ERROR_ACCESS_DENIED otherwise).
SC_HANDLE OpenSCManager(const QString &machineName, const QString &databaseName,
                        quint32 desiredAccess);

// Opens an installed service; ERROR_SERVICE_DOES_NOT_EXIST when there is no
// such record, ERROR_INVALID_NAME for a name no record can have. Rights that
// change or delete the record need write access to the records.
SC_HANDLE OpenService(SC_HANDLE manager, const QString &serviceName, quint32 desiredAccess);

// Fills *buffer when infoLevel is SC_STATUS_PROCESS_INFO and bufSize holds the
// record; a service whose program is not running is SERVICE_STOPPED.
bool QueryServiceStatusEx(SC_HANDLE service, int infoLevel, SERVICE_STATUS_PROCESS *buffer,
                          quint32 bufSize, quint32 *bytesNeeded);

// Sends a control and fills *status with the state the service reports on
// taking it. A stop is taken at once (SERVICE_STOP_PENDING) and carried out
// when the service has finished the work in hand; pause, continue and
// user-defined codes wait for that work (ERROR_SERVICE_REQUEST_TIMEOUT after
// 30 s), and once a stop is taken they are refused at once
// (ERROR_SERVICE_CANNOT_ACCEPT_CTRL), as is every control when what answers
// on the service's socket is not the service's own process.
// ERROR_SERVICE_NOT_ACTIVE when the service does not run.
bool ControlService(SC_HANDLE service, quint32 control, SERVICE_STATUS *status);

// Launches the installed program with the arguments and returns once the
// service has reported itself (at most 30 s). ERROR_SERVICE_ALREADY_RUNNING
// when it runs already, ERROR_PROCESS_ABORTED when the process ended first.
bool StartService(SC_HANDLE service, const QStringList &arguments = QStringList());

bool CloseServiceHandle(SC_HANDLE handle);

quint32 GetLastError();

#endif // SERVICECONTROLMANAGER_H
