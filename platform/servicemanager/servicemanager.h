#ifndef SERVICEMANAGER_H
#define SERVICEMANAGER_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QProcessEnvironment;

// An installed service as the manager records it. No password is ever kept:
// on this system the manager needs none to run a program as an account.
struct ServiceRecord
{
    QString name;
    QString program;
    QString description;
    quint32 startType = 0;
    QString account;
};

// What a running service reports, or SERVICE_STOPPED for one that does not run.
struct ServiceState
{
    quint32 currentState = 0;
    quint32 controlsAccepted = 0;
    quint32 waitHint = 0;
    quint32 processId = 0;
};

// The local service manager. Installed services are records in a
// system-scope settings file. Each service has a folder of its own in the
// runtime folder, owned by the account it runs as: there it reports its
// state (servicestatusfile.h) and takes controls on a local socket. A
// service run as another account than its starter's gets a temporary
// folder of that account, kept across reboots like a temporary folder.
// All three places move into the folder named by TELLVANE_SERVICE_ROOT
// when that variable is set (records in services.conf, service folders in
// run/, temporary folders in tmp/), so tests never touch the system.
//
// Every operation returns a Windows error code, 0 for success.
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
    // refused, never followed.
    static bool makeAccountFolder(const QString &path, uint uid, uint gid);

    static bool isValidName(const QString &name);
    static bool canWriteRecords();

    static quint32 createService(const ServiceRecord &record);
    static quint32 deleteService(const QString &name);
    static quint32 findService(const QString &name, ServiceRecord *record);
    // The names of every installed service.
    static QStringList serviceNames();

    // Answers from what the service last reported, at once, however busy
    // the service is.
    static quint32 queryStatus(const QString &name, ServiceState *state);
    static quint32 control(const QString &name, quint32 control, ServiceState *state);
    static quint32 startService(const ServiceRecord &record, const QStringList &arguments);

    // In a program the manager started: the service name it was started as,
    // taken out of the environment so that nothing the service launches
    // inherits the role. Empty in any other process.
    static QString takeStartedAs();

    static bool processRunning(qint64 pid);

    // Short English text for an error code, for messages to a user.
    static QString errorText(quint32 code);

    // Milliseconds a client waits for a service to take a request.
    static const int RequestTimeoutMs = 30000;
    // Wait hint a service reports while stopping.
    static const int StopWaitHintMs = 500;

private:
    static quint32 exchange(const QString &name, quint32 control, ServiceState *state);
    static quint32 checkAccount(const QString &account, uint *uid, uint *gid);
    static quint32 serviceEnvironment(const ServiceRecord &record, uint uid, uint gid,
                                      QProcessEnvironment *env);
    static quint32 launch(const ServiceRecord &record, uint uid, const QProcessEnvironment &env,
                          const QStringList &arguments, qint64 *pid);
    static quint32 waitUntilReported(const QString &name, qint64 pid);
};

#endif // SERVICEMANAGER_H
