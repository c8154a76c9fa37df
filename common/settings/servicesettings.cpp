#include "common/settings/servicesettings.h"

#include "platform/posix/scopedumask.h"
#include "platform/posix/uniquefd.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The variable that moves every system place (see
// platform/servicemanager/servicepaths.h), read here too so that the
// settings move with them and this library needs nothing of the manager's.
const char RootVariable[] = "TELLVANE_SERVICE_ROOT";
const char SettingsPath[] = "/etc/xdg/Zarnex_Ltd/Tellvane.conf";
// Folders 0755, files 0644.
const mode_t SettingsUmask = 022;
const mode_t FolderMode = 0755;
const mode_t FileMode = 0644;

QString settingsFile()
{
    return QFile::decodeName(qgetenv(RootVariable)) + QLatin1String(SettingsPath);
}

// The mode of a folder or file of the writer's own, through a handle that
// follows no link: one an earlier writer left narrower (made under umask
// 077) would keep the service's account from its address and port.
void setOwnMode(const QString &path, mode_t mode)
{
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return;
    struct stat entry;
    if (::fstat(fd.get(), &entry) == 0 && entry.st_uid == ::geteuid()
        && (S_ISDIR(entry.st_mode) || S_ISREG(entry.st_mode)) && (entry.st_mode & 07777) != mode)
        ::fchmod(fd.get(), mode);
}

} // namespace

// Qt's native format is the INI file on Linux.
std::unique_ptr<QSettings> openServiceSettings()
{
    return std::make_unique<QSettings>(settingsFile(), QSettings::NativeFormat);
}

void saveServiceSettings(QSettings *settings)
{
    {
        const ScopedUmask mask(SettingsUmask);
        settings->sync();
    }
    if (settings->status() != QSettings::NoError)
        return;
    setOwnMode(QFileInfo(settings->fileName()).path(), FolderMode);
    setOwnMode(settings->fileName(), FileMode);
}

bool serviceSettingsWritable(QSettings *settings)
{
    const ScopedUmask mask(SettingsUmask);
    return settings->isWritable();
}

QString serviceSettingsKeyName()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarnex_Ltd\\Tellvane");
}
