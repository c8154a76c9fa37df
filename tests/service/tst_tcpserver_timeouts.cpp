#include "service/core/p_tcpserver.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/serving.h"
#include "tests/fixtures/testlog.h"

#include <QElapsedTimer>
#include <QtTest>

// The server's real waits: 20 s for the first bytes of a command, 10 s for
// the whole frame. Each case runs as a CTest entry of its own.
class TcpServerTimeoutTest : public QObject
{
    Q_OBJECT
private slots:
    void noCommandAfterGreeting();
    void lengthBytesLate();
    void bodyIncomplete();

private:
    struct Outcome {
        bool greeted = false;
        bool replied = false;
        QByteArray reply;
        bool closed = false;
        qint64 ms = 0;
    };
    // Greets, sends bytes, then waits for the reply and the close.
    Outcome afterSending(const QByteArray &bytes, TestLog &log);
};

TcpServerTimeoutTest::Outcome TcpServerTimeoutTest::afterSending(const QByteArray &bytes, TestLog &log)
{
    // The port is passed as "0" and read back from serverPort() rather than fixed.
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    return serveWhile([&] {
        Outcome o;
        FramedClient client;
        QByteArray greeting;
        client.connectTo(port);
        o.greeted = client.readFrame(greeting, 5000) && greeting == "READY";
        // The timer starts only after the greeting, so the measured time covers the server's wait
        // and not the connect.
        QElapsedTimer timer;
        timer.start();
        if (!bytes.isEmpty())
            client.sendRaw(bytes);
        // 40000 ms is twice the longest server wait, so the client outlasts the server and the
        // outcome shows what the server did.
        o.replied = client.readFrame(o.reply, 40000);
        o.closed = client.waitClosed(40000);
        o.ms = timer.elapsed();
        return o;
    });
}

void TcpServerTimeoutTest::noCommandAfterGreeting()
{
    TestLog log;
    const Outcome o = afterSending(QByteArray(), log);
    QVERIFY(o.greeted);
    QVERIFY(!o.replied);
    QVERIFY(o.closed);
    QVERIFY2(o.ms >= 19500 && o.ms < 25000, QByteArray::number(o.ms));
    QVERIFY(log.hasInOrder({ QStringLiteral("сработал waitForReadyRead"),
                             QStringLiteral("после READY не дождались прихода команды  в течении 20000 мс") }));
}

void TcpServerTimeoutTest::lengthBytesLate()
{
    TestLog log;
    // A single byte arrives well within 20 s, so the first wait passes; the server then gives up
    // on the rest of the frame after about 10 s and replies with its error text before closing.
    const Outcome o = afterSending(QByteArray(1, '\0'), log);
    QVERIFY(o.greeted);
    QVERIFY(o.replied);
    QCOMPARE(QString::fromUtf8(o.reply), QStringLiteral("readFromClient ошибка приема 457657685423543"));
    QVERIFY(o.closed);
    QVERIFY2(o.ms >= 9500 && o.ms < 15000, QByteArray::number(o.ms));
}

void TcpServerTimeoutTest::bodyIncomplete()
{
    TestLog log;
    // The explicit size 5 keeps the leading zero byte. The two length bytes announce 10 body bytes
    // but only 3 follow, which matches the logged "3 из ожидаемых 10", and the server closes
    // without a reply.
    const Outcome o = afterSending(QByteArray("\x00\x0A" "abc", 5), log);
    QVERIFY(o.greeted);
    QVERIFY(!o.replied);
    QVERIFY(o.closed);
    QVERIFY2(o.ms >= 9500 && o.ms < 15000, QByteArray::number(o.ms));
    QVERIFY(log.find(QStringLiteral("успели принять только чаcть байт пакета 3 из ожидаемых 10")) > 0);
}

QTEST_GUILESS_MAIN(TcpServerTimeoutTest)
#include "tst_tcpserver_timeouts.moc"
