#include "platform/servicemanager/servicestart.h"

#include "platform/servicemanager/processinfo.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicelauncher.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicepaths.h"
#include "platform/servicemanager/servicerecord.h"
#include "platform/servicemanager/servicerunfolder.h"
#include "platform/servicemanager/servicestate.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

namespace {

// Whom a service runs as.
struct ServiceAccount
{
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray name;
    QByteArray home;
    QByteArray shell;
};

// The path and language a service gets, as a system service manager gives
// them.
const char ServicePath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
const char ServiceLanguage[] = "C.UTF-8";

const int StartPollMs = 20;

// The record's account, else the one we run as. An account other than
// ours can only be taken by root.
ServiceError findAccount(const QString &account, ServiceAccount *identity)
{
    identity->uid = ::geteuid();
    identity->gid = ::getegid();
    errno = 0;
    const struct passwd *pw = account.isEmpty() ? ::getpwuid(identity->uid)
                                                : ::getpwnam(account.toLocal8Bit().constData());
    if (account.isEmpty()) {
        if (pw) {
            identity->name = pw->pw_name;
            identity->home = pw->pw_dir;
            identity->shell = pw->pw_shell;
        }
        return ServiceError();
    }
    if (!pw && errno)
        return ServiceError::system(ERROR_SERVICE_LOGON_FAILED, "looking up the account", account);
    if (!pw)
        return ServiceError(ERROR_SERVICE_LOGON_FAILED, QStringLiteral("there is no account %1").arg(account));
    if (pw->pw_uid != ::geteuid() && ::geteuid() != 0)
        return ServiceError(ERROR_ACCESS_DENIED,
                            QStringLiteral("only root can run a service as the account %1").arg(account));
    identity->uid = pw->pw_uid;
    identity->gid = pw->pw_gid;
    identity->name = pw->pw_name;
    identity->home = pw->pw_dir;
    identity->shell = pw->pw_shell;
    return ServiceError();
}

// The names, home and shell of the account the service runs as, from its
// entry; none for an account without one.
void addAccount(const ServiceAccount &identity, QProcessEnvironment *env)
{
    if (identity.name.isEmpty())
        return;
    env->insert(QStringLiteral("USER"), QString::fromLocal8Bit(identity.name));
    env->insert(QStringLiteral("LOGNAME"), QString::fromLocal8Bit(identity.name));
    env->insert(QStringLiteral("HOME"), QString::fromLocal8Bit(identity.home));
    env->insert(QStringLiteral("SHELL"), QString::fromLocal8Bit(identity.shell));
}

// A service run as another account gets a temporary folder of that
// account in place of its starter's, as on Windows: in the starter's
// folder it may find the starter's log of the same second, which it cannot
// write, or no right to write at all, and would log nothing for its whole
// run. One run as its starter's account keeps the starter's.
ServiceError addTempFolder(const ServiceRecord &record, const ServiceAccount &identity, QProcessEnvironment *env)
{
    const QString variable = QStringLiteral("TMPDIR");
    if (identity.uid == ::geteuid()) {
        const QString starters = qEnvironmentVariable("TMPDIR");
        if (!starters.isEmpty())
            env->insert(variable, starters);
        return ServiceError();
    }
    const QString temp = ServicePaths::accountTempFolder(record.account);
    if (const ServiceError error = ServicePaths::makeFolders(QFileInfo(temp).path(), 0755))
        return error;
    if (const ServiceError error = ServicePaths::makeAccountFolder(temp, identity.uid, identity.gid))
        return error;
    env->insert(variable, temp);
    return ServiceError();
}

// The one exception: a sanitizer build (scripts/test --sanitize) hands its
// own option variables on, so that a service it runs writes its reports
// where the test run looks for them and reads the same suppressions.
void addSanitizerOptions(QProcessEnvironment *env)
{
#ifdef TELLVANE_SANITIZE_BUILD
    static const char *const variables[] = { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" };
    for (const char *variable : variables) {
        if (qEnvironmentVariableIsSet(variable))
            env->insert(QLatin1String(variable), qEnvironmentVariable(variable));
    }
#else
    Q_UNUSED(env)
#endif
}

// Nothing of the starter's reaches an account that may read it: a system
// path, a fixed language, the names, home and shell of the service's
// account, its temporary folder, the role and the manager's own folder.
ServiceError serviceEnvironment(const ServiceRecord &record, const ServiceAccount &identity,
                                QStringList *environment)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QLatin1String(ServicePath));
    env.insert(QStringLiteral("LANG"), QLatin1String(ServiceLanguage));
    addAccount(identity, &env);
    if (const ServiceError error = addTempFolder(record, identity, &env))
        return error;
    env.insert(QLatin1String(ServiceStart::StartedAsVariable), record.name);
    const QString root = ServicePaths::root();
    if (!root.isEmpty())
        env.insert(ServicePaths::rootVariable(), root);
    addSanitizerOptions(&env);
    *environment = env.toStringList();
    return ServiceError();
}

// Like the Windows manager, a start returns once the service process has
// reported itself, listening for controls; a process that ends before
// that has failed its start.
ServiceError waitUntilReported(const ServiceRunFolder &folder, qint64 pid, quint64 startTime)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ServiceManager::RequestTimeoutMs) {
        ServiceState state;
        if (folder.reportedState(&state))
            return ServiceError();
        if (ProcessInfo::startTime(pid) != startTime)
            return ERROR_PROCESS_ABORTED;
        QThread::msleep(StartPollMs);
    }
    return ERROR_SERVICE_REQUEST_TIMEOUT;
}

} // namespace

namespace ServiceStart {

// The process is recorded before it may run the program: by the time the
// service reports, the manager knows it as the service's own.
ServiceError start(ServiceRunFolder &folder, const ServiceRecord &record, const QStringList &arguments)
{
    ServiceAccount identity;
    if (const ServiceError error = findAccount(record.account, &identity))
        return error;
    QStringList environment;
    if (const ServiceError error = serviceEnvironment(record, identity, &environment))
        return error;
    ServiceLauncher launcher(record.program, arguments, environment);
    if (identity.uid != ::geteuid()) {
        if (const ServiceError error = launcher.setAccount(identity.name, identity.uid, identity.gid))
            return error;
    }
    if (const ServiceError error = folder.prepareLaunch())
        return error;
    ServiceRunFolder::Process process;
    process.uid = identity.uid;
    if (const ServiceError error = launcher.launch(folder.statusDescriptor(), folder.controlDescriptor(), &process.pid))
        return error;
    process.startTime = ProcessInfo::startTime(process.pid);
    if (const ServiceError error =
            process.startTime ? folder.recordProcess(process) : ServiceError(ERROR_PROCESS_ABORTED))
        return error;
    ServiceError error = launcher.go();
    if (!error)
        error = waitUntilReported(folder, process.pid, process.startTime);
    if (error) {
        launcher.end();
        folder.dropProcess();
        return error;
    }
    launcher.release();
    return ServiceError();
}

} // namespace ServiceStart
