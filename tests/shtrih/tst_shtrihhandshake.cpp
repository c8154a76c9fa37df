// A register that answers nothing: the handshake gives up after 3000 ms,
// with its ENQ bytes 2000 ms apart. Waits on the real time-outs.

#include "shtrihrig.h"

#include <QElapsedTimer>

#include <thread>

class TestShtrihHandshake : public QObject
{
    Q_OBJECT
private slots:
    void silentRegisterGetsThreeEnq();
};

void TestShtrihHandshake::silentRegisterGetsThreeEnq()
{
    ShtrihRig rig;
    QVERIFY(rig.open());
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

    QCOMPARE(result, QVariant(QString::fromUtf8("принтер не отвечает 3000 мс  попыток сделано 3")));
    // Only the handshake reached the line, never the frame.
    QCOMPARE(rig.line(), QByteArray::fromHex("050505"));
    QCOMPARE(enqAt.size(), 3);
    QVERIFY2(qAbs(enqAt[1] - enqAt[0] - 2000) < 300, qPrintable(QString::number(enqAt[1] - enqAt[0])));
    QVERIFY2(qAbs(enqAt[2] - enqAt[1] - 2000) < 300, qPrintable(QString::number(enqAt[2] - enqAt[1])));
    QVERIFY2(total >= 4000 && total < 4600, qPrintable(QString::number(total)));
    QCOMPARE(rig.logText().count(QStringLiteral("TIMEOUT ожидания 1000ms истек")), 2);
}

SHTRIH_TEST_MAIN(TestShtrihHandshake)
#include "tst_shtrihhandshake.moc"
