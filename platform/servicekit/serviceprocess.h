#ifndef SERVICEPROCESS_H
#define SERVICEPROCESS_H

#include "platform/servicekit/servicecontrolhandler.h"
#include "platform/servicekit/servicestatusfile.h"

#include <QMutex>
#include <QObject>
#include <QThread>

class QtServiceBase;
class ServiceControlServer;

// Runs a service in its own process: start(), the event loop, and stop()
// on a stop control or on SIGTERM/SIGINT. As a managed service it takes the
// status file and control socket the manager handed down, reports each
// change of its state in that file, and takes controls and the termination
// signals in a dispatcher thread, which also shows a taken stop's progress
// while the main thread finishes the work in hand; the service's own work
// (start, stop, pause, resume, custom codes) runs in the main thread. As an
// ordinary program ("-e") it has neither, and takes the signals in the
// main thread.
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

    quint32 startDispatcher();
    void endDispatcher();
    int run();
    quint32 acceptStop();
    void advanceCheckPoint();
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
    // Lives in the dispatcher thread, whose end deletes it.
    ServiceControlServer *_control = nullptr;

    // The state is read and changed by both threads.
    mutable QMutex _mutex;
    quint32 _state;
    quint32 _checkPoint = 0;
    // The main thread has begun stop(): a taken stop no longer waits.
    bool _stopBegun = false;
    // The main thread's own: stop() has run.
    bool _stopped = false;
};

#endif // SERVICEPROCESS_H
