#ifndef SERVICESETTINGS_H
#define SERVICESETTINGS_H

#include <QSettings>
#include <QString>

#include <memory>

// The settings key shared by the service, its drivers and the panel. On
// Linux it is one fixed file, /etc/xdg/Zarnex_Ltd/Tellvane.conf, which
// moves with the manager's places alone (TELLVANE_SERVICE_ROOT, see
// platform/servicemanager/servicepaths.h).
std::unique_ptr<QSettings> openServiceSettings();
// Writes what the settings hold to the file. The file is left 0644 and its
// folder 0755 whatever the writer's umask, and whatever mode an earlier
// writer of the same account left them with: the service may run as another
// account, which must read its address and port there. The settings'
// status tells whether the file was written.
void saveServiceSettings(QSettings *settings);
// Whether the file can be written. To find out, Qt makes the folders that
// are missing: made here with the modes a save gives them.
bool serviceSettingsWritable(QSettings *settings);

// The key as the log lines name it.
QString serviceSettingsKeyName();

// The values under the key: the address and the port the service listens on.
const char IpSetting[] = "ip";
const char TcpPortSetting[] = "tcpPort";

// The port the service listens on when the key holds none; the debug modes
// always listen on it.
const char DefaultTcpPort[] = "48999";

// The service's name with the service manager, under which the panel
// controls it.
const char TellvaneServiceName[] = "Tellvane";

#endif // SERVICESETTINGS_H
