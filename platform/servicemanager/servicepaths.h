#ifndef SERVICEPATHS_H
#define SERVICEPATHS_H

#include "platform/servicemanager/serviceerror.h"

#include <QString>

#include <sys/types.h>

// Where the manager keeps what it keeps. The host has one manager, so its
// places are fixed: the records in /etc/xdg/tellvane-servicemanager/
// services.conf, a folder for each service in /run/tellvane-services/
// (servicerunfolder.h) and the temporary folders of the accounts services
// run as in /var/lib/tellvane-services/tmp/, which outlive a reboot as
// their logs should. TELLVANE_SERVICE_ROOT names the folder of a private
// manager, for tests: with it set, every one of these places lies in that
// folder instead (services.conf, run/, tmp/), and so do the service's
// settings (etc/xdg/, common/settings/servicesettings.h) and the root the
// boot entry's systemd works on (systemd/, platform/servicekit/bootunit.h).
// Nothing else moves them, whatever a desktop session sets.
namespace ServicePaths {

// The variable's name, for a program that hands it on.
QString rootVariable();
// The folder the variable names; empty for the host's own manager.
QString root();

QString recordsFile();
QString runtimeFolder();
QString serviceFolder(const QString &name);
QString accountTempFolder(const QString &account);

// A name that names one folder of the runtime folder and no other place.
bool isValidName(const QString &name);

// Makes every missing folder of the path with the mode, whatever the
// umask; folders that exist are left as they are.
ServiceError makeFolders(const QString &path, mode_t mode);
// Makes the folder when it is missing and gives it to the account alone
// (mode 0700), through a handle of its own: a link in its place is
// refused (ERROR_ACCESS_DENIED), never followed.
ServiceError makeAccountFolder(const QString &path, uint uid, uint gid);

} // namespace ServicePaths

#endif // SERVICEPATHS_H
