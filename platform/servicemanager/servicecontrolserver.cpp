/*
 * Listens on the service's control socket, turns each request line into a call to the handler, and
 * answers with one reply line before disconnecting. The handler reports completion through a
 * callback that may run on another thread. invokeMethod brings the answer back to this object's
 * thread, and the QPointer drops it when the client has disconnected and its socket has been
 * deleted.
 */
#include "servicecontrolserver.h"

#include "servicecontrolmanager.h"
#include "servicecontrolprotocol.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {
const int ReplyWriteTimeoutMs = 1000;
}

ServiceControlServer::ServiceControlServer(ServiceControlHandler *handler, QObject *parent)
    : QObject(parent)
    , _server(new QLocalServer(this))
    , _handler(handler)
{
    connect(_server, &QLocalServer::newConnection, this, &ServiceControlServer::acceptConnections);
}

bool ServiceControlServer::listen(const QString &serviceName, QString *error)
{
    const QString path = ServiceManager::controlSocketPath(serviceName);
    // A socket file left behind would make listen fail, so it is removed first; UserAccessOption
    // limits connections to the same user.
    QLocalServer::removeServer(path);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(path)) {
        *error = QStringLiteral("%1: %2").arg(path, _server->errorString());
        return false;
    }
    return true;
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
    // Nothing is read until a whole line has arrived; a later readyRead calls this again.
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
    // Gives the reply up to a second to be written before disconnecting.
    socket->waitForBytesWritten(ReplyWriteTimeoutMs);
    socket->disconnectFromServer();
}
