/*
 * Derives every place the manager uses from one environment variable: when it is set and not
 * empty, the records file, the runtime folder and the accounts' temporary folders lie under it,
 * else at fixed host paths. Service and account folder paths are a name joined onto those, so
 * isValidName must pass first for the path to stay one level below. makeFolders and
 * makeAccountFolder create folders with exact modes, the second also handing the folder to an
 * account.
 */
#include "platform/servicemanager/servicepaths.h"

#include "platform/posix/scopedumask.h"
#include "platform/posix/uniquefd.h"
#include "platform/servicemanager/servicecodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char RootVariable[] = "TELLVANE_SERVICE_ROOT";
const mode_t AccountFolderMode = 0700;

} // namespace

namespace ServicePaths {

QString rootVariable()
{
    return QString::fromLatin1(RootVariable);
}

QString root()
{
    return QString::fromLocal8Bit(qgetenv(RootVariable));
}

QString recordsFile()
{
    const QString folder = root();
    // An empty root, whether the variable is unset or set to nothing, selects the host path; with
    // root /x the file is /x/services.conf.
    return folder.isEmpty() ? QStringLiteral("/etc/xdg/tellvane-servicemanager/services.conf")
                            : folder + QStringLiteral("/services.conf");
}

QString runtimeFolder()
{
    const QString folder = root();
    return folder.isEmpty() ? QStringLiteral("/run/tellvane-services") : folder + QStringLiteral("/run");
}

QString serviceFolder(const QString &name)
{
    return runtimeFolder() + QLatin1Char('/') + name;
}

QString accountTempFolder(const QString &account)
{
    const QString folder = root();
    const QString base = folder.isEmpty() ? QStringLiteral("/var/lib/tellvane-services/tmp")
                                          : folder + QStringLiteral("/tmp");
    return base + QLatin1Char('/') + account;
}

bool isValidName(const QString &name)
{
    // The length is counted in UTF-16 units: 256 pass, 257 fail. "." and ".." would name the
    // runtime folder itself or its parent.
    if (name.isEmpty() || name.size() > 256 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The folder is made first and its parents only when it has none, so that
// a failure is the system's own reason for the folder (a file in the place
// of a parent: "Not a directory").
ServiceError makeFolders(const QString &path, mode_t mode)
{
    // Relative paths are resolved against the current folder and cleaned, so "a/../b" becomes
    // <cwd>/b and the parent taken below is a real ancestor.
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    if (QFileInfo(clean).isDir())
        return ServiceError();
    const QByteArray name = QFile::encodeName(clean);
    const QString parent = QFileInfo(clean).path();
    const auto make = [&name, mode] {
        ScopedUmask mask(0);
        return ::mkdir(name.constData(), mode);
    };
    int created = make();
    // parent != clean ends the recursion at "/", whose parent is itself. For /a/b with /a missing:
    // mkdir /a/b fails with ENOENT, /a is made, then /a/b is tried again.
    if (created != 0 && errno == ENOENT && parent != clean) {
        if (const ServiceError error = makeFolders(parent, mode))
            return error;
        created = make();
    }
    if (created != 0) {
        const int reason = errno;
        // Another process may have made the folder between the check above and mkdir; a folder now
        // in place counts as success.
        if (reason == EEXIST && QFileInfo(clean).isDir())
            return ServiceError();
        return ServiceError::system(ERROR_ACCESS_DENIED, "making", clean, reason);
    }
    // The mode is set again through a handle opened without following links: if a link replaced
    // the new folder, the open fails instead of changing the link's target.
    const UniqueFd folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return ServiceError::system(ERROR_ACCESS_DENIED, "opening", clean);
    if (::fchmod(folder.get(), mode) != 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, "setting the mode of", clean);
    return ServiceError();
}

ServiceError makeAccountFolder(const QString &path, uint uid, uint gid)
{
    const QByteArray name = QFile::encodeName(path);
    // An existing entry is accepted here; the open below refuses it unless it is a real folder.
    if (::mkdir(name.constData(), AccountFolderMode) != 0 && errno != EEXIST)
        return ServiceError::system(ERROR_ACCESS_DENIED, "making", path);
    const UniqueFd folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return ServiceError::system(ERROR_ACCESS_DENIED, "opening", path);
    if (::fchown(folder.get(), uid, gid) != 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, "setting the owner of", path);
    if (::fchmod(folder.get(), AccountFolderMode) != 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, "setting the mode of", path);
    return ServiceError();
}

} // namespace ServicePaths
