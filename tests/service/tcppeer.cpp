#include "tcppeer.h"

#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TcpPeer::TcpPeer()
    : TcpPeer(Script())
{
}

TcpPeer::TcpPeer(const Script &script)
    : _script(script)
{
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(_listener, 8);
    socklen_t size = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &size);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { run(); });
}

TcpPeer::~TcpPeer()
{
    _stopping = true;
    _thread.join();
    ::close(_listener);
}

int TcpPeer::connectionCount() const
{
    QMutexLocker lock(&_mutex);
    return _connections.size();
}

QByteArray TcpPeer::received(int n) const
{
    QMutexLocker lock(&_mutex);
    return n < _connections.size() ? _connections.at(n) : QByteArray();
}

bool TcpPeer::waitForConnections(int count, int ms) const
{
    QElapsedTimer timer;
    timer.start();
    while (connectionCount() < count) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void TcpPeer::run()
{
    while (!_stopping) {
        pollfd p { _listener, POLLIN, 0 };
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

void TcpPeer::serve(int fd)
{
    QByteArray got;
    if (!_script.greeting.isEmpty())
        ::send(fd, _script.greeting.constData(), size_t(_script.greeting.size()), MSG_NOSIGNAL);
    if (!_script.closeAfterGreeting) {
        bool replied = !_script.answerFrame;
        QElapsedTimer timer;
        timer.start();
        // Records until the client closes (or a bound runs out).
        while (!_stopping && timer.elapsed() < 40000) {
            if (!replied && got.size() >= 2
                && got.size() >= 2 + ((uchar(got.at(0)) << 8) | uchar(got.at(1)))) {
                ::send(fd, _script.reply.constData(), size_t(_script.reply.size()), MSG_NOSIGNAL);
                replied = true;
            }
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            got.append(chunk, int(n));
        }
    }
    QMutexLocker lock(&_mutex);
    _connections.append(got);
}
