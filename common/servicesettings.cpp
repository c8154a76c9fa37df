#include "servicesettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The variable that moves every system place of the service manager, read
// here too so that the settings move with them (and this library needs
// nothing of the manager's).
const char RootVariable[] = "TELLVANE_SERVICE_ROOT";
const char SettingsPath[] = "/etc/xdg/Zarnex_Ltd/Tellvane.conf";
// Folders 0755, files 0644.
const mode_t SettingsUmask = 022;
const mode_t FolderMode = 0755;
const mode_t FileMode = 0644;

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

// The mode of a folder or file of the writer's own, through a handle that
// follows no link: one an earlier writer left narrower (made under umask
// 077) would keep the service's account from its address and port.
void setOwnMode(const QString &path, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat entry;
    if (::fstat(fd, &entry) == 0 && entry.st_uid == ::geteuid() && (S_ISDIR(entry.st_mode) || S_ISREG(entry.st_mode))
        && (entry.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
    ::close(fd);
}

} // namespace

// Qt's native format is the INI file on Linux.
QSettings *openServiceSettings(QObject *parent)
{
    return new QSettings(settingsFile(), QSettings::NativeFormat, parent);
}

void saveServiceSettings(QSettings *settings)
{
    {
        const UmaskGuard mask(SettingsUmask);
        settings->sync();
    }
    if (settings->status() != QSettings::NoError)
        return;
    setOwnMode(QFileInfo(settings->fileName()).path(), FolderMode);
    setOwnMode(settings->fileName(), FileMode);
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
