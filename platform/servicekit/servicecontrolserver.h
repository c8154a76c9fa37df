#ifndef SERVICECONTROLSERVER_H
#define SERVICECONTROLSERVER_H

#include <QObject>

class QLocalServer;
class QLocalSocket;
class ServiceControlHandler;

// The control socket of a running service. It is meant to live in a thread
// of its own, the service's control dispatcher: a control that waits for
// the service's busy main thread keeps no other control waiting.
class ServiceControlServer : public QObject
{
    Q_OBJECT
public:
    explicit ServiceControlServer(ServiceControlHandler *handler, QObject *parent = nullptr);

    // Listens on the socket the manager bound for the service and handed
    // down as the descriptor; ERROR_INVALID_HANDLE unless it is a bound
    // local stream socket. Qt removes the socket's path when the server
    // closes, which only a service run as the manager's caller may do.
    quint32 listen(int descriptor);

private slots:
    void acceptConnections();
    void readRequest();

private:
    void answer(QLocalSocket *socket, quint32 error);

    QLocalServer *_server;
    ServiceControlHandler *_handler;
};

#endif // SERVICECONTROLSERVER_H
