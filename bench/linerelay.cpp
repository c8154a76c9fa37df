/*
 * Relays bytes on a thread of its own between a raw pseudo-terminal it opens for the driver and
 * the register's port. Each byte from the driver is queued with a due time one byte-time after the
 * byte before it, and passDue writes it to the register once that time has come. Bytes from the
 * register go straight back to the driver. The thread starts only when both ends opened, and the
 * destructor stops and joins it before closing the descriptors.
 */
#include "linerelay.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

long long nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

LineRelay::LineRelay(const QString &registerPort, int baud)
    : _byteNs(10LL * 1000000000LL / baud)
{
    char name[256] = {};
    if (openpty(&_near, &_nearSlave, name, nullptr, nullptr) != 0)
        return;
    termios tio;
    tcgetattr(_nearSlave, &tio);
    // Raw mode, so the slave neither echoes nor edits lines and every byte passes unchanged.
    cfmakeraw(&tio);
    tcsetattr(_nearSlave, TCSANOW, &tio);
    // The master is non-blocking, so a read after a spurious wake-up cannot stall the loop.
    fcntl(_near, F_SETFL, fcntl(_near, F_GETFL) | O_NONBLOCK);
    _portName = QString::fromLocal8Bit(name);
    _far = ::open(registerPort.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (_far < 0)
        return;
    // Without both ends no thread runs, and isOpen reports false.
    _thread = std::thread([this] { run(); });
}

LineRelay::~LineRelay()
{
    // run tests the flag on each pass, so the join returns after the current pass ends.
    _stopping = true;
    if (_thread.joinable())
        _thread.join();
    for (int fd : { _near, _nearSlave, _far }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void LineRelay::resetCounts()
{
    _toRegister = 0;
    _fromRegister = 0;
}

void LineRelay::run()
{
    while (!_stopping) {
        passDue();
        // The relay spins rather than sleeps, so that waking it up adds no
        // time of its own to the line.
        pollfd fds[2] = { { _near, POLLIN, 0 }, { _far, POLLIN, 0 } };
        if (::poll(fds, 2, 0) <= 0)
            continue;
        if (fds[0].revents & POLLIN)
            takeFromDriver();
        if (fds[1].revents & POLLIN)
            takeFromRegister();
    }
}

void LineRelay::takeFromDriver()
{
    char buffer[512];
    const ssize_t n = ::read(_near, buffer, sizeof buffer);
    // Pacing starts from the later of now and the last due time, so a burst queues behind bytes
    // still on the wire: three bytes on an idle line fall due at now plus 86805, 173610 and 260415
    // ns.
    long long due = qMax(nowNs(), _lastDueNs);
    for (ssize_t i = 0; i < n; ++i) {
        due += _byteNs;
        _toFar.push_back({ due, buffer[i] });
    }
    if (n > 0) {
        _lastDueNs = due;
        _toRegister += n;
    }
}

void LineRelay::takeFromRegister()
{
    char buffer[512];
    const ssize_t n = ::read(_far, buffer, sizeof buffer);
    if (n <= 0)
        return;
    _fromRegister += n;
    ssize_t written = 0;
    while (written < n) {
        const ssize_t w = ::write(_near, buffer + written, size_t(n - written));
        if (w <= 0)
            break;
        written += w;
    }
}

void LineRelay::passDue()
{
    const long long now = nowNs();
    while (!_toFar.empty() && _toFar.front().dueNs <= now) {
        const char byte = _toFar.front().byte;
        // A byte that fails to go out stays at the front and is tried again on the next pass,
        // keeping the order.
        if (::write(_far, &byte, 1) != 1)
            return;
        _toFar.pop_front();
    }
}
