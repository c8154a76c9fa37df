#ifndef BOOTUNIT_H
#define BOOTUNIT_H

#include <QString>

// The service manager's boot entry: the systemd unit
// tellvane-servicemanager.service, which runs "tellvane-servicemanager boot"
// once the network is up and "tellvane-servicemanager shutdown" when the
// host stops. The kit's -i installs and enables it on a host whose init is
// systemd; -u of the last installed service disables and removes it.
//
// A private manager (platform/servicemanager/servicepaths.h) has a private
// boot entry: its folder systemd/ stands for the file system's root
// (run/systemd/system tells that systemd is the init, the unit goes to
// etc/systemd/system), and systemctl works on it offline (--root), never
// on the host's own systemd.
namespace BootUnit {

// The kit's -i installs a service whole or not at all. It asks first
// whether the automatic services can start at boot: false, with the
// reason, when the manager's program is missing. Once the record is
// written, enable() sets the boot entry up: true with the line that tells
// what was done, or false with the reason, the unit then left as it was.
bool canStartAtBoot(QString *reason);
bool enable(QString *done, QString *reason);
// Run after the kit's -u has done its part: prints what was done with the
// boot entry and returns the kit's exit code.
int afterUninstall();

// The unit's file, and the unit -i writes there.
QString unitFile();
QString unitText();

} // namespace BootUnit

#endif // BOOTUNIT_H
