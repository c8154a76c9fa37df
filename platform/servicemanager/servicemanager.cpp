#include "servicemanager.h"

#include "scopedumask.h"
#include "servicecontrolclient.h"
#include "servicecontrolmanager.h"
#include "servicelauncher.h"
#include "servicerecord.h"
#include "serviceroot.h"
#include "servicerunfolder.h"
#include "servicestate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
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

const char StartedAsVariable[] = "TELLVANE_SERVICE_STARTED_AS";
// The path and language a service gets, as a system service manager gives
// them.
const char ServicePath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
const char ServiceLanguage[] = "C.UTF-8";

const int StartPollMs = 20;
// More than a line of /proc/<pid>/stat ever holds.
const int MaxStatBytes = 1024;
const mode_t RecordsMode = 0644;

// One settings object per call: another process may have changed the file.
// One fixed file, as the host has one manager: what a desktop session sets
// for its own programs' settings does not move it.
std::unique_ptr<QSettings> openRecords()
{
    const QString root = ServiceRoot::folder();
    const QString file = root.isEmpty() ? QStringLiteral("/etc/xdg/tellvane-servicemanager/services.conf")
                                        : root + QStringLiteral("/services.conf");
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The records name the program that the boot entry runs as root: written
// by their owner alone, whatever the caller's umask.
ServiceError saveRecords(QSettings *records)
{
    {
        ScopedUmask mask(022);
        records->sync();
    }
    if (records->status() != QSettings::NoError)
        return ServiceError(ERROR_ACCESS_DENIED, QStringLiteral("%1 could not be written").arg(records->fileName()));
    ::chmod(QFile::encodeName(records->fileName()).constData(), RecordsMode);
    return ServiceError();
}

// The records file, or the nearest folder above it that exists, must be
// writable for this account.
ServiceError recordsWritable()
{
    QFileInfo info(ServiceManager::recordsFile());
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return ServiceError(ERROR_ACCESS_DENIED, QStringLiteral("no folder of %1 exists").arg(info.filePath()));
        info = QFileInfo(parent);
    }
    const QString path = info.absoluteFilePath();
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, info.isDir() ? "writing in" : "writing", path);
    return ServiceError();
}

// The state of the service of the folder: ERROR_SERVICE_NOT_ACTIVE when it
// does not run, another code when that cannot be told. A live process that
// has not reported yet is starting. The process id is the one the starter
// recorded, whatever the service wrote.
ServiceError readState(const QString &name, ServiceRunFolder *folder, ServiceState *state,
                       ServiceRunFolder::Process *process)
{
    *state = ServiceState();
    state->currentState = SERVICE_STOPPED;
    if (!ServiceManager::isValidName(name))
        return ERROR_INVALID_NAME;
    if (const ServiceError error = folder->open())
        return error;
    if (!folder->runningProcess(process))
        return ERROR_SERVICE_NOT_ACTIVE;
    if (!folder->reportedState(state)) {
        *state = ServiceState();
        state->currentState = SERVICE_START_PENDING;
    }
    state->processId = quint32(process->pid);
    return ServiceError();
}

// An account other than the one we run as can only be taken by root.
ServiceError checkAccount(const QString &account, ServiceAccount *identity)
{
    identity->uid = ::geteuid();
    identity->gid = ::getegid();
    if (account.isEmpty())
        return ServiceError();
    errno = 0;
    const struct passwd *pw = ::getpwnam(account.toLocal8Bit().constData());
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
// entry: the record's account, else the manager's own.
void addAccount(const ServiceAccount &identity, QProcessEnvironment *env)
{
    QByteArray name = identity.name;
    QByteArray home = identity.home;
    QByteArray shell = identity.shell;
    if (name.isEmpty()) {
        const struct passwd *pw = ::getpwuid(identity.uid);
        if (!pw)
            return;
        name = pw->pw_name;
        home = pw->pw_dir;
        shell = pw->pw_shell;
    }
    env->insert(QStringLiteral("USER"), QString::fromLocal8Bit(name));
    env->insert(QStringLiteral("LOGNAME"), QString::fromLocal8Bit(name));
    env->insert(QStringLiteral("HOME"), QString::fromLocal8Bit(home));
    env->insert(QStringLiteral("SHELL"), QString::fromLocal8Bit(shell));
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
    const QString temp = ServiceManager::accountTempFolder(record.account);
    if (const ServiceError error = ServiceManager::makeFolders(QFileInfo(temp).path(), 0755))
        return error;
    if (const ServiceError error = ServiceManager::makeAccountFolder(temp, identity.uid, identity.gid))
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

// The environment of a service is the manager's, never its starter's, so
// that a service runs the same whoever asks for its start (a shell, the
// panel, the boot entry) and nothing of the starter's reaches an account
// that may read it: a system path, a fixed language, the names, home and
// shell of the service's account, its temporary folder, the role and the
// manager's own folder.
ServiceError serviceEnvironment(const ServiceRecord &record, const ServiceAccount &identity,
                                QStringList *environment)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QLatin1String(ServicePath));
    env.insert(QStringLiteral("LANG"), QLatin1String(ServiceLanguage));
    addAccount(identity, &env);
    if (const ServiceError error = addTempFolder(record, identity, &env))
        return error;
    env.insert(QLatin1String(StartedAsVariable), record.name);
    const QString root = ServiceRoot::folder();
    if (!root.isEmpty())
        env.insert(ServiceRoot::variableName(), root);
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
        if (ServiceManager::processStartTime(pid) != startTime)
            return ERROR_PROCESS_ABORTED;
        QThread::msleep(StartPollMs);
    }
    return ERROR_SERVICE_REQUEST_TIMEOUT;
}

// The process is recorded before it may run the program: by the time the
// service reports, the manager knows it as the service's own. One that
// fails its start, or has not reported when the time is up, is ended with
// its record: no process runs that the record does not name.
ServiceError launch(ServiceRunFolder &folder, const ServiceRecord &record, const ServiceAccount &identity,
                    const QStringList &arguments)
{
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
    process.startTime = ServiceManager::processStartTime(process.pid);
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

} // namespace

quint64 ServiceManager::processStartTime(qint64 pid)
{
    if (pid <= 0)
        return 0;
    const int fd = ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[MaxStatBytes];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (size <= 0)
        return 0;
    // After the name in parentheses: the state (field 3), then on to the
    // start time (field 22).
    const QByteArray line(buffer, int(size));
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X")
        return 0;
    return fields.at(19).toULongLong();
}

// A process that is gone, or a zombie nobody has reaped yet, has ended.
bool ServiceManager::processRunning(qint64 pid)
{
    return processStartTime(pid) != 0;
}

QString ServiceManager::recordsFile()
{
    const std::unique_ptr<QSettings> records = openRecords();
    return records->fileName();
}

QString ServiceManager::runtimeFolder()
{
    const QString root = ServiceRoot::folder();
    if (!root.isEmpty())
        return root + QStringLiteral("/run");
    return QStringLiteral("/run/tellvane-services");
}

QString ServiceManager::serviceFolder(const QString &name)
{
    return runtimeFolder() + QLatin1Char('/') + name;
}

QString ServiceManager::controlSocketPath(const QString &name)
{
    return serviceFolder(name) + QStringLiteral("/control");
}

// Not in the runtime folder: what a service leaves in its temporary folder,
// its logs, outlives a reboot.
QString ServiceManager::accountTempFolder(const QString &account)
{
    const QString root = ServiceRoot::folder();
    const QString base = root.isEmpty() ? QStringLiteral("/var/lib/tellvane-services/tmp")
                                        : root + QStringLiteral("/tmp");
    return base + QLatin1Char('/') + account;
}

ServiceError ServiceManager::makeAccountFolder(const QString &path, uint uid, uint gid)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return ServiceError::system(ERROR_ACCESS_DENIED, "making", path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, "opening", path);
    ServiceError error;
    if (::fchown(fd, uid, gid) != 0)
        error = ServiceError::system(ERROR_ACCESS_DENIED, "setting the owner of", path);
    else if (::fchmod(fd, 0700) != 0)
        error = ServiceError::system(ERROR_ACCESS_DENIED, "setting the mode of", path);
    ::close(fd);
    return error;
}

// The folder is made first and its parents only when it has none, so that
// a failure is the system's own reason for the folder (a file in the place
// of a parent: "Not a directory").
ServiceError ServiceManager::makeFolders(const QString &path, mode_t mode)
{
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    if (QFileInfo(clean).isDir())
        return ServiceError();
    const QByteArray name = QFile::encodeName(clean);
    const QString parent = QFileInfo(clean).path();
    const auto make = [&name, mode] {
        ScopedUmask mask(0);
        return ::mkdir(name.constData(), mode);
    };
    int created = make();
    if (created != 0 && errno == ENOENT && parent != clean) {
        if (const ServiceError error = makeFolders(parent, mode))
            return error;
        created = make();
    }
    if (created != 0) {
        const int reason = errno;
        if (reason == EEXIST && QFileInfo(clean).isDir())
            return ServiceError();
        return ServiceError::system(ERROR_ACCESS_DENIED, "making", clean, reason);
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, "opening", clean);
    ServiceError error;
    if (::fchmod(fd, mode) != 0)
        error = ServiceError::system(ERROR_ACCESS_DENIED, "setting the mode of", clean);
    ::close(fd);
    return error;
}

bool ServiceManager::isValidName(const QString &name)
{
    if (name.isEmpty() || name.size() > 256 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool ServiceManager::canWriteRecords()
{
    return !recordsWritable();
}

// A service installed afresh starts from nothing: whatever an earlier
// service of the name, under whatever account, left in its folder is gone.
// The record is looked at and written under the start lock, and the folder
// goes with the lock once the record is written: of installs at once, one
// writes the record and the others find it.
ServiceError ServiceManager::createService(const ServiceRecord &record)
{
    if (!isValidName(record.name))
        return ERROR_INVALID_NAME;
    if (!record.account.isEmpty() && !::getpwnam(record.account.toLocal8Bit().constData()))
        return ERROR_INVALID_SERVICE_ACCOUNT;
    ServiceRunFolder folder(record.name);
    if (const ServiceError error = folder.checkControlPath())
        return error;
    if (const ServiceError error = recordsWritable())
        return error;
    if (const ServiceError error = folder.lock(LockTimeoutMs, false))
        return error;
    const std::unique_ptr<QSettings> records = openRecords();
    if (records->childGroups().contains(record.name))
        return ERROR_SERVICE_EXISTS;
    records->beginGroup(record.name);
    records->setValue(QStringLiteral("program"), record.program);
    records->setValue(QStringLiteral("description"), record.description);
    records->setValue(QStringLiteral("startType"), record.startType);
    records->setValue(QStringLiteral("account"), record.account);
    records->endGroup();
    if (const ServiceError error = saveRecords(records.get()))
        return error;
    folder.remove();
    return ServiceError();
}

// The kit's uninstall stops the service first. Under the start lock no
// start comes between the look at the service and the record's end: a
// service that runs keeps its record (ERROR_SERVICE_ALREADY_RUNNING). The
// folder goes with the lock once the record is gone.
ServiceError ServiceManager::deleteService(const QString &name)
{
    if (!isValidName(name))
        return ERROR_INVALID_NAME;
    if (!serviceNames().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (const ServiceError error = recordsWritable())
        return error;
    ServiceRunFolder folder(name);
    if (const ServiceError error = folder.lock(LockTimeoutMs, false))
        return error;
    const std::unique_ptr<QSettings> records = openRecords();
    if (!records->childGroups().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (folder.runningProcess())
        return ERROR_SERVICE_ALREADY_RUNNING;
    records->remove(name);
    if (const ServiceError error = saveRecords(records.get()))
        return error;
    folder.remove();
    return ServiceError();
}

ServiceError ServiceManager::findService(const QString &name, ServiceRecord *record)
{
    if (!isValidName(name))
        return ERROR_INVALID_NAME;
    const std::unique_ptr<QSettings> records = openRecords();
    if (!records->childGroups().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    records->beginGroup(name);
    record->name = name;
    record->program = records->value(QStringLiteral("program")).toString();
    record->description = records->value(QStringLiteral("description")).toString();
    record->startType = records->value(QStringLiteral("startType")).toUInt();
    record->account = records->value(QStringLiteral("account")).toString();
    return ServiceError();
}

QStringList ServiceManager::serviceNames()
{
    const std::unique_ptr<QSettings> records = openRecords();
    return records->childGroups();
}

ServiceError ServiceManager::queryStatus(const QString &name, ServiceState *state)
{
    ServiceRunFolder folder(name);
    ServiceRunFolder::Process process;
    const ServiceError error = readState(name, &folder, state, &process);
    return error == ERROR_SERVICE_NOT_ACTIVE ? ServiceError() : error;
}

ServiceError ServiceManager::control(const QString &name, quint32 control, ServiceState *state)
{
    const bool known = control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_INTERROGATE;
    const bool custom = control >= 128 && control <= 255;
    if (!known && !custom)
        return ERROR_INVALID_PARAMETER;
    ServiceRunFolder folder(name);
    ServiceRunFolder::Process process;
    if (const ServiceError error = readState(name, &folder, state, &process))
        return error;
    QByteArray socketPath;
    if (!folder.controlSocket(&socketPath))
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    ServiceControlClient client(socketPath, process);
    const ServiceError error = client.exchange(control, state);
    state->processId = quint32(process.pid);
    return error;
}

// One start at a time, from the check that the service does not run to its
// report: of starts at once, one launches the service and the others find
// it running. The record is read again under the lock: the service may
// have been removed, or installed afresh, meanwhile.
ServiceError ServiceManager::startService(const ServiceRecord &record, const QStringList &arguments)
{
    if (!isValidName(record.name))
        return ERROR_INVALID_NAME;
    ServiceRunFolder folder(record.name);
    if (const ServiceError error = folder.lock(LockTimeoutMs, true))
        return error;
    if (folder.runningProcess())
        return ERROR_SERVICE_ALREADY_RUNNING;
    ServiceRecord installed;
    if (const ServiceError error = findService(record.name, &installed))
        return error;
    ServiceAccount identity;
    if (const ServiceError error = checkAccount(installed.account, &identity))
        return error;
    return launch(folder, installed, identity, arguments);
}

QString ServiceManager::takeStartedAs()
{
    const QString name = QString::fromLocal8Bit(qgetenv(StartedAsVariable));
    qunsetenv(StartedAsVariable);
    return name;
}

QString ServiceManager::errorText(quint32 code)
{
    struct Entry {
        quint32 code;
        const char *text;
    };
    static const Entry texts[] = {
        { ERROR_SUCCESS, "The operation completed successfully." },
        { ERROR_FILE_NOT_FOUND, "The service's program cannot be run." },
        { ERROR_ACCESS_DENIED, "Access is denied." },
        { ERROR_INVALID_HANDLE, "The handle is invalid." },
        { ERROR_INVALID_PARAMETER, "The parameter is incorrect." },
        { ERROR_INSUFFICIENT_BUFFER, "The data area passed is too small." },
        { ERROR_INVALID_NAME, "The service name is invalid." },
        { ERROR_INVALID_LEVEL, "The information level is invalid." },
        { ERROR_INVALID_SERVICE_CONTROL, "The requested control is not valid for this service." },
        { ERROR_SERVICE_REQUEST_TIMEOUT, "The service did not respond to the request in a timely fashion." },
        { ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running." },
        { ERROR_INVALID_SERVICE_ACCOUNT, "The account name is invalid or does not exist, or the password is invalid "
                                         "for the account name specified." },
        { ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service." },
        { ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot accept control messages at this time." },
        { ERROR_SERVICE_NOT_ACTIVE, "The service has not been started." },
        { ERROR_PROCESS_ABORTED, "The process terminated unexpectedly." },
        { ERROR_SERVICE_LOGON_FAILED, "The service did not start due to a logon failure." },
        { ERROR_SERVICE_EXISTS, "The specified service already exists." },
    };
    for (const Entry &e : texts) {
        if (e.code == code)
            return QString::fromLatin1(e.text);
    }
    return QStringLiteral("Unknown error.");
}
