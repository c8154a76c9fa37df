#include "servicesandbox.h"

#include "accountprogram.h"
#include "loopbackport.h"
#include "managedservice.h"
#include "waituntil.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <QTime>

const QString ServiceSandbox::ServiceName = QStringLiteral("Tellvane");

ServiceSandbox::ServiceSandbox()
    : _program(QString::fromLatin1(TELLVANE_SERVICE_PATH))
{
    QDir(_dir.path()).mkpath(QStringLiteral("tmp"));
    QDir(_dir.path()).mkpath(QStringLiteral("xdg"));
    qputenv("TELLVANE_SERVICE_ROOT", path(QStringLiteral("manager")).toLocal8Bit());
}

// A service a failed case left running is ended by its own id.
ServiceSandbox::~ServiceSandbox()
{
    ManagedService(ServiceName).kill();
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
    if (!QFile::setPermissions(_dir.path(), QFileDevice::Permissions(0x7755)))
        return false;
    _program = programForAccount(_program, account, _dir.path());
    return !_program.isEmpty();
}

ProgramRun ServiceSandbox::run(const QStringList &arguments) const
{
    return runProgram(_program, arguments, environment(), QProcess::MergedChannels, 60000);
}

quint16 ServiceSandbox::installAndStart() const
{
    const quint16 port = freePort();
    run({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("tcpPort=%1").arg(port) });
    if (run({ QStringLiteral("-i") }).exitCode != 0 || run({}).exitCode != 0)
        return 0;
    return waitForLog(QStringLiteral("слушаем 127.0.0.1:%1").arg(port)) ? port : 0;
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
    return QString::fromUtf8(all.replace("\r", ""));
}

bool ServiceSandbox::waitForLog(const QString &text, int ms) const
{
    return waitUntil([&] { return logText().contains(text); }, ms);
}

quint32 ServiceSandbox::serviceState() const
{
    return ManagedService(ServiceName).state();
}

void ServiceSandbox::waitForSecondStart()
{
    const int ms = QTime::currentTime().msec();
    if (ms > 200)
        QThread::msleep(1000 - ms);
}
