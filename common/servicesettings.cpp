#include "servicesettings.h"

#include <QFile>
#include <QSettings>

#include <sys/stat.h>

namespace {

// The variable that moves every system place of the service manager, read
// here too so that the settings move with them (and this library needs
// nothing of the manager's).
const char RootVariable[] = "TELLVANE_SERVICE_ROOT";
const char SettingsPath[] = "/etc/xdg/Zarnex_Ltd/Tellvane.conf";
// Folders 0755, files 0644.
const mode_t SettingsUmask = 022;

// The process's umask for the guard's lifetime: QSettings makes the folder
// and the file with modes of its own choosing, filtered by the umask.
class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask)
        : _previous(::umask(mask))
    {
    }
    ~UmaskGuard() { ::umask(_previous); }
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
    mode_t _previous;
};

QString settingsFile()
{
    return QFile::decodeName(qgetenv(RootVariable)) + QLatin1String(SettingsPath);
}

} // namespace

// Qt's native format is the INI file on Linux.
QSettings *openServiceSettings(QObject *parent)
{
    return new QSettings(settingsFile(), QSettings::NativeFormat, parent);
}

void saveServiceSettings(QSettings *settings)
{
    const UmaskGuard mask(SettingsUmask);
    settings->sync();
}

bool serviceSettingsWritable(QSettings *settings)
{
    const UmaskGuard mask(SettingsUmask);
    return settings->isWritable();
}

QString serviceSettingsKeyName()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarnex_Ltd\\Tellvane");
}
