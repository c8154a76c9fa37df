/*
 * Drives one blocking loopback TCP connection in length-prefixed frames. sendRaw and sendFrame
 * write, readFrame cuts whole frames from a buffer that fill tops up with poll and recv, and
 * waitClosed drains until the peer closes. The buffer and the peer-closed flag are shared state
 * that close resets.
 */
#include "framedclient.h"

#include "tcpframe.h"
#include "tinybuffernetwork.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FramedClient::~FramedClient()
{
    close();
}

bool FramedClient::connectTo(quint16 port, bool tinyReceiveBuffer)
{
    // Dropping any earlier connection first keeps bytes and the closed flag of a previous peer out
    // of the new one.
    close();
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Shrinking has to happen before connect, while the socket is still unconnected.
    if (tinyReceiveBuffer)
        shrink_receive_buffer(_fd);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    return true;
}

void FramedClient::close()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    _peerClosed = false;
    _buffer.clear();
}

bool FramedClient::shutdownWrite()
{
    return ::shutdown(_fd, SHUT_WR) == 0;
}

bool FramedClient::sendRaw(const QByteArray &bytes)
{
    int sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in
        // the test process.
        const ssize_t n = ::send(_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += int(n);
    }
    return true;
}

bool FramedClient::sendFrame(const QByteArray &body)
{
    return sendRaw(make_frame(body));
}

bool FramedClient::fill(int ms)
{
    if (_fd < 0 || _peerClosed)
        return false;
    pollfd p { _fd, POLLIN, 0 };
    const int ready = ::poll(&p, 1, ms < 0 ? 0 : ms);
    if (ready <= 0)
        return false;
    char chunk[65536];
    const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
    // Both an orderly close (0) and an error mark the peer closed, so every later fill returns
    // false without polling.
    if (n <= 0) {
        _peerClosed = true;
        return false;
    }
    _buffer.append(chunk, int(n));
    return true;
}

bool FramedClient::readFrame(QByteArray &body, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (_buffer.size() >= 2) {
            // A frame is a 2-byte big-endian length and then that many bytes; e.g. 00 05 then
            // READY gives the body READY.
            const int length = (uchar(_buffer.at(0)) << 8) | uchar(_buffer.at(1));
            if (_buffer.size() >= 2 + length) {
                body = _buffer.mid(2, length);
                _buffer.remove(0, 2 + length);
                return true;
            }
        }
        // The time left is recomputed each round, so ms bounds the whole call, not each read.
        const int rest = ms - int(timer.elapsed());
        if (rest <= 0 || !fill(rest))
            return false;
    }
}

bool FramedClient::waitClosed(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!_peerClosed) {
        const int rest = ms - int(timer.elapsed());
        if (rest <= 0)
            return false;
        fill(rest);
    }
    return true;
}

QByteArray FramedClient::request(quint16 port, const QByteArray &command, bool *ok)
{
    FramedClient client;
    QByteArray greeting;
    QByteArray reply;
    // Each step runs only if the one before succeeded; reply stays empty unless the last read did.
    const bool done = client.connectTo(port) && client.readFrame(greeting, 15000) && greeting == "READY"
        && client.sendFrame(command) && client.readFrame(reply, 120000);
    if (ok)
        *ok = done;
    return reply;
}
