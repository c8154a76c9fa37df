/*
 * Serves a service's control socket. listen() refuses when a live server already answers on the
 * path, otherwise clears a stale socket and listens. Each accepted connection carries one request
 * line, which is parsed and handed to the handler, then answered with either an error reply or the
 * handler's current state before the server disconnects.
 */
#include "servicecontrolserver.h"

#include "servicecontrolmanager.h"
#include "servicecontrolprotocol.h"

#include <QDir>
#include <QLocalSocket>

namespace {
const int ReplyWriteTimeoutMs = 1000;
const int ProbeTimeoutMs = 1000;
}

ServiceControlServer::ServiceControlServer(ServiceControlHandler *handler, QObject *parent)
    : QObject(parent)
    , _handler(handler)
{
    connect(&_server, &QLocalServer::newConnection, this, &ServiceControlServer::acceptConnections);
}

bool ServiceControlServer::listen(const QString &serviceName, QString *error)
{
    const QString path = ServiceManager::controlSocketPath(serviceName);
    QDir().mkpath(ServiceManager::runtimeFolder());
    QLocalSocket probe;
    probe.connectToServer(path);
    // A connection made within ProbeTimeoutMs means another process serves this service name.
    if (probe.waitForConnected(ProbeTimeoutMs)) {
        *error = ServiceManager::errorText(ERROR_SERVICE_ALREADY_RUNNING);
        return false;
    }
    // Nobody answers: whatever lies there was left by a service that died.
    QLocalServer::removeServer(path);
    // UserAccessOption restricts the socket to the user the service runs as.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(path)) {
        *error = _server.errorString();
        return false;
    }
    return true;
}

void ServiceControlServer::close()
{
    _server.close();
}

void ServiceControlServer::acceptConnections()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, &ServiceControlServer::readRequest);
    }
}

void ServiceControlServer::readRequest()
{
    QLocalSocket *socket = qobject_cast<QLocalSocket *>(sender());
    // readyRead may fire before a whole line has arrived; the request then waits for a later
    // signal once a newline is in.
    if (!socket || !socket->canReadLine())
        return;
    quint32 control = 0;
    QByteArray reply;
    if (!ServiceControlProtocol::parseRequest(socket->readLine(), &control)) {
        reply = ServiceControlProtocol::errorReply(ERROR_INVALID_PARAMETER);
    } else if (const quint32 error = _handler->handleControl(control)) {
        reply = ServiceControlProtocol::errorReply(error);
    } else {
        reply = ServiceControlProtocol::statusReply(_handler->currentState());
    }
    socket->write(reply);
    socket->waitForBytesWritten(ReplyWriteTimeoutMs);
    // Disconnecting emits disconnected, which deletes the socket later through the connection made
    // when it was accepted.
    socket->disconnectFromServer();
}
