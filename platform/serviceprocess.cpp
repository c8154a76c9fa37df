#include "serviceprocess.h"

#include "qtservice.h"
#include "servicecontrolmanager.h"
#include "terminationnotifier.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

ServiceProcess::ServiceProcess(QtServiceBase *service)
    : _service(service)
    , _control(this)
    , _state(SERVICE_STOPPED)
{
}

int ServiceProcess::runManaged()
{
    // Leave the session of whoever asked the manager for the start, so that
    // closing that terminal does not reach the service.
    ::setsid();
    QString error;
    if (!_control.listen(_service->serviceName(), &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(_service->serviceName()), qPrintable(error));
        return 1;
    }
    const int code = run();
    _control.close();
    return code;
}

int ServiceProcess::runProgram()
{
    return run();
}

int ServiceProcess::run()
{
    TerminationNotifier termination;
    connect(&termination, &TerminationNotifier::terminationRequested, this, &ServiceProcess::requestStop);
    _state = SERVICE_START_PENDING;
    _service->start();
    // A stop that came while start() ran its own event loop has stopped the
    // service already; its request to end the event loop came before there
    // was one to end.
    if (_state == SERVICE_STOP_PENDING || _state == SERVICE_STOPPED)
        return 0;
    _state = SERVICE_RUNNING;
    return _service->executeApplication();
}

bool ServiceProcess::canBeSuspended() const
{
    return _service->serviceFlags().testFlag(QtServiceBase::CanBeSuspended);
}

void ServiceProcess::requestStop()
{
    if (_state == SERVICE_STOP_PENDING || _state == SERVICE_STOPPED)
        return;
    _state = SERVICE_STOP_PENDING;
    finishStop();
}

// The stop itself runs after the reply has gone out, as the Windows manager
// returns from a stop control before the service has finished stopping.
void ServiceProcess::finishStop()
{
    _service->stop();
    _control.close();
    _state = SERVICE_STOPPED;
    QCoreApplication::quit();
}

quint32 ServiceProcess::setPaused(bool paused)
{
    if (!canBeSuspended())
        return ERROR_INVALID_SERVICE_CONTROL;
    // Only a service that has finished starting accepts pause and continue.
    if (_state != SERVICE_RUNNING && _state != SERVICE_PAUSED)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (paused) {
        _state = SERVICE_PAUSE_PENDING;
        _service->pause();
        _state = SERVICE_PAUSED;
    } else {
        _state = SERVICE_CONTINUE_PENDING;
        _service->resume();
        _state = SERVICE_RUNNING;
    }
    return ERROR_SUCCESS;
}

quint32 ServiceProcess::handleControl(quint32 control)
{
    if (control == SERVICE_CONTROL_INTERROGATE)
        return ERROR_SUCCESS;
    if (_state == SERVICE_STOP_PENDING || _state == SERVICE_STOPPED)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    switch (control) {
    case SERVICE_CONTROL_STOP:
        _state = SERVICE_STOP_PENDING;
        QTimer::singleShot(0, this, &ServiceProcess::finishStop);
        return ERROR_SUCCESS;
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

ServiceState ServiceProcess::currentState() const
{
    ServiceState state;
    state.currentState = _state;
    state.processId = quint32(QCoreApplication::applicationPid());
    if (_state == SERVICE_RUNNING || _state == SERVICE_PAUSED) {
        state.controlsAccepted = SERVICE_ACCEPT_STOP;
        if (canBeSuspended())
            state.controlsAccepted |= SERVICE_ACCEPT_PAUSE_CONTINUE;
    }
    if (_state == SERVICE_STOP_PENDING)
        state.waitHint = ServiceManager::StopWaitHintMs;
    return state;
}
