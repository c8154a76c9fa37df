/*
 * Wraps ServiceManager calls for one named service, turning each returned Windows-style error code
 * into a bool through result(), which keeps the last nonzero code in _lastError. Stop is a stop
 * control followed by polling the status until it reports stopped; uninstall chains an installed
 * check, a stop when running, then deletion.
 */
#include "qtservicecontroller.h"

#include "servicecontrolmanager.h"
#include "servicemanager.h"

#include <QElapsedTimer>
#include <QThread>

QtServiceController::QtServiceController(const QString &name)
    : _name(name)
{
}

bool QtServiceController::result(quint32 error)
{
    // A success leaves _lastError alone, so it keeps the code of the last failure even after later
    // calls succeed.
    if (error != ERROR_SUCCESS)
        _lastError = error;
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
    if (ServiceManager::queryStatus(_name, &state) != ERROR_SUCCESS)
        return false;
    // Any state other than stopped, start or stop pending included, counts as running; a failed
    // query counts as not running.
    return state.currentState != SERVICE_STOPPED;
}

QString QtServiceController::serviceFilePath() const
{
    ServiceRecord record;
    // The lookup's error is ignored: for a service that is not found, the program of the unfilled
    // record is returned.
    ServiceManager::findService(_name, &record);
    return record.program;
}

bool QtServiceController::install(const QString &program, const QString &description,
                                  StartupType startupType, const QString &account)
{
    ServiceRecord record;
    record.name = _name;
    record.program = program;
    record.description = description;
    record.startType = startupType == AutoStartup ? SERVICE_AUTO_START : SERVICE_DEMAND_START;
    record.account = account;
    return result(ServiceManager::createService(record));
}

bool QtServiceController::uninstall()
{
    if (!isInstalled())
        return result(ERROR_SERVICE_DOES_NOT_EXIST);
    if (isRunning() && !stop())
        return false;
    return result(ServiceManager::deleteService(_name));
}

bool QtServiceController::start(const QStringList &arguments)
{
    ServiceRecord record;
    if (!result(ServiceManager::findService(_name, &record)))
        return false;
    return result(ServiceManager::startService(record, arguments));
}

bool QtServiceController::control(quint32 code)
{
    ServiceRecord record;
    // The lookup only turns a missing service into a failure before the control is sent; the
    // record is not used afterwards.
    if (!result(ServiceManager::findService(_name, &record)))
        return false;
    ServiceState state;
    return result(ServiceManager::control(_name, code, &state));
}

bool QtServiceController::waitUntilStopped()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ServiceManager::RequestTimeoutMs) {
        ServiceState state;
        if (!result(ServiceManager::queryStatus(_name, &state)))
            return false;
        if (state.currentState == SERVICE_STOPPED)
            return true;
        // Sleeps for the service's wait hint clamped to 10..1000 ms, e.g. a hint of 0 waits 10 ms
        // and a hint of 5000 waits 1000 ms.
        QThread::msleep(qMax<quint32>(10, qMin<quint32>(state.waitHint, 1000)));
    }
    return result(ERROR_SERVICE_REQUEST_TIMEOUT);
}

bool QtServiceController::stop()
{
    return control(SERVICE_CONTROL_STOP) && waitUntilStopped();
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
    if (code < 0)
        return result(ERROR_INVALID_PARAMETER);
    return control(quint32(code));
}
