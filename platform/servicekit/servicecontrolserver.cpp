#include "platform/servicekit/servicecontrolserver.h"

#include "platform/servicekit/servicecontrolhandler.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicecontrolprotocol.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <sys/stat.h>

namespace {
const int ReplyWriteTimeoutMs = 1000;
const int Backlog = 16;

int socketOption(int fd, int option)
{
    int value = -1;
    socklen_t size = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}
} // namespace

ServiceControlServer::ServiceControlServer(ServiceControlHandler *handler, QObject *parent)
    : QObject(parent)
    , _server(new QLocalServer(this))
    , _handler(handler)
{
    connect(_server, &QLocalServer::newConnection, this, &ServiceControlServer::acceptConnections);
}

quint32 ServiceControlServer::listen(int descriptor)
{
    struct stat socket;
    if (::fstat(descriptor, &socket) != 0 || !S_ISSOCK(socket.st_mode) || socketOption(descriptor, SO_DOMAIN) != AF_UNIX
        || socketOption(descriptor, SO_TYPE) != SOCK_STREAM)
        return ERROR_INVALID_HANDLE;
    // Here, in the service's own process: a client reads this process as
    // the peer of its connection. A socket nobody bound cannot listen.
    if (::listen(descriptor, Backlog) != 0 || !_server->listen(qintptr(descriptor)))
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

void ServiceControlServer::acceptConnections()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, &ServiceControlServer::readRequest);
    }
}

void ServiceControlServer::readRequest()
{
    QLocalSocket *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket || !socket->canReadLine())
        return;
    quint32 control = 0;
    if (!ServiceControlProtocol::parseRequest(socket->readLine(), &control)) {
        answer(socket, ERROR_INVALID_PARAMETER);
        return;
    }
    // The answer is written in this thread, at once when the control was
    // carried out here, and otherwise once the thread that did it has
    // handed it back; a client that gave up meanwhile has gone with its socket.
    const QPointer<QLocalSocket> client(socket);
    _handler->handleControl(control, [this, client](quint32 error) {
        QMetaObject::invokeMethod(this, [this, client, error] {
            if (client)
                answer(client, error);
        });
    });
}

void ServiceControlServer::answer(QLocalSocket *socket, quint32 error)
{
    socket->write(error ? ServiceControlProtocol::errorReply(error)
                        : ServiceControlProtocol::statusReply(_handler->currentState()));
    socket->waitForBytesWritten(ReplyWriteTimeoutMs);
    socket->disconnectFromServer();
}
