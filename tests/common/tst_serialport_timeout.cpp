/*
 * Holds one slow case: a read asked to wait 20000 ms ends after about 10 s. The 20000 in the log
 * shows the caller's request is still the one logged.
 */
#include <QtTest>

#include "tests/common/serialtestsupport.h"

// A read never waits longer than the line's own read time-out, whatever
// its caller asked for.
class TestSerialTimeout : public QObject
{
    Q_OBJECT
private slots:
    void longWaitEndsAtLineTimeout()
    {
        SilentPeer peer;
        QVERIFY(peer.start());
        TestLog log;
        P_Serial_port port(nullptr, log.log());
        QCOMPARE(port.openComPort(peer.portName(), QStringLiteral("9600")), QVariant(1));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Nothing arrives, so the read answers 2 between 9990 and 12000 ms and appends nothing to
        // out.
        QCOMPARE(port.read_bytes(out, 1, 20000), 2);
        QVERIFY2(t.elapsed() >= 9990 && t.elapsed() < 12000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(out.isEmpty());
        QVERIFY(log.rawText().contains(QStringLiteral("]: TIMEOUT ожидания 20000ms истек\r\n")));
        port.closePort();
    }
};

QTEST_GUILESS_MAIN(TestSerialTimeout)
#include "tst_serialport_timeout.moc"
