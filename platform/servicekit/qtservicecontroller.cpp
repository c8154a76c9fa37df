/*
 * Each call goes to ServiceManager under the controller's name, and every error code it meets
 * passes through result(), which keeps failures for lastFailure() and lastError(). Calls that
 * change the service's state poll its status in waitWhile() until it leaves the pending state.
 */
#include "platform/servicekit/qtservicecontroller.h"

#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicerecord.h"
#include "platform/servicemanager/servicestate.h"

#include <QElapsedTimer>
#include <QThread>

QtServiceController::QtServiceController(const QString &name)
    : _name(name)
{
}

// Only failures are stored: a later success leaves the last failure in place, and the return value
// alone tells how this call went.
bool QtServiceController::result(const ServiceError &error)
{
    if (error != ERROR_SUCCESS)
        _lastFailure = error;
    return error == ERROR_SUCCESS;
}

bool QtServiceController::isInstalled() const
{
    ServiceRecord record;
    return ServiceManager::findService(_name, &record) == ERROR_SUCCESS;
}

bool QtServiceController::isRunning() const
{
    ServiceState state;
    // A status that cannot be read counts as not running; any state but stopped, pending ones
    // included, counts as running.
    if (ServiceManager::queryStatus(_name, &state) != ERROR_SUCCESS)
        return false;
    return state.currentState != SERVICE_STOPPED;
}

bool QtServiceController::install(const QString &program, const QString &description,
                                  StartupType startupType, const QString &account)
{
    ServiceRecord record;
    record.name = _name;
    record.program = program;
    record.description = description;
    // Any value but AutoStartup becomes a demand start.
    record.startType = startupType == AutoStartup ? SERVICE_AUTO_START : SERVICE_DEMAND_START;
    record.account = account;
    return result(ServiceManager::createService(record));
}

// A service still stopping once the wait is over keeps its record, and with
// it the means to stop and start it.
bool QtServiceController::uninstall()
{
    // Checked first so a missing service fails with ERROR_SERVICE_DOES_NOT_EXIST before any stop
    // is tried.
    if (!isInstalled())
        return result(ERROR_SERVICE_DOES_NOT_EXIST);
    if (isRunning() && !stop())
        return false;
    // Asked again because stop() can return true while the service is still stopping.
    if (isRunning())
        return result(ERROR_SERVICE_REQUEST_TIMEOUT);
    return result(ServiceManager::deleteService(_name));
}

bool QtServiceController::start(const QStringList &arguments)
{
    ServiceRecord record;
    if (!result(ServiceManager::findService(_name, &record)))
        return false;
    if (!result(ServiceManager::startService(record, arguments)))
        return false;
    const quint32 state = waitWhile(SERVICE_START_PENDING);
    if (state == SERVICE_STOPPED)
        return result(ERROR_PROCESS_ABORTED);
    // 0 means a status query failed during the wait, its failure already kept by result().
    return state != 0;
}

bool QtServiceController::control(quint32 code)
{
    ServiceRecord record;
    if (!result(ServiceManager::findService(_name, &record)))
        return false;
    ServiceState state;
    // The state the manager returns is not used; only the error counts.
    return result(ServiceManager::control(_name, code, &state));
}

// The state the service is in once it has left the pending one, or still
// is in when the manager's request time-out has passed; 0 when the status
// cannot be queried.
quint32 QtServiceController::waitWhile(quint32 pendingState)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        ServiceState state;
        if (!result(ServiceManager::queryStatus(_name, &state)))
            return 0;
        if (state.currentState != pendingState || timer.elapsed() >= ServiceManager::RequestTimeoutMs)
            return state.currentState;
        // Polls at a tenth of the service's wait hint, kept between 10 ms and 1 s: a hint of 3000
        // ms gives 300 ms, 0 gives 10 ms, 30000 gives 1000 ms.
        QThread::msleep(qBound<quint32>(10, state.waitHint / 10, 1000));
    }
}

// A stop under way already is waited for, not asked for again.
bool QtServiceController::stop()
{
    ServiceState state;
    // For a missing service this is false, so control() runs and its findService reports the
    // failure.
    const bool stopping = isInstalled() && ServiceManager::queryStatus(_name, &state) == ERROR_SUCCESS
        && state.currentState == SERVICE_STOP_PENDING;
    if (!stopping && !control(SERVICE_CONTROL_STOP))
        return false;
    return waitWhile(SERVICE_STOP_PENDING) != 0;
}

QString QtServiceController::stoppingMessage() const
{
    return QStringLiteral("The service %1 is stopping; it stops once it has finished the work in hand.").arg(_name);
}

bool QtServiceController::pause()
{
    return control(SERVICE_CONTROL_PAUSE);
}

bool QtServiceController::resume()
{
    return control(SERVICE_CONTROL_CONTINUE);
}

bool QtServiceController::sendCommand(int code)
{
    // Codes outside the range are refused before the manager is asked.
    if (code < 128 || code > 255)
        return result(ERROR_INVALID_PARAMETER);
    return control(quint32(code));
}
