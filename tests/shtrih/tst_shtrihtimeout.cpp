// A register that takes the handshake but never acknowledges the frame:
// the command waits its full answer time-out. Waits on the real time-out.

#include "shtrihrig.h"

#include <QElapsedTimer>

class TestShtrihTimeout : public QObject
{
    Q_OBJECT
private slots:
    void unacknowledgedFrameTimesOut();
};

void TestShtrihTimeout::unacknowledgedFrameTimesOut()
{
    ShtrihRig rig;
    QVERIFY(rig.open());
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::of(ShtrihSim::Silent));
    QElapsedTimer clock;
    clock.start();
    // connectFR hands the exchange code of 0xFC on unchanged.
    const QVariant r = rig.fr->connectFR();
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(r.userType(), int(QMetaType::Int));
    QCOMPARE(r, QVariant(2));
    QVERIFY2(elapsed >= 5000 && elapsed < 5600, qPrintable(QString::number(elapsed)));
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0xFC }));
    const QString log = rig.logText();
    QVERIFY(log.contains(QStringLiteral("TIMEOUT ожидания 5000ms истек")));
    QVERIFY(log.contains(QString::fromUtf8(" ERROR ждем ACK (readBytes !=1) in WaitEndOfCommand ")));
    QVERIFY(!log.contains(QStringLiteral("76984568754675")));
}

SHTRIH_TEST_MAIN(TestShtrihTimeout)
#include "tst_shtrihtimeout.moc"
