/*
 * Runs the service binary inside a temporary folder whose tmp, xdg and manager subfolders hold its
 * logs, settings and service records. environment() sends each child process there, and the
 * constructor points this test process at the same manager folder, so serviceState() and the
 * destructor query the sandboxed service. The log helpers re-read tmp on every call.
 */
#include "servicesandbox.h"

#include "accountprogram.h"
#include "servicecontrolmanager.h"
#include "servicemanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTime>

#include <signal.h>

ServiceSandbox::ServiceSandbox()
    : _program(QString::fromLatin1(TELLVANE_SERVICE_PATH))
{
    QDir(_dir.path()).mkpath(QStringLiteral("tmp"));
    QDir(_dir.path()).mkpath(QStringLiteral("xdg"));
    // qputenv changes the whole test process, so the sandbox constructed last decides which
    // manager folder the status queries see.
    qputenv("TELLVANE_SERVICE_ROOT", path(QStringLiteral("manager")).toLocal8Bit());
}

// A service a failed case left running is ended by its own id.
ServiceSandbox::~ServiceSandbox()
{
    ServiceState state;
    if (ServiceManager::queryStatus(QStringLiteral("Tellvane"), &state) == ERROR_SUCCESS
        && state.processId > 0)
        ::kill(pid_t(state.processId), SIGKILL);
}

QProcessEnvironment ServiceSandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("xdg")));
    env.insert(QStringLiteral("TELLVANE_SERVICE_ROOT"), path(QStringLiteral("manager")));
    return env;
}

bool ServiceSandbox::openTo(const passwd *account)
{
    // These are Qt flag bits, not an octal mode: owner and user rwx, group and others read and
    // pass, the same as 0755.
    if (!QFile::setPermissions(_dir.path(), QFileDevice::Permissions(0x7755)))
        return false;
    _program = programForAccount(_program, account, _dir.path());
    return !_program.isEmpty();
}

ServiceSandbox::Run ServiceSandbox::run(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(_program, arguments);
    Run result;
    // After 60 s the program is killed and reaped, and the default Run comes back: exit code -1
    // and empty output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash also gives -1, so callers cannot tell it apart from a timeout.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QString ServiceSandbox::settingsFile() const
{
    return path(QStringLiteral("xdg/Zarnex_Ltd/Tellvane.conf"));
}

void ServiceSandbox::writeSettings(const QString &text) const
{
    QDir().mkpath(path(QStringLiteral("xdg/Zarnex_Ltd")));
    QFile file(settingsFile());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
}

QString ServiceSandbox::setting(const QString &name, bool *present) const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    if (present)
        *present = settings.contains(name);
    return settings.value(name).toString();
}

QStringList ServiceSandbox::logFileNames() const
{
    return QDir(path(QStringLiteral("tmp"))).entryList(QDir::Files, QDir::Name);
}

QString ServiceSandbox::logText() const
{
    QByteArray all;
    for (const QString &name : logFileNames()) {
        QFile file(path(QStringLiteral("tmp/") + name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    // Dropping CR lets callers match lines ending in "\n" though the files end them with "\r\n".
    return QString::fromUtf8(all.replace("\r", ""));
}

bool ServiceSandbox::waitForLog(const QString &text, int ms) const
{
    QElapsedTimer timer;
    timer.start();
    // The text is checked before the timer, so text already logged returns true even with ms 0;
    // the loop polls every 20 ms.
    while (!logText().contains(text)) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

quint32 ServiceSandbox::serviceState() const
{
    ServiceState state;
    if (ServiceManager::queryStatus(QStringLiteral("Tellvane"), &state) != ERROR_SUCCESS)
        return 0;
    return state.currentState;
}

void ServiceSandbox::waitForSecondStart()
{
    // Example: at .750 it sleeps 250 ms, landing near .000; at .150 it does not sleep at all.
    const int ms = QTime::currentTime().msec();
    if (ms > 200)
        QThread::msleep(1000 - ms);
}
