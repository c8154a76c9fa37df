#ifndef SERVICEMANAGER_H
#define SERVICEMANAGER_H

#include "platform/servicemanager/serviceerror.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct ServiceRecord;
struct ServiceState;

// The local service manager: installed services are records
// (servicerecords.h), each has a folder of the manager's caller that holds
// its process, its status and its control socket (servicerunfolder.h), and
// a start launches its program as a system service manager does
// (servicestart.h); servicepaths.h says where all of it lies. Any local
// user may read a service's state; only the caller of the manager that
// made a service's folder starts, controls or removes it.
//
// Every operation that can fail returns its failure: ERROR_SUCCESS (0)
// when it succeeded, else the Windows error code with the step it failed
// at and the system's reason (serviceerror.h). Only the kit's boundary
// turns it into something else: the Windows-shaped calls
// (servicecontrolmanager.h) into false and GetLastError(), the code alone;
// QtServiceController into false, lastError() and lastFailure(); the kit's
// programs into their user's line, cause included, and exit code.
namespace ServiceManager {

bool canWriteRecords();

// ERROR_INVALID_NAME, before anything is written, when the service's
// control socket would have a path too long for a socket.
ServiceError createService(const ServiceRecord &record);
// ERROR_SERVICE_ALREADY_RUNNING for a service that runs: stop it first.
ServiceError deleteService(const QString &name);
ServiceError findService(const QString &name, ServiceRecord *record);
// The names of every installed service.
QStringList serviceNames();

// Answers from what the service last reported, at once, however busy
// the service is.
ServiceError queryStatus(const QString &name, ServiceState *state);
ServiceError control(const QString &name, quint32 control, ServiceState *state);
// Starts the service of the record's name as it is installed once no
// other start, install or removal of it is under way.
ServiceError startService(const ServiceRecord &record, const QStringList &arguments);

// In a program the manager started: the service name it was started as,
// taken out of the environment so that nothing the service launches
// inherits the role. Empty in any other process.
QString takeStartedAs();

// Milliseconds a client waits for a service to take a request.
constexpr int RequestTimeoutMs = 30000;
// Milliseconds one waits for another starting or removing a service.
constexpr int LockTimeoutMs = RequestTimeoutMs + 5000;
// Wait hint a service reports as it takes a stop.
constexpr int StopWaitHintMs = 500;
// While a taken stop waits for the work in hand, the service advances
// its checkpoint this often and reports this wait hint.
constexpr int StopCheckPointIntervalMs = 1000;
constexpr int BusyStopWaitHintMs = 3000;

// The descriptors a started service finds its status file and its
// control socket on.
constexpr int StatusDescriptor = 3;
constexpr int ControlDescriptor = 4;

} // namespace ServiceManager

#endif // SERVICEMANAGER_H
