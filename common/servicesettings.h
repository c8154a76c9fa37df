#ifndef SERVICESETTINGS_H
#define SERVICESETTINGS_H

#include <QString>

class QObject;
class QSettings;

// The settings key shared by the service, its drivers and the panel.
// On Linux: Zarnex_Ltd/Tellvane.conf in the first folder of XDG_CONFIG_DIRS.
QSettings *openServiceSettings(QObject *parent = nullptr);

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
