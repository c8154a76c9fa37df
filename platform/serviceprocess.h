#ifndef SERVICEPROCESS_H
#define SERVICEPROCESS_H

#include "servicecontrolserver.h"

#include <QObject>

class QtServiceBase;

// Runs a service in its own process: start(), the event loop, and stop()
// on a stop control or on SIGTERM/SIGINT. As a managed service it serves
// its control socket and reports its state; as an ordinary program ("-e")
// it has no socket.
class ServiceProcess : public QObject, private ServiceControlHandler
{
    Q_OBJECT
public:
    explicit ServiceProcess(QtServiceBase *service);

    int runManaged();
    int runProgram();

private slots:
    void requestStop();

private:
    quint32 handleControl(quint32 control) override;
    ServiceState currentState() const override;

    int run();
    quint32 setPaused(bool paused);
    void finishStop();
    bool canBeSuspended() const;

    QtServiceBase *_service;
    ServiceControlServer _control;
    quint32 _state = 0;
};

#endif // SERVICEPROCESS_H
