/*
 * Builds a test rig around a simulated register: the settings move to a throw-away folder, the
 * simulator starts, a log goes into a temporary folder, and a probe driver opens the simulator's
 * port at 9600. renewDriver can run again to put a new driver on the same log and simulator.
 * logLines and commandsWith read back what the log and the register saw. The free helpers turn
 * spaced hex text into bytes, compare results by type as well as value, and build the
 * code-and-text map that stands for a device error.
 */
#include "atolrig.h"

#include "commandresult.h"
#include "plog.h"

#include "servicesettings.h"

#include <QRegularExpression>
#include <QScopedPointer>

AtolRig::AtolRig()
{
    // Runs before anything reads the settings, so the driver sees only values a test wrote itself.
    isolateSettings();
    // If the simulator fails to start or the folder is missing, the rig has no log and no driver,
    // and ready stays false.
    if (!sim.start() || !_folder.isValid())
        return;
    log = new PLog(QStringLiteral("atol.txt"), nullptr, _folder.path() + QLatin1Char('/'));
    renewDriver();
}

AtolRig::~AtolRig()
{
    if (fr)
        fr->closePort();
    delete fr;
    delete log;
    sim.stop();
}

void AtolRig::renewDriver()
{
    // The old driver closes the port first so that the new one can open the same simulated port.
    if (fr)
        fr->closePort();
    delete fr;
    fr = new Fr2Probe(nullptr, log);
    _ready = result_is_success(fr->openComPort(sim.portName(), QStringLiteral("9600")));
}

QStringList AtolRig::logLines() const
{
    // Matches the time stamp at the start of each log line; removing it lets tests compare the
    // text alone.
    static const QRegularExpression stamp(QStringLiteral("^\\[ \\d{4}_\\d\\d_\\d\\d \\d\\d_\\d\\d_\\d\\d \\]: "));
    QByteArray content;
    log->readContent(content);
    QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.remove(stamp);
    return lines;
}

QList<QByteArray> AtolRig::commandsWith(unsigned char code) const
{
    QList<QByteArray> found;
    for (const QByteArray &command : sim.commands()) {
        // Byte 2 is the command code, after the two bytes of the access password; shorter commands
        // cannot hold a code and are skipped.
        if (command.size() > 2 && static_cast<unsigned char>(command.at(2)) == code)
            found.append(command);
    }
    return found;
}

void AtolRig::isolateSettings()
{
    // Static, so one folder serves every rig in the process and outlives each of them.
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder.path()));
}

void AtolRig::setSetting(const QString &name, const QString &value)
{
    const QScopedPointer<QSettings> settings(openServiceSettings());
    settings->setValue(name, value);
    settings->sync();
}

void AtolRig::clearSettings()
{
    const QScopedPointer<QSettings> settings(openServiceSettings());
    settings->clear();
    settings->sync();
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

bool sameResult(const QVariant &actual, const QVariant &expected)
{
    // A result of another type never matches, even where QVariant's own comparison would convert
    // it.
    return actual.userType() == expected.userType() && actual == expected;
}

QVariant deviceError(int code, const QString &text)
{
    QVariantMap error;
    error.insert(QStringLiteral("code"), code);
    error.insert(QStringLiteral("text"), text);
    return error;
}
