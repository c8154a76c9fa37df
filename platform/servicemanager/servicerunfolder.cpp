#include "platform/servicemanager/servicerunfolder.h"

#include "platform/posix/scopedumask.h"
#include "platform/posix/uniquefd.h"
#include "platform/servicekit/servicestatusfile.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicecontrolprotocol.h"
#include "platform/servicemanager/servicemanager.h"

#include "platform/servicemanager/processinfo.h"
#include "platform/servicemanager/servicepaths.h"
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char ProcessEntry[] = "process";
const char ProcessDraft[] = "process.new";
const char StatusEntry[] = "status";
const char ControlEntry[] = "control";
const char LockEntry[] = "start.lock";

const mode_t FolderMode = 0755;
const mode_t RecordMode = 0644;
const mode_t PrivateMode = 0600;

// More than any entry holds: what lies beyond is not read.
const int MaxEntryBytes = 256;
// A report rewritten while it is read shows as two reads that differ.
const int ReadTries = 5;
const int LockPollMs = 20;

// Whatever stood at a service folder's place and was not the caller's
// folder goes into this folder of the runtime folder, the caller's alone
// (mode 0700). Its name is no service's (a service name holds no
// backslash), so no reader takes it for one.
const char AsideFolder[] = "\\aside";
const mode_t AsideMode = 0700;

// What is removed at a time of what was moved aside, at most: a start
// never waits for more. What is left is tried again with the next move.
const int RemoveDepth = 4;
const int RemoveEntries = 256;

// Removes what the open folder holds without following any link: files,
// links, sockets and FIFOs at once, folders with what they hold, within the
// bounds. True when all of it went.
bool removeEntries(int folder, int depth, int *budget)
{
    UniqueFd listed(::dup(folder));
    DIR *entries = listed.isValid() ? ::fdopendir(listed.get()) : nullptr;
    if (!entries)
        return false;
    // The listing owns the descriptor now, and closes it.
    listed.release();
    QList<QByteArray> names;
    bool all = true;
    while (const struct dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (names.size() >= *budget) {
            all = false;
            break;
        }
        names << QByteArray(entry->d_name);
    }
    ::closedir(entries);
    for (const QByteArray &name : names) {
        if (--*budget < 0)
            return false;
        if (::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR || depth <= 0) {
            all = false;
            continue;
        }
        const UniqueFd inner(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const bool emptied = inner.isValid() && removeEntries(inner.get(), depth - 1, budget);
        if (!emptied || (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT))
            all = false;
    }
    return all;
}

} // namespace

ServiceRunFolder::ServiceRunFolder(const QString &name)
    : _name(name)
    , _encodedName(QFile::encodeName(name))
    , _runtimePath(ServicePaths::runtimeFolder())
    , _folderPath(ServicePaths::serviceFolder(name))
{
}

ServiceRunFolder::~ServiceRunFolder()
{
    close();
}

void ServiceRunFolder::close()
{
    for (UniqueFd *fd : { &_control, &_status, &_lock, &_folder, &_runtime })
        fd->reset();
}

ServiceError ServiceRunFolder::failed(const char *doing, const QString &folder, const char *entry) const
{
    const int errorNumber = errno;
    const QString path = entry ? folder + QLatin1Char('/') + QFile::decodeName(entry) : folder;
    return ServiceError::system(ERROR_ACCESS_DENIED, doing, path, errorNumber);
}

ServiceError ServiceRunFolder::foreignOwner(const QString &path, uid_t owner) const
{
    return ServiceError(ERROR_ACCESS_DENIED,
                        QStringLiteral("%1 belongs to user %2, not to the runtime folder's owner %3")
                            .arg(path)
                            .arg(owner)
                            .arg(_owner));
}

// Only root's runtime folder, or one of our own, is trusted, and only while
// no one else may write in it.
ServiceError ServiceRunFolder::openRuntime(bool create)
{
    if (create) {
        if (const ServiceError error = ServicePaths::makeFolders(_runtimePath, FolderMode))
            return error;
    }
    _runtime.reset(::open(QFile::encodeName(_runtimePath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!_runtime.isValid())
        return errno == ENOENT ? ServiceError() : failed("opening", _runtimePath);
    struct stat runtime;
    if (::fstat(_runtime.get(), &runtime) != 0)
        return failed("looking at", _runtimePath);
    _owner = runtime.st_uid;
    if (create) {
        if (_owner != ::geteuid())
            return ServiceError(ERROR_ACCESS_DENIED, QStringLiteral("%1 belongs to user %2, not to this user %3")
                                                         .arg(_runtimePath)
                                                         .arg(_owner)
                                                         .arg(::geteuid()));
        if (::fchmod(_runtime.get(), FolderMode) != 0)
            return failed("setting the mode of", _runtimePath);
        return ServiceError();
    }
    if (_owner != 0 && _owner != ::geteuid())
        return ServiceError(ERROR_ACCESS_DENIED,
                            QStringLiteral("%1 belongs to user %2, neither to root nor to this user")
                                .arg(_runtimePath)
                                .arg(_owner));
    if (runtime.st_mode & 022)
        return ServiceError(ERROR_ACCESS_DENIED,
                            QStringLiteral("%1 is writable by others than its owner").arg(_runtimePath));
    return ServiceError();
}

bool ServiceRunFolder::isSound(const struct stat &folder) const
{
    return S_ISDIR(folder.st_mode) && folder.st_uid == _owner && (folder.st_mode & 07777) == FolderMode;
}

ServiceError ServiceRunFolder::open()
{
    close();
    if (const ServiceError error = openRuntime(false))
        return error;
    if (!_runtime.isValid())
        return ERROR_SERVICE_NOT_ACTIVE;
    _folder.reset(::openat(_runtime.get(), _encodedName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!_folder.isValid()) {
        // Missing, or a link or file in its place: nothing the manager made.
        if (errno == EACCES || errno == EPERM)
            return failed("opening", _folderPath);
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    struct stat folder;
    if (::fstat(_folder.get(), &folder) != 0 || !isSound(folder)) {
        _folder.reset();
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    return ServiceError();
}

// Whatever stands at the folder's place and is not the caller's folder of
// mode 0755 (a link, a file, a folder the service's account owns, with
// whatever the account keeps doing in there) is moved aside in one step
// and the folder made afresh: emptying it in place could be kept busy by
// the account for ever, and would stop every start.
ServiceError ServiceRunFolder::make()
{
    close();
    if (const ServiceError error = openRuntime(true))
        return error;
    const char *name = _encodedName.constData();
    for (int attempt = 0; attempt < 3; ++attempt) {
        _folder.reset(::openat(_runtime.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (_folder.isValid()) {
            struct stat folder;
            if (::fstat(_folder.get(), &folder) == 0 && isSound(folder))
                return ServiceError();
            _folder.reset();
        } else if (errno == ENOENT) {
            // Made with its mode at once: another starter never sees it otherwise.
            ScopedUmask mask(0);
            if (::mkdirat(_runtime.get(), name, FolderMode) != 0 && errno != EEXIST)
                return failed("making", _folderPath);
            continue;
        } else if (errno != ELOOP && errno != ENOTDIR) {
            return failed("opening", _folderPath);
        }
        if (const ServiceError error = moveAside())
            return error;
    }
    return ServiceError(ERROR_ACCESS_DENIED, QStringLiteral("%1 was replaced each time it was made").arg(_folderPath));
}

// The aside folder, made where it is missing; nobody but the caller can
// have made it.
ServiceError ServiceRunFolder::openAside(UniqueFd *aside) const
{
    {
        ScopedUmask mask(0);
        if (::mkdirat(_runtime.get(), AsideFolder, AsideMode) != 0 && errno != EEXIST)
            return failed("making", _runtimePath, AsideFolder);
    }
    UniqueFd fd(::openat(_runtime.get(), AsideFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return failed("opening", _runtimePath, AsideFolder);
    struct stat folder;
    if (::fstat(fd.get(), &folder) != 0)
        return failed("looking at", _runtimePath, AsideFolder);
    if (folder.st_uid != _owner)
        return foreignOwner(_runtimePath + QLatin1Char('/') + QLatin1String(AsideFolder), folder.st_uid);
    if (::fchmod(fd.get(), AsideMode) != 0)
        return failed("setting the mode of", _runtimePath, AsideFolder);
    *aside = std::move(fd);
    return ServiceError();
}

// Starters that move aside at once take turns on the aside folder's lock,
// which the account cannot open: each looks again under it, so none moves
// the sound folder another has made meanwhile. What was moved is then
// removed as far as the bounds let, with what earlier moves left; a
// failure there is no failure of the start.
ServiceError ServiceRunFolder::moveAside()
{
    UniqueFd aside;
    if (const ServiceError error = openAside(&aside))
        return error;
    if (::flock(aside.get(), LOCK_EX) != 0)
        return failed("locking", _runtimePath, AsideFolder);
    struct stat standing;
    ServiceError error;
    if (::fstatat(_runtime.get(), _encodedName.constData(), &standing, AT_SYMLINK_NOFOLLOW) == 0
        && !isSound(standing)) {
        QByteArray moved;
        struct stat taken;
        int n = 0;
        do {
            moved = QByteArray::number(::getpid()) + '-' + QByteArray::number(n++);
        } while (::fstatat(aside.get(), moved.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0);
        if (::renameat(_runtime.get(), _encodedName.constData(), aside.get(), moved.constData()) != 0)
            error = failed("moving aside", _folderPath);
    }
    ::flock(aside.get(), LOCK_UN);
    int budget = RemoveEntries;
    removeEntries(aside.get(), RemoveDepth + 1, &budget);
    return error;
}

// *busy when another holds the lock, or when the folder was removed and
// made afresh while we waited for it: the caller tries again.
ServiceError ServiceRunFolder::tryLock(bool *busy)
{
    *busy = false;
    if (!_folder.isValid()) {
        if (const ServiceError error = make())
            return error;
    }
    UniqueFd lock(::openat(_folder.get(), LockEntry, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, PrivateMode));
    if (!lock.isValid() && errno == ENOENT) {
        _folder.reset();
        *busy = true;
        return ServiceError();
    }
    if (!lock.isValid())
        return failed("opening", _folderPath, LockEntry);
    struct stat file;
    if (::fstat(lock.get(), &file) != 0)
        return failed("looking at", _folderPath, LockEntry);
    if (!S_ISREG(file.st_mode))
        return ServiceError(ERROR_ACCESS_DENIED,
                            QStringLiteral("%1 is not a regular file").arg(QFile::decodeName(entryPath(LockEntry))));
    if (file.st_uid != _owner)
        return foreignOwner(QFile::decodeName(entryPath(LockEntry)), file.st_uid);
    if (::fchmod(lock.get(), PrivateMode) != 0)
        return failed("setting the mode of", _folderPath, LockEntry);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        return *busy ? ServiceError() : failed("locking", _folderPath, LockEntry);
    }
    struct stat held;
    struct stat now;
    if (::fstat(_folder.get(), &held) != 0
        || ::fstatat(_runtime.get(), _encodedName.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
        || held.st_ino != now.st_ino || held.st_dev != now.st_dev) {
        _folder.reset();
        *busy = true;
        return ServiceError();
    }
    _lock = std::move(lock);
    return ServiceError();
}

ServiceError ServiceRunFolder::lock(int ms, bool refuseWhileRunning)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool busy = false;
        if (const ServiceError error = tryLock(&busy))
            return error;
        if (!busy)
            return ServiceError();
        if (refuseWhileRunning && _folder.isValid() && runningProcess())
            return ERROR_SERVICE_ALREADY_RUNNING;
        if (timer.elapsed() > ms)
            return ServiceError(ERROR_SERVICE_REQUEST_TIMEOUT,
                                QStringLiteral("another start, install or removal of the service held %1 for %2 s")
                                    .arg(QFile::decodeName(entryPath(LockEntry)))
                                    .arg(ms / 1000));
        QThread::msleep(LockPollMs);
    }
}

QByteArray ServiceRunFolder::entryPath(const char *entry) const
{
    return QFile::encodeName(_folderPath) + '/' + entry;
}

ServiceError ServiceRunFolder::controlAddress(struct sockaddr_un *address) const
{
    const QByteArray path = entryPath(ControlEntry);
    if (ServiceControlProtocol::socketAddress(path, address))
        return ServiceError();
    return ServiceError(ERROR_INVALID_NAME,
                        QStringLiteral("the control socket's path %1 is %2 bytes long, more than the %3 "
                                       "a socket's path can have")
                            .arg(QFile::decodeName(path))
                            .arg(path.size())
                            .arg(sizeof address->sun_path - 1));
}

ServiceError ServiceRunFolder::checkControlPath() const
{
    struct sockaddr_un address;
    return controlAddress(&address);
}

ServiceError ServiceRunFolder::prepareLaunch()
{
    ::unlinkat(_folder.get(), StatusEntry, 0);
    _status.reset(::openat(_folder.get(), StatusEntry, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, RecordMode));
    if (!_status.isValid())
        return failed("making", _folderPath, StatusEntry);
    if (::fchmod(_status.get(), RecordMode) != 0)
        return failed("setting the mode of", _folderPath, StatusEntry);

    struct sockaddr_un address;
    if (const ServiceError error = controlAddress(&address))
        return error;
    ::unlinkat(_folder.get(), ControlEntry, 0);
    _control.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!_control.isValid())
        return ServiceError::system(ERROR_ACCESS_DENIED, "making a socket");
    // The socket is made with the mode the umask leaves.
    ScopedUmask mask(0777 & ~PrivateMode);
    if (::bind(_control.get(), reinterpret_cast<const struct sockaddr *>(&address), sizeof address) != 0)
        return failed("binding", _folderPath, ControlEntry);
    if (::fchmodat(_folder.get(), ControlEntry, PrivateMode, 0) != 0)
        return failed("setting the mode of", _folderPath, ControlEntry);
    return ServiceError();
}

// Replaced in one step: a reader sees the last record or this one.
ServiceError ServiceRunFolder::recordProcess(const Process &process)
{
    const QByteArray line = QByteArray::number(process.pid) + ' ' + QByteArray::number(process.startTime) + ' '
        + QByteArray::number(process.uid) + '\n';
    {
        const UniqueFd draft(
            ::openat(_folder.get(), ProcessDraft, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, RecordMode));
        if (!draft.isValid())
            return failed("making", _folderPath, ProcessDraft);
        if (::fchmod(draft.get(), RecordMode) != 0)
            return failed("setting the mode of", _folderPath, ProcessDraft);
        if (::write(draft.get(), line.constData(), size_t(line.size())) != line.size())
            return failed("writing", _folderPath, ProcessDraft);
    }
    if (::renameat(_folder.get(), ProcessDraft, _folder.get(), ProcessEntry) != 0)
        return failed("renaming", _folderPath, ProcessDraft);
    return ServiceError();
}

void ServiceRunFolder::dropProcess()
{
    ::unlinkat(_folder.get(), ProcessEntry, 0);
}

bool ServiceRunFolder::readEntry(const char *entry, QByteArray *content) const
{
    const UniqueFd file(::openat(_folder.get(), entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid())
        return false;
    const int fd = file.get();
    struct stat st;
    char last[MaxEntryBytes];
    char now[MaxEntryBytes];
    ssize_t size = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == _owner && !(st.st_mode & 022))
        size = ::pread(fd, last, sizeof last, 0);
    bool agreed = false;
    for (int i = 0; i < ReadTries && size >= 0 && !agreed; ++i) {
        const ssize_t again = ::pread(fd, now, sizeof now, 0);
        agreed = again == size && std::memcmp(last, now, size_t(size)) == 0;
        if (again > 0)
            std::memcpy(last, now, size_t(again));
        size = again;
    }
    if (agreed)
        *content = QByteArray(last, int(size));
    return agreed;
}

bool ServiceRunFolder::runningProcess(Process *process) const
{
    QByteArray content;
    if (!readEntry(ProcessEntry, &content))
        return false;
    const QList<QByteArray> fields = content.trimmed().split(' ');
    if (fields.size() != 3)
        return false;
    bool ok[3] = {};
    Process recorded;
    recorded.pid = fields.at(0).toLongLong(&ok[0]);
    recorded.startTime = fields.at(1).toULongLong(&ok[1]);
    recorded.uid = fields.at(2).toUInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || recorded.startTime == 0)
        return false;
    if (ProcessInfo::startTime(recorded.pid) != recorded.startTime)
        return false;
    if (process)
        *process = recorded;
    return true;
}

bool ServiceRunFolder::reportedState(ServiceState *state) const
{
    QByteArray content;
    return readEntry(StatusEntry, &content) && ServiceControlProtocol::parseStatusReport(content, state);
}

bool ServiceRunFolder::controlSocket(QByteArray *path) const
{
    struct stat control;
    if (::fstatat(_folder.get(), ControlEntry, &control, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(control.st_mode)
        || control.st_uid != _owner)
        return false;
    *path = entryPath(ControlEntry);
    return true;
}

// The entries are the caller's own: nothing there resists. Should any stay,
// the next start takes the folder as it finds it.
void ServiceRunFolder::remove()
{
    if (!runningProcess()) {
        int budget = RemoveEntries;
        if (removeEntries(_folder.get(), RemoveDepth, &budget))
            ::unlinkat(_runtime.get(), _encodedName.constData(), AT_REMOVEDIR);
    }
    close();
}
