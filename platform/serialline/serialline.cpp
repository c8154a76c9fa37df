#include "platform/serialline/serialline.h"

#include "platform/posix/uniquefd.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace SerialLine {

namespace {

bool validHandle(int handle)
{
    return handle >= 0 && fcntl(handle, F_GETFD) != -1;
}

// Reads what the line holds, up to count bytes in all. False on a line error.
bool readAvailable(int handle, char *buffer, int count, int &transferred)
{
    while (transferred < count) {
        const ssize_t n = ::read(handle, buffer + transferred, count - transferred);
        if (n > 0) {
            transferred += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false; // end of file or error: the other side is gone
    }
    return true;
}

bool writeAvailable(int handle, const QByteArray &bytes, int &written)
{
    while (written < bytes.size()) {
        const ssize_t n = ::write(handle, bytes.constData() + written, bytes.size() - written);
        if (n > 0) {
            written += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
    return true;
}

// Devices that stand for another terminal, never a register's line: the
// caller's own controlling terminal (/dev/tty), the system console
// (/dev/console) and the active virtual console (/dev/tty0).
struct TerminalAlias
{
    unsigned major;
    unsigned minor;
};
const TerminalAlias TerminalAliases[] = { { 5, 0 }, { 5, 1 }, { 4, 0 } };

// A process's status line up to its controlling terminal: the pid, the
// name in parentheses (at most 16 bytes) and five short numbers.
const int StatPrefixSize = 512;

bool isProcessEntry(const char *name)
{
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// The controlling terminal of the process whose folder in /proc is pid:
// field 7 (tty_nr) of its stat file, 0 for none. False when the entry
// cannot be read, as when the process has ended meanwhile or is hidden
// from this one.
bool controllingTerminalOf(int proc, const char *pid, dev_t &terminal)
{
    const UniqueFd folder(::openat(proc, pid, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return false;
    const UniqueFd file(::openat(folder.get(), "stat", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isValid())
        return false;
    char line[StatPrefixSize];
    ssize_t n;
    do {
        n = ::read(file.get(), line, sizeof line);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    // The name may hold blanks and parentheses of its own; the fields
    // after it begin past the last parenthesis.
    const QByteArray text(line, int(n));
    const int nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    // state, ppid, pgrp, session, tty_nr
    const QList<QByteArray> fields = text.mid(nameEnd + 1).simplified().split(' ');
    if (fields.size() < 6)
        return false;
    bool ok = false;
    const unsigned number = unsigned(fields.at(4).toInt(&ok));
    if (!ok)
        return false;
    // The kernel's encoding: minor bits 0-7 and 20-31, major bits 8-19.
    terminal = makedev((number >> 8) & 0xfff, (number & 0xff) | ((number >> 12) & 0xfff00));
    return true;
}

// True when some process this one can see has device as its controlling
// terminal.
bool heldAsControllingTerminal(dev_t device)
{
    UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.isValid())
        return false;
    DIR *entries = ::fdopendir(proc.get());
    if (!entries)
        return false;
    // The listing owns the descriptor now, and closes it.
    const int procFd = proc.release();
    bool held = false;
    while (!held) {
        const dirent *entry = ::readdir(entries);
        if (!entry)
            break;
        dev_t terminal = 0;
        if (isProcessEntry(entry->d_name) && controllingTerminalOf(procFd, entry->d_name, terminal))
            held = terminal == device;
    }
    ::closedir(entries);
    return held;
}

} // namespace

bool isControlCharacter(QChar c)
{
    return c.category() == QChar::Other_Control;
}

bool isSessionTerminal(int handle)
{
    struct stat device;
    if (::fstat(handle, &device) != 0 || !S_ISCHR(device.st_mode))
        return false;
    for (const TerminalAlias &alias : TerminalAliases) {
        if (major(device.st_rdev) == alias.major && minor(device.st_rdev) == alias.minor)
            return true;
    }
    return heldAsControllingTerminal(device.st_rdev);
}

int open(const QString &name, OpenRefusal &refusal)
{
    refusal = OpenFailed;
    if (name.isEmpty())
        return -1;
    if (std::any_of(name.cbegin(), name.cend(), isControlCharacter)) {
        refusal = ControlCharacterName;
        return -1;
    }
    const QByteArray path = QFile::encodeName(name);
    UniqueFd fd(::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return -1;
    // Before the exclusive mode, which is a setting of the terminal too.
    if (isSessionTerminal(fd.get())) {
        refusal = SessionTerminal;
        return -1;
    }
    // A port serves one user at a time. TIOCEXCL does not hold against root,
    // the lock does.
    ioctl(fd.get(), TIOCEXCL);
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return -1;
    return fd.release();
}

void close(int handle)
{
    if (handle < 0)
        return;
    ioctl(handle, TIOCNXCL);
    ::close(handle);
}

bool getTimeouts(int handle, SerialLineTimeouts &timeouts)
{
    if (!validHandle(handle))
        return false;
    timeouts = SerialLineTimeouts();
    return true;
}

bool setTimeouts(int handle, const SerialLineTimeouts &timeouts)
{
    return validHandle(handle) && timeouts.readInterval >= 0 && timeouts.readTotalMultiplier >= 0
        && timeouts.readTotalConstant >= 0 && timeouts.writeTotalMultiplier >= 0
        && timeouts.writeTotalConstant >= 0;
}

// The kernel sizes its own buffers and reports every event through poll.
bool setupBuffers(int handle, int inSize, int outSize)
{
    return validHandle(handle) && inSize > 0 && outSize > 0;
}

bool setEventMask(int handle, unsigned)
{
    return validHandle(handle);
}

ReadOutcome read(int handle, char *buffer, int count, int waitMs, int systemTimeoutMs, int &transferred)
{
    transferred = 0;
    QElapsedTimer clock;
    clock.start();
    if (!readAvailable(handle, buffer, count, transferred))
        return ReadFailed;
    while (transferred < count) {
        const qint64 elapsed = clock.elapsed();
        if (systemTimeoutMs > 0 && elapsed >= systemTimeoutMs)
            return ReadDone;
        if (elapsed >= waitMs)
            return ReadWaitTimeout;
        qint64 left = waitMs - elapsed;
        if (systemTimeoutMs > 0)
            left = qMin(left, systemTimeoutMs - elapsed);
        pollfd p = { handle, POLLIN, 0 };
        const int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p.revents & (POLLERR | POLLNVAL)))
            return ReadWaitFailed;
        if (r > 0 && !readAvailable(handle, buffer, count, transferred))
            return ReadWaitFailed;
    }
    return ReadDone;
}

WriteOutcome write(int handle, const QByteArray &bytes, int timeoutMs)
{
    int written = 0;
    if (!writeAvailable(handle, bytes, written))
        return WriteFailed;
    if (written == bytes.size())
        return WriteAtOnce;
    QElapsedTimer clock;
    clock.start();
    while (written < bytes.size()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollfd p = { handle, POLLOUT, 0 };
        const int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p.revents & (POLLERR | POLLNVAL | POLLHUP)))
            break;
        if (r > 0 && !writeAvailable(handle, bytes, written))
            break;
    }
    return WriteLater;
}

} // namespace SerialLine
