#include "servicesettings.h"

#include <QSettings>

QSettings *openServiceSettings(QObject *parent)
{
    return new QSettings(QSettings::NativeFormat, QSettings::SystemScope,
                         QStringLiteral("Zarnex_Ltd"), QStringLiteral("Tellvane"), parent);
}

QString serviceSettingsKeyName()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarnex_Ltd\\Tellvane");
}
