// The cases of the ATOL link layer that wait out a real time-out: a silent
// register, a command never acknowledged, and a register that sends bytes
// that never form a frame, slowly or as fast as the line carries them.

#include "common/log/plog.h"
#include "tests/atol/atolrig.h"

#include <QElapsedTimer>
#include <QtTest>

class TestAtolTimeouts : public QObject
{
    Q_OBJECT
private slots:
    void silentRegister();
    void commandNeverAcknowledged();
    void endlessBytesEndAtTheDeadline();
    void floodGrowsTheLogByTheByte();
};

void TestAtolTimeouts::silentRegister()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setSilent(true);
    QElapsedTimer clock;
    clock.start();
    const QVariant r = rig.fr->getState();
    COMPARE_RESULT(r, QStringLiteral("принтер не отвечает, попыток сделано 5"));
    QVERIFY(clock.elapsed() >= 2000);
    QCOMPARE(rig.written().toHex(' '), hex("05 05 05 05 04").toHex(' '));
    QVERIFY(rig.logLines().contains(QStringLiteral(" ... timeout ожидания in waitReady")));
    // Each ENQ that got no answer is followed by the next at once.
    const QList<qint64> gaps = handshakeGaps(rig.sim);
    QCOMPARE(gaps.size(), 3);
    const QString outOfRange = handshakeGapsOutOfRange(gaps);
    QVERIFY2(outOfRange.isEmpty(), qPrintable(outOfRange));
}

// No ACK within the command's own wait (5000 ms for the state request).
void TestAtolTimeouts::commandNeverAcknowledged()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setFault(0x3F, AtolSim::IgnoreCommand);
    QElapsedTimer clock;
    clock.start();
    COMPARE_RESULT(rig.fr->getState(), 2);
    QVERIFY2(clock.elapsed() >= 5000 && clock.elapsed() < 6500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(rig.written().toHex(' '), hex("05 02 00 00 3F 03 3C").toHex(' '));
    QVERIFY(rig.logLines().contains(QStringLiteral(" ERROR ждем ACK (readBytes !=1) in WaitEndOfCommand ")));
}

void TestAtolTimeouts::endlessBytesEndAtTheDeadline()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setFault(0xA5, AtolSim::EndlessBytes);
    QElapsedTimer clock;
    clock.start();
    COMPARE_RESULT(rig.fr->connectFR(), 0);
    QVERIFY(clock.elapsed() >= 5000);
    QVERIFY(clock.elapsed() < 6500);
    QVERIFY(rig.logLines().contains(QStringLiteral(" timeout ")));
}

// Thousands of bytes that never end a frame: the log takes each of them
// once, a few log bytes a byte, instead of the reply so far after each.
void TestAtolTimeouts::floodGrowsTheLogByTheByte()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setFault(0xA5, AtolSim::FloodBytes);
    const qint64 before = rig.log()->size();
    QElapsedTimer clock;
    clock.start();
    COMPARE_RESULT(rig.fr->connectFR(), 0);
    QVERIFY(clock.elapsed() < 6500);
    const int received = rig.fr->answerBuffer().size();
    QVERIFY2(received > 2000, qPrintable(QString::number(received)));
    const qint64 grown = rig.log()->size() - before;
    QVERIFY2(grown < 6 * received + 40000,
             qPrintable(QStringLiteral("%1 log bytes for %2 bytes received").arg(grown).arg(received)));

    // The longest dump of the reply so far, then the rest a line at a time.
    int logged = 0;
    int longestDump = 0;
    for (const QString &line : rig.logLines()) {
        if (line.startsWith(QStringLiteral("        <- + ")))
            logged += line.count(QStringLiteral(" 55"));
        else if (line.startsWith(QStringLiteral("        <- ")))
            longestDump = qMax(longestDump, int(line.count(QStringLiteral(" 55"))));
    }
    QCOMPARE(longestDump + logged, received);
    QVERIFY(rig.logLines().contains(QStringLiteral(" timeout ")));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestAtolTimeouts)
#include "tst_atoltimeouts.moc"
