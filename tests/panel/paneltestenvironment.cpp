/*
 * Builds a private tree of settings, temporary and service folders under one QTemporaryDir, and
 * points the environment variables that Qt and the service manager read at it.
 * panelTestEnvironment() makes the single instance on its first call, which the main() macro does
 * before QApplication exists. valueOnDisk() reads the settings file directly, and resetSettings()
 * rewrites it through openServiceSettings().
 */
#include "paneltestenvironment.h"

#include <QDir>
#include <QFile>
#include <QScopedPointer>
#include <QSettings>

#include "managedservice.h"
#include "servicesettings.h"

PanelTestEnvironment::PanelTestEnvironment()
{
    // The settings file lies under this xdg subfolder, so it must exist before QSettings writes
    // there.
    QDir(root()).mkpath(QStringLiteral("xdg/Zarnex_Ltd"));
    QDir(root()).mkpath(QStringLiteral("tmp"));
    QDir(root()).mkpath(QStringLiteral("services"));
    // Takes effect only for readers that come after it, which is why the instance must exist
    // before the application does.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root() + QStringLiteral("/xdg")));
    qputenv("TMPDIR", QFile::encodeName(tempFolder()));
    qputenv("TELLVANE_SERVICE_ROOT", QFile::encodeName(serviceRoot()));
}

QString PanelTestEnvironment::settingsFile() const
{
    return root() + QStringLiteral("/xdg/Zarnex_Ltd/Tellvane.conf");
}

QString PanelTestEnvironment::tempFolder() const
{
    return root() + QStringLiteral("/tmp");
}

QString PanelTestEnvironment::serviceRoot() const
{
    return root() + QStringLiteral("/services");
}

QString PanelTestEnvironment::valueOnDisk(const QString &key) const
{
    QFile f(settingsFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // The '=' keeps a key from matching a longer one: "Port=" skips a line "PortName=x". A line
    // "Port=7\n" gives "7".
    const QString prefix = key + QLatin1Char('=');
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine());
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

quint32 PanelTestEnvironment::installService(const QString &program) const
{
    // Installs with automatic start and the same description the panel's test service gives
    // itself, and hands back the manager's error code.
    return ManagedService(QStringLiteral("Tellvane"))
        .install(program, SERVICE_AUTO_START, QStringLiteral("Tellvane service implemented with Qt"));
}

void PanelTestEnvironment::resetSettings(const QVariantMap &values) const
{
    // The scoped pointer takes the QSettings from openServiceSettings() and deletes it when done.
    // clear() drops every old key before the new ones are set.
    QScopedPointer<QSettings> settings(openServiceSettings());
    settings->clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings->setValue(it.key(), it.value());
    // sync() writes the file now, so valueOnDisk() and the panel see the new values at once.
    settings->sync();
}

PanelTestEnvironment &panelTestEnvironment()
{
    // A function-local static, made once on the first call. Its folder is removed when the program
    // exits.
    static PanelTestEnvironment env;
    return env;
}
