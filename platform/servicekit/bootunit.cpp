#include "platform/servicekit/bootunit.h"

#include "platform/posix/scopedumask.h"
#include "platform/servicekit/printline.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

// The unit's template is a resource of this static library. The macro
// declares the resource's function where it stands, so it stands outside
// every namespace.
static void initUnitResource()
{
    Q_INIT_RESOURCE(bootunit);
}

namespace {

const char UnitName[] = "tellvane-servicemanager.service";
const int SystemctlTimeoutMs = 60000;
const QFileDevice::Permissions UnitPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// The manager's program from the build tree's top.
const char ManagerInBuildTree[] = TELLVANE_SERVICEMANAGER_BUILD_PATH;

// A value the way a unit file reads it: in double quotes, with what
// systemd would otherwise expand escaped ('$' only expands in commands).
QString unitQuoted(QString text, bool command)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('%'), QLatin1String("%%"));
    if (command)
        text.replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString managerName()
{
    return QFileInfo(QString::fromUtf8(ManagerInBuildTree)).fileName();
}

QString unitName()
{
    return QString::fromLatin1(UnitName);
}

// Where the running program stands, not where it was built: installed, the
// manager's program is beside it; in the build tree, where the tree puts it,
// whose top is one folder above a program of the tree (build/service) or
// two (build/tests/fixtures). Empty when it is in neither place.
QString managerProgram()
{
    const QString inBuildTree = QString::fromUtf8(ManagerInBuildTree);
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString places[] = {
        managerName(),
        QStringLiteral("../") + inBuildTree,
        QStringLiteral("../../") + inBuildTree,
    };
    for (const QString &place : places) {
        const QFileInfo program(QDir::cleanPath(folder.filePath(place)));
        if (program.isFile() && program.isExecutable())
            return program.filePath();
    }
    return QString();
}

QString systemdRoot()
{
    const QString root = ServicePaths::root();
    return root.isEmpty() ? QString() : root + QStringLiteral("/systemd");
}

// As systemd's own tools tell: its runtime folder exists only while it is
// the init.
bool systemdIsInit()
{
    return QFileInfo(systemdRoot() + QStringLiteral("/run/systemd/system")).isDir();
}

// The steps below hand a failure on as the text of the line that reports
// it: systemd's own words, which no error code of the manager carries.

// Only the host's own systemd, running as the init, is told about changes;
// a private root is changed on disk alone.
bool talksToSystemd()
{
    return systemdRoot().isEmpty() && systemdIsInit();
}

bool systemctl(const QStringList &arguments, QString *error)
{
    QStringList all;
    if (!systemdRoot().isEmpty())
        all << QStringLiteral("--root=") + systemdRoot();
    all << arguments;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("systemctl"), all);
    const bool finished = process.waitForFinished(SystemctlTimeoutMs);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    *error = QStringLiteral("systemctl %1: %2")
                 .arg(all.join(QLatin1Char(' ')), output.isEmpty() ? process.errorString() : output);
    if (!finished)
        process.kill();
    return false;
}

// systemd runs the unit's commands as root: only root may change it.
bool writeUnit(const QByteArray &text, QString *error)
{
    const QString path = BootUnit::unitFile();
    ServicePaths::makeFolders(QFileInfo(path).absolutePath(), 0755);
    QSaveFile file(path);
    ScopedUmask mask(022);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(UnitPermissions) || file.write(text) < 0
        || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// A unit that systemd refuses is taken back: the one an earlier -i wrote
// returns, or none stays where there was none.
bool installUnit(QString *error)
{
    QFile earlier(BootUnit::unitFile());
    const bool existed = earlier.exists();
    const QByteArray before = existed && earlier.open(QIODevice::ReadOnly) ? earlier.readAll() : QByteArray();
    earlier.close();
    if (!writeUnit(BootUnit::unitText().toUtf8(), error))
        return false;
    if ((!talksToSystemd() || systemctl({ QStringLiteral("daemon-reload") }, error))
        && systemctl({ QStringLiteral("enable"), unitName() }, error))
        return true;
    QString ignored;
    if (existed)
        writeUnit(before, &ignored);
    else
        QFile::remove(BootUnit::unitFile());
    return false;
}

// Stopping the unit runs its stop command, which has nothing left to stop
// once the last service is gone.
bool removeUnit(QString *error)
{
    QStringList disable { QStringLiteral("disable"), unitName() };
    if (talksToSystemd())
        disable << QStringLiteral("--now");
    if (!systemctl(disable, error))
        return false;
    QFile file(BootUnit::unitFile());
    if (!file.remove()) {
        *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return !talksToSystemd() || systemctl({ QStringLiteral("daemon-reload") }, error);
}

} // namespace

namespace BootUnit {

QString unitFile()
{
    return systemdRoot() + QStringLiteral("/etc/systemd/system/") + unitName();
}

// A private manager's unit names the manager's folder, so that its boot
// command reads the same records.
QString unitText()
{
    initUnitResource();
    QFile file(QStringLiteral(":/platform/tellvane-servicemanager.service.in"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    const QString root = ServicePaths::root();
    const QString environment = root.isEmpty()
        ? QString()
        : QStringLiteral("Environment=%1\n")
              .arg(unitQuoted(ServicePaths::rootVariable() + QLatin1Char('=') + root, false));
    text.replace(QStringLiteral("@ENVIRONMENT@\n"), environment);
    text.replace(QStringLiteral("@PROGRAM@"), unitQuoted(managerProgram(), true));
    return text;
}

bool canStartAtBoot(QString *reason)
{
    if (!managerProgram().isEmpty())
        return true;
    *reason = QStringLiteral("the program %1, which starts the automatic services at boot, is neither "
                             "beside %2 nor in a build tree above it")
                  .arg(managerName(), QCoreApplication::applicationDirPath());
    return false;
}

bool enable(QString *done, QString *reason)
{
    if (!systemdIsInit()) {
        *done = QStringLiteral("This host's init is not systemd: to start the automatic services at boot, "
                               "have it run \"%1 boot\" once the network is up, and \"%1 shutdown\" "
                               "when the host stops.")
                    .arg(managerProgram());
        return true;
    }
    QString error;
    if (!installUnit(&error)) {
        *reason = QStringLiteral("the boot unit %1 could not be installed (%2)").arg(unitName(), error);
        return false;
    }
    *done = QStringLiteral("The boot unit %1 has been enabled: the automatic services start at boot.")
                .arg(unitName());
    return true;
}

int afterUninstall()
{
    if (!ServiceManager::serviceNames().isEmpty() || !QFileInfo::exists(unitFile()))
        return 0;
    QString error;
    if (!removeUnit(&error)) {
        printLine(stderr, QStringLiteral("The boot unit %1 could not be removed (%2)").arg(unitName(), error));
        return 1;
    }
    printLine(stdout, QStringLiteral("The boot unit %1 has been disabled and removed.").arg(unitName()));
    return 0;
}

} // namespace BootUnit
