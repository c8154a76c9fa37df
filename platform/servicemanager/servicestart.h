#ifndef SERVICESTART_H
#define SERVICESTART_H

#include "platform/servicemanager/serviceerror.h"

#include <QStringList>

class ServiceRunFolder;
struct ServiceRecord;

// A service started the way a system service manager starts one, the same
// whoever asks (a shell, the panel, the boot entry): as the account of its
// record, with an environment the manager makes and nothing of its
// starter's (servicelauncher.h sets up the rest of the process).
namespace ServiceStart {

// Names, in the started program's environment, the service it was started
// as: the role the kit runs it in.
const char StartedAsVariable[] = "TELLVANE_SERVICE_STARTED_AS";

// Under the folder's start lock, with the service not running: launches
// the record's program with the arguments and returns once the service has
// reported itself. A process that fails its start, or has not reported
// when the manager's request time-out is up, is ended with its record.
ServiceError start(ServiceRunFolder &folder, const ServiceRecord &record, const QStringList &arguments);

} // namespace ServiceStart

#endif // SERVICESTART_H
