#ifndef SERVICERECORDS_H
#define SERVICERECORDS_H

#include "platform/servicemanager/serviceerror.h"

#include <QString>
#include <QStringList>

struct ServiceRecord;

// The records of the installed services, one group a service in the
// records file (servicepaths.h). Each call reads the file afresh: another
// process may have changed it. The boot entry runs as root the program a
// record names, so the file is written by its owner alone, 0644 whatever
// the writer's umask. Whoever adds or removes a record holds the service's
// start lock (servicerunfolder.h), so no start comes between the look at
// the records and their change.
namespace ServiceRecords {

QStringList names();
// False when no service of the name is installed.
bool read(const QString &name, ServiceRecord *record);
// The records file, or the nearest folder above it that exists, must be
// writable for this account.
ServiceError checkWritable();
// ERROR_SERVICE_EXISTS when a service of the name is installed.
ServiceError add(const ServiceRecord &record);
// ERROR_SERVICE_DOES_NOT_EXIST when none of the name is.
ServiceError remove(const QString &name);

} // namespace ServiceRecords

#endif // SERVICERECORDS_H
