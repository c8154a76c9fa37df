/*
 * Scripts the server end of loopback test connections. serve, called in the listener thread, may
 * greet and idles for readAfterMs. It then either stops at once or records what the client sends
 * until the client closes, replying once after the first whole frame when asked. Each connection's
 * bytes are appended under the mutex only when serve ends, so the test thread sees only finished
 * connections.
 */
#include "tcppeer.h"

#include "tcpframe.h"
#include "tinybuffernetwork.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>

TcpPeer::TcpPeer()
    : TcpPeer(Script())
{
}

TcpPeer::TcpPeer(const Script &script)
    : _script(script)
{
    // Accepted connections take the listener's buffer size.
    if (_script.tinyReceiveBuffer)
        shrink_receive_buffer(listener());
    // Accepting starts only after _script and the buffer size are set, since serve reads them in
    // the other thread.
    startAccepting();
}

TcpPeer::~TcpPeer()
{
    stopAccepting();
}

TcpPeer::Script TcpPeer::commandServer(const QByteArray &reply, int replyDelayMs)
{
    Script script;
    script.greeting = make_frame("READY");
    script.answerFrame = true;
    script.reply = make_frame(reply);
    script.replyDelayMs = replyDelayMs;
    return script;
}

QByteArray TcpPeer::forwardedConnectionTest() const
{
    return QStringLiteral("<command type='CONNECT_IP' protocol='FISCALREGISTER' ip='127.0.0.1' tcpPort='%1'/>")
        .arg(port())
        .toUtf8();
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

void TcpPeer::serve(int fd)
{
    QByteArray got;
    if (!_script.greeting.isEmpty())
        ::send(fd, _script.greeting.constData(), size_t(_script.greeting.size()), MSG_NOSIGNAL);
    QElapsedTimer idle;
    idle.start();
    while (!stopping() && idle.elapsed() < _script.readAfterMs)
        QThread::msleep(5);
    if (!_script.closeAfterGreeting) {
        // Without answerFrame there is nothing to send, so the reply counts as done.
        bool replied = !_script.answerFrame;
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer sinceFrame;
        // Records until the client closes (or a bound runs out).
        while (!stopping() && timer.elapsed() < 40000) {
            // The length is the 2-byte big-endian prefix of all bytes so far; e.g. 00 03 plus
            // three more bytes starts the delay clock.
            if (!replied && !sinceFrame.isValid() && got.size() >= 2
                && got.size() >= 2 + ((uchar(got.at(0)) << 8) | uchar(got.at(1))))
                sinceFrame.start();
            // The delay is checked once per round, so the reply can lag by up to one 20 ms poll.
            if (!replied && sinceFrame.isValid() && sinceFrame.elapsed() >= _script.replyDelayMs) {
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
