#ifndef SERVICEMANAGER_H
#define SERVICEMANAGER_H

#include "serviceerror.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

struct ServiceRecord;
struct ServiceState;

// The local service manager. Installed services are records in one fixed
// file, /etc/xdg/tellvane-servicemanager/services.conf. Each service has a
// folder of its own in the runtime folder (servicerunfolder.h), made and
// written by the manager's caller alone; any local user may read a
// service's state there. A service run as another account than its
// starter's gets a temporary folder of that account, kept across reboots
// like a temporary folder. All three places move into the folder named by
// TELLVANE_SERVICE_ROOT when that variable is set (records in services.conf,
// service folders in run/, temporary folders in tmp/), so tests never touch
// the system. Whatever the caller's umask, records are made 0644, folders
// 0755, an account's temporary folder 0700. A service started gets an
// environment the manager makes, the same whoever starts it.
//
// Every operation that can fail returns its failure (serviceerror.h):
// ERROR_SUCCESS (0) when it succeeded, else the Windows error code with the
// step it failed at and the system's reason, and so do the manager's parts
// below it; the service process's parts return the bare code. Only the
// kit's boundary turns it into something else: the Windows-shaped calls
// (servicecontrolmanager.h) into false and GetLastError(), the code alone;
// QtServiceController into false, lastError() and lastFailure(); the kit's
// programs into their user's line, cause included, and exit code.
class ServiceManager
{
public:
    static QString recordsFile();
    static QString runtimeFolder();
    static QString serviceFolder(const QString &name);
    static QString controlSocketPath(const QString &name);
    static QString accountTempFolder(const QString &account);

    // Makes the folder when it is missing and gives it to the account alone
    // (mode 0700), through a handle of its own: a link in its place is
    // refused (ERROR_ACCESS_DENIED), never followed.
    static ServiceError makeAccountFolder(const QString &path, uint uid, uint gid);
    // Makes every missing folder of the path with the mode, whatever the
    // umask; folders that exist are left as they are.
    static ServiceError makeFolders(const QString &path, mode_t mode);

    static bool isValidName(const QString &name);
    static bool canWriteRecords();

    // ERROR_INVALID_NAME, before anything is written, when the service's
    // control socket would have a path too long for a socket.
    static ServiceError createService(const ServiceRecord &record);
    // ERROR_SERVICE_ALREADY_RUNNING for a service that runs: stop it first.
    static ServiceError deleteService(const QString &name);
    static ServiceError findService(const QString &name, ServiceRecord *record);
    // The names of every installed service.
    static QStringList serviceNames();

    // Answers from what the service last reported, at once, however busy
    // the service is.
    static ServiceError queryStatus(const QString &name, ServiceState *state);
    static ServiceError control(const QString &name, quint32 control, ServiceState *state);
    // Starts the service of the record's name as it is installed once no
    // other start, install or removal of it is under way.
    static ServiceError startService(const ServiceRecord &record, const QStringList &arguments);

    // In a program the manager started: the service name it was started as,
    // taken out of the environment so that nothing the service launches
    // inherits the role. Empty in any other process.
    static QString takeStartedAs();

    static bool processRunning(qint64 pid);
    // When the process started, in clock ticks since boot: what tells it
    // from a later one with the same id. 0 for one that has ended.
    static quint64 processStartTime(qint64 pid);

    // Short English text for an error code, for messages to a user.
    static QString errorText(quint32 code);

    // Milliseconds a client waits for a service to take a request.
    static const int RequestTimeoutMs = 30000;
    // Milliseconds one waits for another starting or removing a service.
    static const int LockTimeoutMs = RequestTimeoutMs + 5000;
    // Wait hint a service reports as it takes a stop.
    static const int StopWaitHintMs = 500;
    // While a taken stop waits for the work in hand, the service advances
    // its checkpoint this often and reports this wait hint.
    static const int StopCheckPointIntervalMs = 1000;
    static const int BusyStopWaitHintMs = 3000;

    // The descriptors a started service finds its status file and its
    // control socket on.
    static const int StatusDescriptor = 3;
    static const int ControlDescriptor = 4;
};

#endif // SERVICEMANAGER_H
