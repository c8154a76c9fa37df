/*
 * Carries one control request to a running service over its Unix control socket: exchange starts
 * the request clock, connects with retries, checks the listener's credentials against the recorded
 * service process, sends the request and reads one reply line. The waits for sending and reading
 * draw on one ServiceManager::RequestTimeoutMs budget counted from the clock's start, while the
 * connect loop also has its own limit. A failed system call comes back as a ServiceError carrying
 * the socket path and errno.
 */
#include "platform/servicemanager/servicecontrolclient.h"

#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicecontrolprotocol.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicestate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// The connect loop gives up after 5000 ms, retrying every 20 ms.
const int ConnectTimeoutMs = 5000;
const int ConnectRetryMs = 20;
// A reply is one short line; anything longer is none.
const int MaxReplyBytes = 256;

} // namespace

ServiceControlClient::ServiceControlClient(const QByteArray &socketPath, const ServiceRunFolder::Process &service)
    : _path(socketPath)
    , _service(service)
{
}

// Time left of the request budget since exchange started the clock, never below 0; at 0 a poll
// returns at once.
int ServiceControlClient::remainingMs() const
{
    return int(qMax<qint64>(0, ServiceManager::RequestTimeoutMs - _clock.elapsed()));
}

ServiceError ServiceControlClient::failed(quint32 code, const char *doing, int errorNumber) const
{
    return ServiceError::system(code, doing, QFile::decodeName(_path), errorNumber);
}

// A socket that does not listen (yet, or any more) takes no controls at
// this moment. One that another process listens on is not the service's,
// whatever it would answer: the service takes no controls either.
ServiceError ServiceControlClient::connectToService()
{
    struct sockaddr_un address;
    if (!ServiceControlProtocol::socketAddress(_path, &address))
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    _fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!_fd.isValid())
        return ServiceError::system(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "making a socket");
    QElapsedTimer connecting;
    connecting.start();
    // On this non-blocking socket, EAGAIN means the listener's backlog is full and is retried, as
    // is EINTR; any other error, such as nobody listening on the path, ends the attempt at once.
    while (::connect(_fd.get(), reinterpret_cast<const struct sockaddr *>(&address), sizeof address) != 0) {
        const int reason = errno;
        // The socket file's permissions keep the caller out: reported as access denied rather than
        // as a service taking no controls.
        if (reason == EACCES || reason == EPERM)
            return failed(ERROR_ACCESS_DENIED, "connecting to", reason);
        // A full backlog: the service is slow to accept.
        if (reason != EAGAIN && reason != EINTR)
            return failed(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "connecting to", reason);
        if (connecting.elapsed() > ConnectTimeoutMs)
            return failed(ERROR_SERVICE_REQUEST_TIMEOUT, "connecting to", reason);
        QThread::msleep(ConnectRetryMs);
    }
    // SO_PEERCRED gives the pid and uid of the listening process, so a socket bound by any process
    // other than the recorded one under the service's account is refused.
    struct ucred peer;
    socklen_t size = sizeof peer;
    if (::getsockopt(_fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return failed(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "asking who listens on", errno);
    if (peer.pid != pid_t(_service.pid) || peer.uid != uid_t(_service.uid))
        return ServiceError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL,
                            QStringLiteral("process %1 of user %2 listens on %3, not the service's process %4")
                                .arg(peer.pid)
                                .arg(peer.uid)
                                .arg(QFile::decodeName(_path))
                                .arg(_service.pid));
    return ServiceError();
}

ServiceError ServiceControlClient::send(const QByteArray &request)
{
    int sent = 0;
    while (sent < request.size()) {
        struct pollfd ready = { _fd.get(), POLLOUT, 0 };
        // A poll that times out ends the request; a poll error falls through to send, whose errno
        // then decides.
        if (::poll(&ready, 1, remainingMs()) == 0)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        // MSG_NOSIGNAL makes a peer that has closed fail with EPIPE instead of raising SIGPIPE in
        // the caller; partial sends advance sent and loop.
        const ssize_t n = ::send(_fd.get(), request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return failed(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "sending to", errno);
        if (n > 0)
            sent += int(n);
    }
    return ServiceError();
}

// One that closes without an answer is on its way out.
ServiceError ServiceControlClient::readReply(quint32 control, ServiceState *state)
{
    QByteArray reply;
    for (;;) {
        // Only the first line is parsed; any bytes after its newline are ignored.
        const int end = reply.indexOf('\n');
        if (end >= 0) {
            quint32 error = ERROR_SUCCESS;
            ServiceState answered;
            if (!ServiceControlProtocol::parseReply(reply.left(end), &answered, &error))
                return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
            // The caller's state changes only when the service answers success; an error code in
            // the reply is returned as it is.
            if (!error)
                *state = answered;
            return error;
        }
        // 256 bytes without a newline are not a reply.
        if (reply.size() >= MaxReplyBytes)
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        struct pollfd ready = { _fd.get(), POLLIN, 0 };
        const int wait = remainingMs();
        if (wait <= 0 || ::poll(&ready, 1, wait) == 0)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        char buffer[MaxReplyBytes];
        // Reads no more than what is left up to MaxReplyBytes, so reply never grows past that
        // bound.
        const ssize_t n = ::recv(_fd.get(), buffer, size_t(MaxReplyBytes - reply.size()), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The peer closed or the socket failed: the state is set to stop pending with the stop
        // wait hint whatever the control, and only an interrogation counts as answered.
        if (n <= 0) {
            state->currentState = SERVICE_STOP_PENDING;
            state->waitHint = ServiceManager::StopWaitHintMs;
            return control == SERVICE_CONTROL_INTERROGATE ? ERROR_SUCCESS : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        }
        reply.append(buffer, int(n));
    }
}

ServiceError ServiceControlClient::exchange(quint32 control, ServiceState *state)
{
    // Started before connecting, so the time spent connecting shortens the budget left for sending
    // and reading.
    _clock.start();
    if (const ServiceError error = connectToService())
        return error;
    if (const ServiceError error = send(ServiceControlProtocol::request(control)))
        return error;
    return readReply(control, state);
}
