#ifndef SERVICEPROCESS_H
#define SERVICEPROCESS_H

#include "servicecontrolserver.h"
#include "servicestatusfile.h"

#include <QMutex>
#include <QObject>
#include <QThread>

class QtServiceBase;

// Runs a service in its own process: start(), the event loop, and stop()
// on a stop control or on SIGTERM/SIGINT. As a managed service it takes the
// status file and control socket the manager handed down, reports each
// change of its state in that file, and takes controls in a dispatcher
// thread; the service's own work
// (start, stop, pause, resume, custom codes) runs in the main thread. As
// an ordinary program ("-e") it has neither.
class ServiceProcess : public QObject, private ServiceControlHandler
{
    Q_OBJECT
public:
    explicit ServiceProcess(QtServiceBase *service);
    ~ServiceProcess() override;

    int runManaged();
    int runProgram();

private slots:
    void requestStop();
    void finishStop();

private:
    void handleControl(quint32 control, const Done &done) override;
    ServiceState currentState() const override;

    bool startDispatcher(QString *error);
    void endDispatcher();
    int run();
    quint32 acceptStop();
    quint32 carryOut(quint32 control);
    quint32 setPaused(bool paused);
    bool canBeSuspended() const;

    quint32 state() const;
    void setState(quint32 state);
    bool moveState(quint32 from, quint32 to);
    void publish();
    ServiceState stateRecord() const;

    QtServiceBase *_service;
    ServiceStatusFile _status;
    QThread _dispatcher;
    ServiceControlServer *_control = nullptr;

    // The state is read and changed by both threads.
    mutable QMutex _mutex;
    quint32 _state;
    // The main thread's own: stop() has run.
    bool _stopped = false;
};

#endif // SERVICEPROCESS_H
