// The cases of the ATOL link layer that wait out a real time-out: a silent
// register, a command never acknowledged, and a register that sends bytes
// that never form a frame.

#include "atolrig.h"

#include <QElapsedTimer>
#include <QtTest>

class TestAtolTimeouts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void silentRegister();
    void commandNeverAcknowledged();
    void endlessBytesEndAtTheDeadline();
};

void TestAtolTimeouts::initTestCase()
{
    AtolRig::isolateSettings();
}

void TestAtolTimeouts::silentRegister()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setSilent(true);
    QElapsedTimer clock;
    clock.start();
    const QVariant r = rig.fr->getState();
    QVERIFY(sameResult(r, QStringLiteral("принтер не отвечает, попыток сделано 5")));
    QVERIFY(clock.elapsed() >= 2000);
    QVERIFY(rig.sim.waitForReceived(5, 1000));
    QCOMPARE(rig.sim.received().toHex(' '), hex("05 05 05 05 04").toHex(' '));
    QVERIFY(rig.logLines().contains(QStringLiteral(" ... timeout ожидания in waitReady")));
}

// No ACK within the command's own wait (5000 ms for the state request).
void TestAtolTimeouts::commandNeverAcknowledged()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setFault(0x3F, AtolSim::IgnoreCommand);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sameResult(rig.fr->getState(), 2));
    QVERIFY(clock.elapsed() >= 5000);
    QTest::qWait(100);
    QCOMPARE(rig.sim.received().toHex(' '), hex("05 02 00 00 3F 03 3C").toHex(' '));
    QVERIFY(rig.logLines().contains(QStringLiteral(" ERROR ждем ACK (readBytes !=1) in WaitEndOfCommand ")));
}

void TestAtolTimeouts::endlessBytesEndAtTheDeadline()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setFault(0xA5, AtolSim::EndlessBytes);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sameResult(rig.fr->connectFR(), 0));
    QVERIFY(clock.elapsed() >= 5000);
    QVERIFY(clock.elapsed() < 6500);
    QVERIFY(rig.logLines().contains(QStringLiteral(" timeout ")));
}

QTEST_GUILESS_MAIN(TestAtolTimeouts)
#include "tst_atoltimeouts.moc"
