#include "servicemanager.h"

#include "servicecontrolmanager.h"
#include "servicecontrolprotocol.h"
#include "servicestatusfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char RootVariable[] = "TELLVANE_SERVICE_ROOT";
const char StartedAsVariable[] = "TELLVANE_SERVICE_STARTED_AS";

const int ConnectTimeoutMs = 5000;
const int StartPollMs = 20;

QString rootOverride()
{
    return QString::fromLocal8Bit(qgetenv(RootVariable));
}

// One settings object per call: another process may have changed the file.
QSettings *openRecords()
{
    const QString root = rootOverride();
    if (!root.isEmpty())
        return new QSettings(root + QStringLiteral("/services.conf"), QSettings::IniFormat);
    return new QSettings(QSettings::NativeFormat, QSettings::SystemScope,
                         QStringLiteral("tellvane-servicemanager"), QStringLiteral("services"));
}

} // namespace

// A process that is gone, or a zombie nobody has reaped yet, has ended.
bool ServiceManager::processRunning(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int paren = line.lastIndexOf(')');
    return paren < 0 || line.mid(paren + 2, 1) != "Z";
}

QString ServiceManager::recordsFile()
{
    QScopedPointer<QSettings> records(openRecords());
    return records->fileName();
}

QString ServiceManager::runtimeFolder()
{
    const QString root = rootOverride();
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
    const QString root = rootOverride();
    const QString base = root.isEmpty() ? QStringLiteral("/var/lib/tellvane-services/tmp")
                                        : root + QStringLiteral("/tmp");
    return base + QLatin1Char('/') + account;
}

bool ServiceManager::makeAccountFolder(const QString &path, uint uid, uint gid)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool owned = ::fchown(fd, uid, gid) == 0 && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return owned;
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

// The records file, or the nearest folder above it that exists, must be
// writable for this account.
bool ServiceManager::canWriteRecords()
{
    QFileInfo info(recordsFile());
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return false;
        info = QFileInfo(parent);
    }
    return info.isWritable();
}

quint32 ServiceManager::createService(const ServiceRecord &record)
{
    if (!isValidName(record.name))
        return ERROR_INVALID_NAME;
    if (!canWriteRecords())
        return ERROR_ACCESS_DENIED;
    QScopedPointer<QSettings> records(openRecords());
    if (records->childGroups().contains(record.name))
        return ERROR_SERVICE_EXISTS;
    records->beginGroup(record.name);
    records->setValue(QStringLiteral("program"), record.program);
    records->setValue(QStringLiteral("description"), record.description);
    records->setValue(QStringLiteral("startType"), record.startType);
    records->setValue(QStringLiteral("account"), record.account);
    records->endGroup();
    records->sync();
    return records->status() == QSettings::NoError ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

quint32 ServiceManager::deleteService(const QString &name)
{
    if (!isValidName(name))
        return ERROR_INVALID_NAME;
    QScopedPointer<QSettings> records(openRecords());
    if (!records->childGroups().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (!canWriteRecords())
        return ERROR_ACCESS_DENIED;
    records->remove(name);
    records->sync();
    return records->status() == QSettings::NoError ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

quint32 ServiceManager::findService(const QString &name, ServiceRecord *record)
{
    if (!isValidName(name))
        return ERROR_INVALID_NAME;
    QScopedPointer<QSettings> records(openRecords());
    if (!records->childGroups().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    records->beginGroup(name);
    record->name = name;
    record->program = records->value(QStringLiteral("program")).toString();
    record->description = records->value(QStringLiteral("description")).toString();
    record->startType = records->value(QStringLiteral("startType")).toUInt();
    record->account = records->value(QStringLiteral("account")).toString();
    return ERROR_SUCCESS;
}

QStringList ServiceManager::serviceNames()
{
    QScopedPointer<QSettings> records(openRecords());
    return records->childGroups();
}

// One request on the control socket of a service that runs. One that
// does not listen (yet, or any more) takes no controls at this moment, and
// one that closes without an answer is on its way out.
quint32 ServiceManager::exchange(const QString &name, quint32 control, ServiceState *state)
{
    QLocalSocket socket;
    socket.connectToServer(controlSocketPath(name));
    if (!socket.waitForConnected(ConnectTimeoutMs)) {
        switch (socket.error()) {
        case QLocalSocket::SocketAccessError:
            return ERROR_ACCESS_DENIED;
        case QLocalSocket::SocketTimeoutError:
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        default:
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        }
    }
    socket.write(ServiceControlProtocol::request(control));
    QElapsedTimer timer;
    timer.start();
    while (!socket.canReadLine()) {
        const int rest = RequestTimeoutMs - int(timer.elapsed());
        if (socket.state() != QLocalSocket::ConnectedState) {
            state->currentState = SERVICE_STOP_PENDING;
            state->waitHint = StopWaitHintMs;
            return control == SERVICE_CONTROL_INTERROGATE ? ERROR_SUCCESS
                                                          : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        }
        if (rest <= 0)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        socket.waitForReadyRead(rest);
    }
    return ServiceControlProtocol::parseReply(socket.readLine(), state);
}

quint32 ServiceManager::queryStatus(const QString &name, ServiceState *state)
{
    return ServiceStatusFile::read(name, state);
}

quint32 ServiceManager::control(const QString &name, quint32 control, ServiceState *state)
{
    const bool known = control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_INTERROGATE;
    const bool custom = control >= 128 && control <= 255;
    if (!known && !custom)
        return ERROR_INVALID_PARAMETER;
    if (const quint32 error = queryStatus(name, state))
        return error;
    if (state->currentState == SERVICE_STOPPED)
        return ERROR_SERVICE_NOT_ACTIVE;
    return exchange(name, control, state);
}

// An account other than the one we run as can only be taken by root.
// *uid and *gid: whom the service's folder is for.
quint32 ServiceManager::checkAccount(const QString &account, uint *uid, uint *gid)
{
    *uid = ::geteuid();
    *gid = ::getegid();
    if (account.isEmpty())
        return ERROR_SUCCESS;
    const struct passwd *pw = ::getpwnam(account.toLocal8Bit().constData());
    if (!pw)
        return ERROR_SERVICE_LOGON_FAILED;
    if (pw->pw_uid != ::geteuid() && ::geteuid() != 0)
        return ERROR_ACCESS_DENIED;
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return ERROR_SUCCESS;
}

// The starter's environment, and the role. A service run as another account
// gets a temporary folder of that account in place of its starter's, as on
// Windows: in the starter's folder it may find the starter's log of the same
// second, which it cannot write, or no right to write at all, and would log
// nothing for its whole run.
quint32 ServiceManager::serviceEnvironment(const ServiceRecord &record, uint uid, uint gid,
                                           QProcessEnvironment *env)
{
    *env = QProcessEnvironment::systemEnvironment();
    env->insert(QString::fromLatin1(StartedAsVariable), record.name);
    if (uid == ::geteuid())
        return ERROR_SUCCESS;
    const QString temp = accountTempFolder(record.account);
    if (!QDir().mkpath(QFileInfo(temp).path()) || !makeAccountFolder(temp, uid, gid))
        return ERROR_ACCESS_DENIED;
    env->insert(QStringLiteral("TMPDIR"), temp);
    return ERROR_SUCCESS;
}

quint32 ServiceManager::launch(const ServiceRecord &record, uint uid, const QProcessEnvironment &env,
                               const QStringList &arguments, qint64 *pid)
{
    QProcess process;
    if (uid != ::geteuid()) {
        process.setProgram(QStringLiteral("runuser"));
        process.setArguments(QStringList { QStringLiteral("-u"), record.account,
                                           QStringLiteral("--"), record.program } + arguments);
    } else {
        process.setProgram(record.program);
        process.setArguments(arguments);
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QStringLiteral("/"));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!QFileInfo(record.program).isExecutable() || !process.startDetached(pid))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// Like the Windows manager, a start returns once the service process has
// reported itself, listening for controls; a process that ends before
// that has failed its start.
quint32 ServiceManager::waitUntilReported(const QString &name, qint64 pid)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < RequestTimeoutMs) {
        ServiceState state;
        bool reported = false;
        ServiceStatusFile::read(name, &state, &reported);
        if (reported)
            return ERROR_SUCCESS;
        if (!processRunning(pid))
            return ERROR_PROCESS_ABORTED;
        QThread::msleep(StartPollMs);
    }
    return ERROR_SERVICE_REQUEST_TIMEOUT;
}

quint32 ServiceManager::startService(const ServiceRecord &record, const QStringList &arguments)
{
    ServiceState state;
    if (const quint32 error = queryStatus(record.name, &state))
        return error;
    if (state.currentState != SERVICE_STOPPED)
        return ERROR_SERVICE_ALREADY_RUNNING;
    uint uid = 0;
    uint gid = 0;
    if (const quint32 error = checkAccount(record.account, &uid, &gid))
        return error;
    if (const quint32 error = ServiceStatusFile::prepare(record.name, uid, gid))
        return error;
    QProcessEnvironment env;
    if (const quint32 error = serviceEnvironment(record, uid, gid, &env))
        return error;
    qint64 pid = 0;
    if (const quint32 error = launch(record, uid, env, arguments, &pid))
        return error;
    return waitUntilReported(record.name, pid);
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
