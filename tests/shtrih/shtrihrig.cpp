/*
 * Sets up a test rig with an Fr1 driver that logs to a file in a temporary folder and a simulated
 * register whose port the driver opens at 115200 baud, plus helpers that read back the line and
 * the log. The destructor closes the driver's port before it stops the simulator, and it deletes
 * the log last because the driver writes to it.
 */
#include "shtrihrig.h"

#include <QFile>
#include <QThread>

ShtrihRig::ShtrihRig()
{
    log = new PLog(QStringLiteral("shtrih.txt"), nullptr, folder.path() + QLatin1Char('/'));
    fr = new Fr1(nullptr, log);
}

ShtrihRig::~ShtrihRig()
{
    fr->closePort();
    delete fr;
    sim.stop();
    delete log;
}

bool ShtrihRig::open()
{
    if (!sim.start())
        return false;
    return result_is_success(fr->openComPort(sim.portName(), QStringLiteral("115200")));
}

void ShtrihRig::renewDriver()
{
    fr->closePort();
    delete fr;
    fr = new Fr1(nullptr, log);
    fr->openComPort(sim.portName(), QStringLiteral("115200"));
}

QByteArray ShtrihRig::line(int count) const
{
    sim.waitForReceived(count, 2000);
    // The pause after the wait for count bytes gives bytes that are still arriving time to land
    // before the buffer is copied.
    QThread::msleep(30);
    return sim.received();
}

QString ShtrihRig::logText() const
{
    QFile file(log->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

QByteArray commandFrame(int code, const QByteArray &data)
{
    return ShtrihSim::frame(QByteArray(1, char(code)) + hex("1E 00 00 00") + data);
}

int runShtrihTest(QObject *test, int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path()));
    return QTest::qExec(test, argc, argv);
}
