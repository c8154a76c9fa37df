// The cases of the Shtrih link layer that wait out a real time-out: a
// register that answers nothing, whose handshake gives up after 3000 ms with
// its ENQ bytes 2000 ms apart, and one that takes the handshake but never
// acknowledges the frame, so the command waits its full answer time-out.

#include "tests/shtrih/shtrihrig.h"

#include <QElapsedTimer>

#include <thread>

class TestShtrihTimeouts : public QObject
{
    Q_OBJECT
private slots:
    void silentRegisterGetsThreeEnq();
    void unacknowledgedFrameTimesOut();
};

void TestShtrihTimeouts::silentRegisterGetsThreeEnq()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.setSilent(true);

    QElapsedTimer clock;
    clock.start();
    QVariant result;
    // The driver blocks its thread; watch the line from this one.
    std::thread command([&] { result = rig.fr->X_Report(); });
    QList<qint64> enqAt;
    for (int n = 1; n <= 3; ++n) {
        if (rig.sim.waitForReceived(n, 6000))
            enqAt << clock.elapsed();
    }
    command.join();
    const qint64 total = clock.elapsed();

    COMPARE_RESULT(result, QString::fromUtf8("принтер не отвечает 3000 мс  попыток сделано 3"));
    // Only the handshake reached the line, never the frame.
    QCOMPARE(rig.written(), hex("05 05 05"));
    QCOMPARE(enqAt.size(), 3);
    QVERIFY2(qAbs(enqAt[1] - enqAt[0] - 2000) < 300, qPrintable(QString::number(enqAt[1] - enqAt[0])));
    QVERIFY2(qAbs(enqAt[2] - enqAt[1] - 2000) < 300, qPrintable(QString::number(enqAt[2] - enqAt[1])));
    QVERIFY2(total >= 4000 && total < 4600, qPrintable(QString::number(total)));
    QCOMPARE(rig.logText().count(QStringLiteral("TIMEOUT ожидания 1000ms истек")), 2);
}

void TestShtrihTimeouts::unacknowledgedFrameTimesOut()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::of(ShtrihSim::Silent));
    QElapsedTimer clock;
    clock.start();
    // connectFR hands the exchange code of 0xFC on unchanged.
    const QVariant r = rig.fr->connectFR();
    const qint64 elapsed = clock.elapsed();
    COMPARE_RESULT(r, 2);
    QVERIFY2(elapsed >= 5000 && elapsed < 5600, qPrintable(QString::number(elapsed)));
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0xFC }));
    const QString log = rig.logText();
    QVERIFY(log.contains(QStringLiteral("TIMEOUT ожидания 5000ms истек")));
    QVERIFY(log.contains(QString::fromUtf8(" ERROR ждем ACK (readBytes !=1) in WaitEndOfCommand ")));
    QVERIFY(!log.contains(QStringLiteral("76984568754675")));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestShtrihTimeouts)
#include "tst_shtrihtimeouts.moc"
