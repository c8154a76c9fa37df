#include "platform/servicekit/serviceprocess.h"

#include "platform/servicekit/printline.h"
#include "platform/servicekit/qtservice.h"
#include "platform/servicekit/servicecontrolserver.h"
#include "platform/servicekit/terminationnotifier.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>

ServiceProcess::ServiceProcess(QtServiceBase *service)
    : _service(service)
    , _state(SERVICE_STOPPED)
{
}

ServiceProcess::~ServiceProcess()
{
    endDispatcher();
}

// A program started with the manager's variable but not by the manager
// lacks what the manager hands down, and says so.
int ServiceProcess::runManaged()
{
    QString refused;
    if (_status.take(ServiceManager::StatusDescriptor) != ERROR_SUCCESS)
        refused = QStringLiteral("descriptor %1 is not the status file the service manager opens for its service")
                      .arg(ServiceManager::StatusDescriptor);
    else if (startDispatcher() != ERROR_SUCCESS)
        refused = QStringLiteral("descriptor %1 is not the control socket the service manager binds for its service")
                      .arg(ServiceManager::ControlDescriptor);
    if (!refused.isEmpty()) {
        printLine(stderr, QStringLiteral("%1: %2").arg(_service->serviceName(), refused));
        return 1;
    }
    const int code = run();
    endDispatcher();
    return code;
}

int ServiceProcess::runProgram()
{
    TerminationNotifier termination;
    connect(&termination, &TerminationNotifier::terminationRequested, this, &ServiceProcess::requestStop);
    return run();
}

// The termination signals and the checkpoint's timer live in the
// dispatcher with the control socket and go with it.
quint32 ServiceProcess::startDispatcher()
{
    // The server and its socket notifiers belong to the dispatcher thread
    // and go when it ends, as a worker object of a QThread does: deleted
    // from here, the notifiers would be torn down from a foreign thread.
    _control = new ServiceControlServer(this);
    _control->moveToThread(&_dispatcher);
    connect(&_dispatcher, &QThread::finished, _control, &QObject::deleteLater);
    _dispatcher.start();
    quint32 error = ERROR_SUCCESS;
    QMetaObject::invokeMethod(_control, [this, &error] {
        error = _control->listen(ServiceManager::ControlDescriptor);
        if (error)
            return;
        auto *termination = new TerminationNotifier(_control);
        connect(termination, &TerminationNotifier::terminationRequested, termination, [this] { acceptStop(); });
        auto *checkPoints = new QTimer(_control);
        connect(checkPoints, &QTimer::timeout, checkPoints, [this] { advanceCheckPoint(); });
        checkPoints->start(ServiceManager::StopCheckPointIntervalMs);
    }, Qt::BlockingQueuedConnection);
    return error;
}

// Answers the main thread has handed over still go out; the socket goes
// with the dispatcher's last deferred deletion.
void ServiceProcess::endDispatcher()
{
    if (_control && _dispatcher.isRunning())
        QMetaObject::invokeMethod(_control, [] {}, Qt::BlockingQueuedConnection);
    _dispatcher.quit();
    _dispatcher.wait();
    _control = nullptr;
}

int ServiceProcess::run()
{
    setState(SERVICE_START_PENDING);
    _service->start();
    // A stop that came while start() ran was taken; it is carried out now,
    // unless start() ran an event loop of its own that did it already.
    if (!moveState(SERVICE_START_PENDING, SERVICE_RUNNING)) {
        finishStop();
        return 0;
    }
    return _service->executeApplication();
}

bool ServiceProcess::canBeSuspended() const
{
    return _service->serviceFlags().testFlag(QtServiceBase::CanBeSuspended);
}

void ServiceProcess::requestStop()
{
    acceptStop();
}

// Taken in whatever thread the stop comes in: the service reports itself
// stopping at once, and its main thread stops it when it is free.
quint32 ServiceProcess::acceptStop()
{
    QMutexLocker lock(&_mutex);
    if (_state == SERVICE_STOP_PENDING || _state == SERVICE_STOPPED)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    _state = SERVICE_STOP_PENDING;
    publish();
    QMetaObject::invokeMethod(this, &ServiceProcess::finishStop, Qt::QueuedConnection);
    return ERROR_SUCCESS;
}

// In the dispatcher thread. A taken stop that waits for the main thread to
// finish the work in hand shows that it is waiting still: its checkpoint
// moves on, with a wait hint well above the time to the next one.
void ServiceProcess::advanceCheckPoint()
{
    QMutexLocker lock(&_mutex);
    if (_state != SERVICE_STOP_PENDING || _stopBegun)
        return;
    ++_checkPoint;
    publish();
}

// The service is reported stopped once its process has ended, so that a
// new start never meets the old process still on its way out.
void ServiceProcess::finishStop()
{
    if (_stopped)
        return;
    _stopped = true;
    {
        QMutexLocker lock(&_mutex);
        _stopBegun = true;
    }
    _service->stop();
    QCoreApplication::quit();
}

quint32 ServiceProcess::setPaused(bool paused)
{
    if (!canBeSuspended())
        return ERROR_INVALID_SERVICE_CONTROL;
    // Only a service that has finished starting accepts pause and continue.
    const quint32 now = state();
    if (now != SERVICE_RUNNING && now != SERVICE_PAUSED)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    const quint32 pending = paused ? SERVICE_PAUSE_PENDING : SERVICE_CONTINUE_PENDING;
    if (!moveState(now, pending))
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (paused)
        _service->pause();
    else
        _service->resume();
    // A stop taken meanwhile stays.
    moveState(pending, paused ? SERVICE_PAUSED : SERVICE_RUNNING);
    return ERROR_SUCCESS;
}

// In the dispatcher thread. Status and stop are answered at once; the
// service's own work waits for the main thread, as long as that is busy,
// unless the service is on its way out and takes no more.
void ServiceProcess::handleControl(quint32 control, const Done &done)
{
    switch (control) {
    case SERVICE_CONTROL_INTERROGATE:
        done(ERROR_SUCCESS);
        return;
    case SERVICE_CONTROL_STOP:
        done(acceptStop());
        return;
    default:
        if (state() == SERVICE_STOP_PENDING) {
            done(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
            return;
        }
        QMetaObject::invokeMethod(this, [this, control, done] { done(carryOut(control)); },
                                  Qt::QueuedConnection);
    }
}

// In the main thread.
quint32 ServiceProcess::carryOut(quint32 control)
{
    if (_stopped || state() == SERVICE_STOP_PENDING)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    switch (control) {
    case SERVICE_CONTROL_PAUSE:
        return setPaused(true);
    case SERVICE_CONTROL_CONTINUE:
        return setPaused(false);
    default:
        break;
    }
    if (control < 128 || control > 255)
        return ERROR_INVALID_SERVICE_CONTROL;
    _service->processCommand(int(control));
    return ERROR_SUCCESS;
}

quint32 ServiceProcess::state() const
{
    QMutexLocker lock(&_mutex);
    return _state;
}

void ServiceProcess::setState(quint32 state)
{
    QMutexLocker lock(&_mutex);
    _state = state;
    publish();
}

bool ServiceProcess::moveState(quint32 from, quint32 to)
{
    QMutexLocker lock(&_mutex);
    if (_state != from)
        return false;
    _state = to;
    publish();
    return true;
}

// Under the lock, so that reports never overtake each other.
void ServiceProcess::publish()
{
    _status.report(stateRecord());
}

ServiceState ServiceProcess::currentState() const
{
    QMutexLocker lock(&_mutex);
    return stateRecord();
}

ServiceState ServiceProcess::stateRecord() const
{
    ServiceState state;
    state.currentState = _state;
    state.processId = quint32(QCoreApplication::applicationPid());
    if (_state == SERVICE_RUNNING || _state == SERVICE_PAUSED) {
        state.controlsAccepted = SERVICE_ACCEPT_STOP;
        if (canBeSuspended())
            state.controlsAccepted |= SERVICE_ACCEPT_PAUSE_CONTINUE;
    }
    if (_state == SERVICE_STOP_PENDING) {
        state.waitHint = _checkPoint ? ServiceManager::BusyStopWaitHintMs : ServiceManager::StopWaitHintMs;
        state.checkPoint = _checkPoint;
    }
    return state;
}
