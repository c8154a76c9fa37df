#include "platform/servicemanager/servicemanager.h"

#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicecontrolclient.h"
#include "platform/servicemanager/servicepaths.h"
#include "platform/servicemanager/servicerecord.h"
#include "platform/servicemanager/servicerecords.h"
#include "platform/servicemanager/servicerunfolder.h"
#include "platform/servicemanager/servicestart.h"
#include "platform/servicemanager/servicestate.h"

#include <pwd.h>

namespace {

// The state of the service of the folder: ERROR_SERVICE_NOT_ACTIVE when it
// does not run, another code when that cannot be told. A live process that
// has not reported yet is starting. The process id is the one the starter
// recorded, whatever the service wrote.
ServiceError readState(const QString &name, ServiceRunFolder *folder, ServiceState *state,
                       ServiceRunFolder::Process *process)
{
    *state = ServiceState();
    state->currentState = SERVICE_STOPPED;
    if (!ServicePaths::isValidName(name))
        return ERROR_INVALID_NAME;
    if (const ServiceError error = folder->open())
        return error;
    if (!folder->runningProcess(process))
        return ERROR_SERVICE_NOT_ACTIVE;
    if (!folder->reportedState(state)) {
        *state = ServiceState();
        state->currentState = SERVICE_START_PENDING;
    }
    state->processId = quint32(process->pid);
    return ServiceError();
}

} // namespace

namespace ServiceManager {

bool canWriteRecords()
{
    return !ServiceRecords::checkWritable();
}

// A service installed afresh starts from nothing: whatever an earlier
// service of the name, under whatever account, left in its folder is gone.
// The folder goes with the lock once the record is written: of installs at
// once, one writes the record and the others find it.
ServiceError createService(const ServiceRecord &record)
{
    if (!ServicePaths::isValidName(record.name))
        return ERROR_INVALID_NAME;
    if (!record.account.isEmpty() && !::getpwnam(record.account.toLocal8Bit().constData()))
        return ERROR_INVALID_SERVICE_ACCOUNT;
    ServiceRunFolder folder(record.name);
    if (const ServiceError error = folder.checkControlPath())
        return error;
    if (const ServiceError error = ServiceRecords::checkWritable())
        return error;
    if (const ServiceError error = folder.lock(LockTimeoutMs, false))
        return error;
    if (const ServiceError error = ServiceRecords::add(record))
        return error;
    folder.remove();
    return ServiceError();
}

// The kit's uninstall stops the service first. A service that runs keeps
// its record. The folder goes with the lock once the record is gone.
ServiceError deleteService(const QString &name)
{
    if (!ServicePaths::isValidName(name))
        return ERROR_INVALID_NAME;
    if (!ServiceRecords::names().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (const ServiceError error = ServiceRecords::checkWritable())
        return error;
    ServiceRunFolder folder(name);
    if (const ServiceError error = folder.lock(LockTimeoutMs, false))
        return error;
    if (!ServiceRecords::names().contains(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (folder.runningProcess())
        return ERROR_SERVICE_ALREADY_RUNNING;
    if (const ServiceError error = ServiceRecords::remove(name))
        return error;
    folder.remove();
    return ServiceError();
}

ServiceError findService(const QString &name, ServiceRecord *record)
{
    if (!ServicePaths::isValidName(name))
        return ERROR_INVALID_NAME;
    if (!ServiceRecords::read(name, record))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    return ServiceError();
}

QStringList serviceNames()
{
    return ServiceRecords::names();
}

ServiceError queryStatus(const QString &name, ServiceState *state)
{
    ServiceRunFolder folder(name);
    ServiceRunFolder::Process process;
    const ServiceError error = readState(name, &folder, state, &process);
    return error == ERROR_SERVICE_NOT_ACTIVE ? ServiceError() : error;
}

ServiceError control(const QString &name, quint32 control, ServiceState *state)
{
    const bool known = control >= SERVICE_CONTROL_STOP && control <= SERVICE_CONTROL_INTERROGATE;
    const bool custom = control >= 128 && control <= 255;
    if (!known && !custom)
        return ERROR_INVALID_PARAMETER;
    ServiceRunFolder folder(name);
    ServiceRunFolder::Process process;
    if (const ServiceError error = readState(name, &folder, state, &process))
        return error;
    QByteArray socketPath;
    if (!folder.controlSocket(&socketPath))
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    ServiceControlClient client(socketPath, process);
    const ServiceError error = client.exchange(control, state);
    state->processId = quint32(process.pid);
    return error;
}

// One start at a time, from the check that the service does not run to its
// report: of starts at once, one launches the service and the others find
// it running. The record is read again under the lock: the service may
// have been removed, or installed afresh, meanwhile.
ServiceError startService(const ServiceRecord &record, const QStringList &arguments)
{
    if (!ServicePaths::isValidName(record.name))
        return ERROR_INVALID_NAME;
    ServiceRunFolder folder(record.name);
    if (const ServiceError error = folder.lock(LockTimeoutMs, true))
        return error;
    if (folder.runningProcess())
        return ERROR_SERVICE_ALREADY_RUNNING;
    ServiceRecord installed;
    if (const ServiceError error = findService(record.name, &installed))
        return error;
    return ServiceStart::start(folder, installed, arguments);
}

QString takeStartedAs()
{
    const QString name = QString::fromLocal8Bit(qgetenv(ServiceStart::StartedAsVariable));
    qunsetenv(ServiceStart::StartedAsVariable);
    return name;
}

} // namespace ServiceManager
