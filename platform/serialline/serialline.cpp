#include "serialline.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

} // namespace

int open(const QString &name)
{
    if (name.isEmpty())
        return -1;
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A port serves one user at a time. TIOCEXCL does not hold against root,
    // the lock does.
    ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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
