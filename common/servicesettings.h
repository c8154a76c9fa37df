#ifndef SERVICESETTINGS_H
#define SERVICESETTINGS_H

#include <QSettings>
#include <QString>

// The settings key shared by the service, its drivers and the panel.
// On Linux: Zarnex_Ltd/Tellvane.conf in the first folder of XDG_CONFIG_DIRS.
QSettings *openServiceSettings(QObject *parent = nullptr);

// The key as the log lines name it.
QString serviceSettingsKeyName();

#endif // SERVICESETTINGS_H
