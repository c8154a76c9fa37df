#include "common/log/plog.h"
#include "service/core/p_tcpserver.h"
#include "service/core/tcpframe.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/runremote.h"
#include "tests/fixtures/serving.h"
#include "tests/fixtures/tcppeer.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/tinybuffernetwork.h"

#include <QThread>
#include <QtTest>

// Peers that take their bytes late, or never, behind socket buffers of a few
// kilobytes: a send is done only once every byte is handed to the system,
// within the one bound of that send. Each case runs as a CTest entry of its
// own, in a network namespace of its own.
class SmallBuffersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serverReplyToLateReader();
    void serverReplyNeverRead();
    void printerReadsLate();
    void printerNeverReads();
    void forwardedCommandNeverRead();

private:
    struct Reading {
        bool greeted = false;
        bool doneBeforeReading = false;
        bool replied = false;
        QByteArray reply;
    };
    // Asks for the log, then reads nothing for readAfterMs.
    Reading readLogLate(TestLog &log, int readAfterMs);
};

namespace {

const QString Done = QStringLiteral("newConnection завершился");

// A peer with the smallest receive buffer that reads nothing for ms.
TcpPeer::Script lateReader(int ms)
{
    TcpPeer::Script script;
    script.tinyReceiveBuffer = true;
    script.readAfterMs = ms;
    return script;
}

QString sendBytesCommand(quint16 port, const QByteArray &bytes)
{
    QStringList pieces;
    for (char byte : bytes)
        pieces.append(QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper());
    return QStringLiteral("<command type='SENDBYTES' ip='127.0.0.1' tcpPort='%1' protocol='ESCPOS'>%2</command>")
        .arg(port)
        .arg(pieces.join(QLatin1Char(' ')));
}

QByteArray receipt(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i % 251));
    return bytes;
}

} // namespace

void SmallBuffersTest::initTestCase()
{
    QString reason;
    if (!enterTinyBufferNetwork(&reason))
        MISSING_PREREQUISITE(qPrintable(reason));
}

SmallBuffersTest::Reading SmallBuffersTest::readLogLate(TestLog &log, int readAfterMs)
{
    for (int i = 0; i < 1500; ++i)
        log.log()->writeLog(QStringLiteral("строка журнала %1 ").arg(i) + QString(20, QLatin1Char('x')));
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    return serveWhile([&] {
        Reading r;
        FramedClient client;
        QByteArray greeting;
        client.connectTo(port, true);
        r.greeted = client.readFrame(greeting, 5000) && greeting == "READY";
        client.sendFrame("<command type='LOGFROMSERVER'/>");
        QThread::msleep(readAfterMs);
        r.doneBeforeReading = log.find(Done) >= 0;
        r.replied = client.readFrame(r.reply, 20000);
        client.waitClosed(10000);
        return r;
    });
}

void SmallBuffersTest::serverReplyToLateReader()
{
    TestLog log;
    const Reading r = readLogLate(log, 2000);
    QVERIFY(r.greeted);
    // The server is still sending while the client does not read.
    QVERIFY(!r.doneBeforeReading);
    QVERIFY(r.replied);
    QVERIFY(r.reply.size() > 60000);
    QVERIFY(r.reply.contains("decodeXML::setContentAndRun"));
    QVERIFY(log.hasInOrder({ QStringLiteral("--> шлем %1 байт").arg(r.reply.size()), Done }));
}

void SmallBuffersTest::serverReplyNeverRead()
{
    TestLog log;
    const Reading r = readLogLate(log, 14000);
    QVERIFY(r.greeted);
    QVERIFY(!r.doneBeforeReading);
    QVERIFY(log.find(QStringLiteral("байт  и не дождались отсылки в течении 10000 мс")) > 0);
    QVERIFY(log.find(Done) < 0);
}

void SmallBuffersTest::printerReadsLate()
{
    // The printer takes nothing for longer than the wait for the disconnect.
    TcpPeer printer(lateReader(12000));
    const QByteArray bytes = receipt(21000);
    TestLog log;
    QCOMPARE(runRemote(sendBytesCommand(printer.port(), bytes), true, log.log()), QVariant(1));
    QVERIFY(printer.waitForConnections(1, 20000));
    QCOMPARE(printer.received(0).size(), bytes.size());
    QCOMPARE(printer.received(0), bytes);
    QVERIFY(log.hasInOrder({ QStringLiteral("write()=21000 "), QStringLiteral("write()= OK ") }));
}

void SmallBuffersTest::printerNeverReads()
{
    TcpPeer printer(lateReader(120000));
    TestLog log;
    const QVariant got = runRemote(sendBytesCommand(printer.port(), receipt(21000)), true, log.log());
    QCOMPARE(got.toString(),
             QStringLiteral("не удалось сделать write в течении 30000 мс , см. параметр waitForBytesWritten"
                            "Удаленный сервер не разъеденился в течении 10000 мс , см. параметр waitForDisconnected"
                            "   eSocketErrorrr = 5"));
    QVERIFY(log.find(QStringLiteral("write()= OK ")) < 0);
    // The connection outlived the wait for the disconnect; its deletion ends
    // it without the object reporting on itself any more.
    QVERIFY2(log.lastLine().startsWith(QStringLiteral("удаляем сокет  socketID=")), qPrintable(log.lastLine()));
}

void SmallBuffersTest::forwardedCommandNeverRead()
{
    TcpPeer::Script script = lateReader(120000);
    script.greeting = tcpFrame("READY");
    script.answerFrame = true;
    script.reply = tcpFrame("OK");
    TcpPeer server(script);
    const QString xml = QStringLiteral("<command type='CHECK' ip='127.0.0.1' tcpPort='%1' protocol='FISCALREGISTER'>"
                                       "<sales><Str>%2</Str></sales></command>")
                            .arg(server.port())
                            .arg(QString(60000, QLatin1Char('s')));
    TestLog log;
    const QVariant got = runRemote(xml, false, log.log());
    QCOMPARE(got.toString(),
             QStringLiteral("не удалось послать команду (после ответа READY) течении 30000 мс , см. параметр "
                            "waitForBytesWritten"
                            "Удаленный сервер не разъеденился в течении 10000 мс , см. параметр waitForDisconnected"
                            "   eSocketErrorrr = 5"
                            "370658437508437843"));
    QVERIFY(log.find(QStringLiteral("write()= OK ")) < 0);
}

QTEST_GUILESS_MAIN(SmallBuffersTest)
#include "tst_smallbuffers.moc"
