#ifndef SERVICECONTROLSERVER_H
#define SERVICECONTROLSERVER_H

#include "servicemanager.h"

#include <QLocalServer>
#include <QObject>

class QLocalSocket;

// What a running service does with the controls that reach it.
class ServiceControlHandler
{
public:
    virtual ~ServiceControlHandler() = default;
    // Carries out a control; returns 0 or the Windows error code to report.
    virtual quint32 handleControl(quint32 control) = 0;
    virtual ServiceState currentState() const = 0;
};

// The control socket of a running service. Requests are read and answered
// in the thread that owns the server, the service's main thread, so a
// control waits while that thread is busy with other work.
class ServiceControlServer : public QObject
{
    Q_OBJECT
public:
    explicit ServiceControlServer(ServiceControlHandler *handler, QObject *parent = nullptr);

    // Fails when another process serves the name already.
    bool listen(const QString &serviceName, QString *error);
    void close();

private slots:
    void acceptConnections();
    void readRequest();

private:
    QLocalServer _server;
    ServiceControlHandler *_handler;
};

#endif // SERVICECONTROLSERVER_H
