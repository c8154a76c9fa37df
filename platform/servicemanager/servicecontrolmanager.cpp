/*
 * Gives Windows-shaped calls over ServiceManager. A manager handle from OpenSCManager opens
 * service handles, which keep the service name and the rights asked for. The query, control and
 * start calls check the handle and the right they need, then pass the name to ServiceManager.
 * Handles are heap records listed in one set under a mutex, so a handle never opened or already
 * closed is refused. Failures store their code per thread for GetLastError.
 */
#include "platform/servicemanager/servicecontrolmanager.h"

#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicerecord.h"
#include "platform/servicemanager/servicestate.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

// access keeps the rights asked for at open, which each later call tests bit by bit; serviceName
// is empty for a manager handle.
struct ServiceControlHandle
{
    bool isManager = false;
    quint32 access = 0;
    QString serviceName;
};

namespace {

// Per thread, so one thread's failure never overwrites the code another thread is about to read.
thread_local quint32 lastError = ERROR_SUCCESS;

// Handles are checked against the open ones, so a closed or made-up handle
// fails with ERROR_INVALID_HANDLE instead of being used.
QMutex handlesMutex;
QSet<SC_HANDLE> openHandles;

SC_HANDLE fail(quint32 error)
{
    lastError = error;
    return nullptr;
}

bool failed(quint32 error)
{
    lastError = error;
    return false;
}

// For ServiceManager results: 0 leaves the last error as it was, and any other code is recorded as
// the failure.
bool succeeded(quint32 error)
{
    if (error == ERROR_SUCCESS)
        return true;
    return failed(error);
}

SC_HANDLE newHandle(bool isManager, quint32 access, const QString &serviceName)
{
    SC_HANDLE handle = new ServiceControlHandle;
    handle->isManager = isManager;
    handle->access = access;
    handle->serviceName = serviceName;
    QMutexLocker lock(&handlesMutex);
    openHandles.insert(handle);
    return handle;
}

bool isOpen(SC_HANDLE handle, bool isManager)
{
    QMutexLocker lock(&handlesMutex);
    // A handle of the wrong kind counts as not open, so each call sees only the kind of handle it
    // was written for.
    return handle && openHandles.contains(handle) && handle->isManager == isManager;
}

// The right a control needs on the service handle.
quint32 accessForControl(quint32 control)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE:
        return SERVICE_INTERROGATE;
    default:
        // Every code not listed above, whatever its value, needs the user-defined right.
        return SERVICE_USER_DEFINED_CONTROL;
    }
}

void fillStatus(const ServiceState &state, SERVICE_STATUS *status)
{
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status->dwCurrentState = state.currentState;
    status->dwControlsAccepted = state.controlsAccepted;
    status->dwWin32ExitCode = 0;
    status->dwServiceSpecificExitCode = 0;
    status->dwCheckPoint = state.checkPoint;
    status->dwWaitHint = state.waitHint;
}

} // namespace

SC_HANDLE OpenSCManager(const QString &machineName, const QString &databaseName,
                        quint32 desiredAccess)
{
    if (!machineName.isEmpty())
        return fail(ERROR_INVALID_PARAMETER);
    if (!databaseName.isEmpty() && databaseName != QLatin1String("ServicesActive"))
        return fail(ERROR_INVALID_PARAMETER);
    // Rights are judged here, at open; later calls only test the bits the handle keeps.
    if ((desiredAccess & SC_MANAGER_CREATE_SERVICE) && !ServiceManager::canWriteRecords())
        return fail(ERROR_ACCESS_DENIED);
    return newHandle(true, desiredAccess, QString());
}

SC_HANDLE OpenService(SC_HANDLE manager, const QString &serviceName, quint32 desiredAccess)
{
    if (!isOpen(manager, true))
        return fail(ERROR_INVALID_HANDLE);
    ServiceRecord record;
    // The lookup only shows that the service exists, or why the name fails; the handle keeps just
    // the name, which later calls look up again.
    if (const quint32 error = ServiceManager::findService(serviceName, &record))
        return fail(error);
    const quint32 changing = SERVICE_CHANGE_CONFIG | SERVICE_DELETE;
    if ((desiredAccess & changing) && !ServiceManager::canWriteRecords())
        return fail(ERROR_ACCESS_DENIED);
    return newHandle(false, desiredAccess, serviceName);
}

bool QueryServiceStatusEx(SC_HANDLE service, int infoLevel, SERVICE_STATUS_PROCESS *buffer,
                          quint32 bufSize, quint32 *bytesNeeded)
{
    if (!isOpen(service, false))
        return failed(ERROR_INVALID_HANDLE);
    if (infoLevel != SC_STATUS_PROCESS_INFO)
        return failed(ERROR_INVALID_LEVEL);
    if (!(service->access & SERVICE_QUERY_STATUS))
        return failed(ERROR_ACCESS_DENIED);
    // The size is given before the buffer is checked, so a caller that passes no buffer still
    // learns it, along with ERROR_INSUFFICIENT_BUFFER.
    if (bytesNeeded)
        *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (!buffer || bufSize < sizeof(SERVICE_STATUS_PROCESS))
        return failed(ERROR_INSUFFICIENT_BUFFER);
    ServiceState state;
    if (const quint32 error = ServiceManager::queryStatus(service->serviceName, &state))
        return failed(error);
    fillStatus(state, buffer);
    buffer->dwProcessId = state.processId;
    buffer->dwServiceFlags = 0;
    return true;
}

bool ControlService(SC_HANDLE service, quint32 control, SERVICE_STATUS *status)
{
    if (!isOpen(service, false))
        return failed(ERROR_INVALID_HANDLE);
    if (!status)
        return failed(ERROR_INVALID_PARAMETER);
    if (!(service->access & accessForControl(control)))
        return failed(ERROR_ACCESS_DENIED);
    ServiceState state;
    // The status is filled even when the control fails, from the state control left, and only then
    // is the error recorded.
    const quint32 error = ServiceManager::control(service->serviceName, control, &state);
    fillStatus(state, status);
    return succeeded(error);
}

bool StartService(SC_HANDLE service, const QStringList &arguments)
{
    if (!isOpen(service, false))
        return failed(ERROR_INVALID_HANDLE);
    if (!(service->access & SERVICE_START))
        return failed(ERROR_ACCESS_DENIED);
    ServiceRecord record;
    if (const quint32 error = ServiceManager::findService(service->serviceName, &record))
        return failed(error);
    return succeeded(ServiceManager::startService(record, arguments));
}

bool CloseServiceHandle(SC_HANDLE handle)
{
    {
        QMutexLocker lock(&handlesMutex);
        // Removing under the mutex settles who deletes: of two closes of one handle only one finds
        // it in the set, and the other fails with ERROR_INVALID_HANDLE.
        if (!handle || !openHandles.remove(handle))
            return failed(ERROR_INVALID_HANDLE);
    }
    delete handle;
    return true;
}

quint32 GetLastError()
{
    return lastError;
}
