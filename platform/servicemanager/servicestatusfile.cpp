#include "servicestatusfile.h"

#include "servicecontrolmanager.h"
#include "servicecontrolprotocol.h"
#include "servicemanager.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lockPath(const QString &name)
{
    return QFile::encodeName(ServiceManager::serviceFolder(name) + QStringLiteral("/lock"));
}

QString statusPath(const QString &name)
{
    return ServiceManager::serviceFolder(name) + QStringLiteral("/status");
}

// A lock on the open file itself, not on the process: nothing else the
// service does with its files can let go of it, and only its end does.
struct flock wholeFileWriteLock()
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

ServiceStatusFile::~ServiceStatusFile()
{
    if (_lock >= 0)
        ::close(_lock);
}

quint32 ServiceStatusFile::prepare(const QString &name, uint uid, uint gid)
{
    if (!QDir().mkpath(ServiceManager::runtimeFolder()))
        return ERROR_ACCESS_DENIED;
    if (!ServiceManager::makeAccountFolder(ServiceManager::serviceFolder(name), uid, gid))
        return ERROR_ACCESS_DENIED;
    // The folder is the account's: never follow a link it may have put there.
    const int fd = ::open(lockPath(name).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return ERROR_ACCESS_DENIED;
    const bool owned = ::fchown(fd, uid, gid) == 0 && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!owned)
        return ERROR_ACCESS_DENIED;
    QFile::remove(statusPath(name));
    return ERROR_SUCCESS;
}

quint32 ServiceStatusFile::read(const QString &name, ServiceState *state, bool *reported)
{
    *state = ServiceState();
    state->currentState = SERVICE_STOPPED;
    if (reported)
        *reported = false;

    const int fd = ::open(lockPath(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    struct flock lock = wholeFileWriteLock();
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    if (!held)
        return ERROR_SUCCESS;

    state->currentState = SERVICE_START_PENDING;
    QFile file(statusPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::PermissionsError ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    ServiceState last;
    if (ServiceControlProtocol::parseReply(file.readLine(), &last) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    *state = last;
    if (reported)
        *reported = true;
    return ERROR_SUCCESS;
}

bool ServiceStatusFile::claim(const QString &name, QString *error)
{
    _name = name;
    const QByteArray path = lockPath(name);
    _lock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_lock < 0) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct flock lock = wholeFileWriteLock();
    if (::fcntl(_lock, F_OFD_SETLK, &lock) != 0) {
        *error = ServiceManager::errorText(ERROR_SERVICE_ALREADY_RUNNING);
        ::close(_lock);
        _lock = -1;
        return false;
    }
    return true;
}

void ServiceStatusFile::report(const ServiceState &state)
{
    if (_lock < 0)
        return;
    QSaveFile file(statusPath(_name));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(ServiceControlProtocol::statusReply(state));
    file.commit();
}
