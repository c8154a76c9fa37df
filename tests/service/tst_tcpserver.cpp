#include "common/log/plog.h"
#include "service/core/p_tcpserver.h"
#include "service/core/tcpframe.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/loopbacklistener.h"
#include "tests/fixtures/loopbackport.h"
#include "tests/fixtures/serving.h"
#include "tests/fixtures/testlog.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// What one client saw in a conversation; each flag stays false and each buffer empty unless its
// step succeeded, so a failed connect shows up as greeted being false.
struct Exchange {
    bool greeted = false;
    QByteArray greeting;
    bool replied = false;
    QByteArray reply;
    bool closed = false;
};

// Greeting, the raw bytes given (sent in pieces with pauses between them),
// the reply frame if any, and whether the server closed afterwards.
Exchange converse(quint16 port, const QList<QByteArray> &pieces, int pauseMs = 0)
{
    Exchange e;
    FramedClient client;
    // When the connection fails, the untouched Exchange goes back and every later check on it
    // fails.
    if (!client.connectTo(port))
        return e;
    e.greeted = client.readFrame(e.greeting, 15000);
    for (const QByteArray &piece : pieces) {
        // The pause also comes before the first piece, so each piece, the first included, reaches
        // the server on its own.
        if (pauseMs)
            QThread::msleep(pauseMs);
        client.sendRaw(piece);
    }
    // The reply is read only after every piece has been sent.
    e.replied = client.readFrame(e.reply, 30000);
    // closed is true only if the server ends the connection within 15000 ms after the reply.
    e.closed = client.waitClosed(15000);
    return e;
}

} // namespace

// Each slot is one case and builds its own server and log; only _nothingListens is shared by all
// the cases.
class TcpServerTest : public QObject
{
    Q_OBJECT
private slots:
    void conversation_data();
    void conversation();
    void frameInPieces();
    void commandSentBeforeTheGreeting();
    void servesOneConnectionAtATime();
    void logReadBack();
    void logReadBackKeepsNewestLinesThatFit();
    void replyUpToOneFrameIsSentWhole_data();
    void replyUpToOneFrameIsSentWhole();
    void replyTooLongForOneFrameIsNotSent();
    void replyTooLongIsLoggedOneFrameWorth();
    void logsTheConversation();
    void listenFailureLeavesServerIdle();
    void noAddressOrPortIsNotListenedOn_data();
    void noAddressOrPortIsNotListenedOn();
    void burstOfClientsWaitsItsTurn();
    void halfClosedClientGetsItsReply_data();
    void halfClosedClientGetsItsReply();

private:
    // Where nothing listens while the cases run.
    ClosedPort _nothingListens;
};

void TcpServerTest::conversation_data()
{
    QTest::addColumn<QByteArray>("bytes"); // as sent, framed or not
    QTest::addColumn<QString>("reply");

    // The reply the server gives when the body has no XML at all, as with an empty frame.
    const QString parseError = QStringLiteral("Error: Parse error at line 1 , column 1 unexpected end of file");
    // The port of _nothingListens as text, for commands that name a device that is never there.
    const QByteArray port = QByteArray::number(_nothingListens.port());
    QTest::newRow("connection test") << tcpFrame("<command type='CONNECT_IP'/>") << QStringLiteral("OK");
    // The declared length is 36: the 28-byte command, the NUL and "<broken". The plain OK shows
    // that the server reads the body only up to the NUL.
    QTest::newRow("cut at NUL") << tcpFrame(QByteArray("<command type='CONNECT_IP'/>\0<broken", 36)) << QStringLiteral("OK");
    QTest::newRow("length 0") << tcpFrame(QByteArray()) << parseError;
    // The reply holds Cyrillic text, so its length field must count UTF-8 bytes, not characters;
    // the reply is decoded with fromUtf8 before it is compared.
    QTest::newRow("Cyrillic reply counts bytes")
        << tcpFrame("<command/>") << QStringLiteral("не указан параметр type in <command...>");
    // With the ip in double quotes the command is answered here with OK, even though the port it
    // names has no listener.
    QTest::newRow("double-quoted ip runs here")
        << tcpFrame("<command type=\"CONNECT_IP\" ip=\"127.0.0.1\" tcpPort=\"" + port + "\" protocol=\"ESCPOS\"/>")
        << QStringLiteral("OK");
    QTest::newRow("single-quoted ip is forwarded")
        << tcpFrame("<command type='CONNECT_IP' ip='127.0.0.1' tcpPort='" + port + "' protocol='ESCPOS'/>")
        << QStringLiteral("esc pos удаленный сервер не отвечает в течении 10000 мс , см. параметр waitForConnected");
    // The value of an attribute whose name ends in "ip" is lost, which leaves a command that fails
    // to parse at column 34.
    QTest::newRow("attribute ending in ip loses its value")
        << tcpFrame("<command type=\"CONNECT_IP\" clientip=\"x\"/>")
        << QStringLiteral("Error: Parse error at line 1 , column 34 unexpected character");
    // A body of exactly MaxFrameBody bytes: a 33-byte prefix, then MaxFrameBody - 33 - 3 filler
    // bytes, then the 3 bytes "'/>". With MaxFrameBody at 65535 that makes 65499 filler bytes.
    QByteArray largest = "<command type='CONNECT_IP' note='";
    largest += QByteArray(MaxFrameBody - largest.size() - 3, 'n') + "'/>";
    QTest::newRow("largest frame") << tcpFrame(largest) << QStringLiteral("OK");
    // A length field of 3 followed by 8 bytes: the server counts every byte that arrived against
    // the declared length and refuses the command, naming both numbers.
    QTest::newRow("frame followed by more") << QByteArray("\x00\x03" "abc12345", 10)
                                            << QStringLiteral("команда не прошла коррекно приняли 8 хотя должны были 3");
    // A length of 0 with 3 bytes after it is refused the same way and is not parsed as empty XML.
    QTest::newRow("length 0 followed by more") << QByteArray("\x00\x00xyz", 5)
                                               << QStringLiteral("команда не прошла коррекно приняли 3 хотя должны были 0");
}

void TcpServerTest::conversation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reply);
    TestLog log;
    // Port "0" lets the system pick a free port, and serverPort() reports the one it picked.
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    QVERIFY(server.isListening());
    const quint16 port = server.serverPort();

    // The bytes of the row go in as one piece with no pause.
    const Exchange e = serveWhile([&] { return converse(port, { bytes }); });
    QVERIFY(e.greeted);
    QCOMPARE(e.greeting, QByteArray("READY"));
    QVERIFY(e.replied);
    QCOMPARE(QString::fromUtf8(e.reply), reply);
    // After the reply, the server itself closes the connection.
    QVERIFY(e.closed);
}

void TcpServerTest::frameInPieces()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    const QByteArray frame = tcpFrame("<command type='CONNECT_IP'/>");
    // The 30-byte frame (a 2-byte field and a 28-byte body) is cut at offsets 1, 2, 7 and 17, so
    // the length field itself arrives in two halves and the body in three.
    const QList<QByteArray> pieces { frame.left(1), frame.mid(1, 1), frame.mid(2, 5), frame.mid(7, 10), frame.mid(17) };

    // With 60 ms between pieces, the server sees each piece on its own.
    const Exchange e = serveWhile([&] { return converse(port, pieces, 60); });
    QVERIFY(e.replied);
    QCOMPARE(e.reply, QByteArray("OK"));
    // The first log line is written while only one byte of the field has arrived; the second after
    // the first 5 body bytes, out of 28.
    QVERIFY(log.hasInOrder({ QStringLiteral("while( странно bytesAvailable=1 _blockSize=0 выход"),
                             QStringLiteral("cтранно еще не все байты пришли command.size()=5 а надо=28") }));
}

void TcpServerTest::commandSentBeforeTheGreeting()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    struct Outcome {
        QByteArray greeting, reply;
        qint64 ms = 0;
    };
    const Outcome o = serveWhile([&] {
        Outcome out;
        FramedClient client;
        client.connectTo(port);
        QElapsedTimer timer;
        timer.start();
        // The whole command is there before the server has greeted.
        client.sendFrame("<command type='CONNECT_IP'/>");
        // The greeting still comes first and the reply comes after it, although the command was
        // queued before the greeting.
        client.readFrame(out.greeting, 5000);
        client.readFrame(out.reply, 25000);
        out.ms = timer.elapsed();
        return out;
    });
    QCOMPARE(o.greeting, QByteArray("READY"));
    QCOMPARE(o.reply, QByteArray("OK"));
    // The whole exchange, greeting included, has to finish within 5000 ms of the send.
    QVERIFY2(o.ms < 5000, QByteArray::number(o.ms));
}

void TcpServerTest::servesOneConnectionAtATime()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();

    struct Outcome {
        // Starts true, so the check fails unless the short read really ran and timed out.
        bool secondGreetedEarly = true;
        QByteArray firstReply, secondReply;
    };
    const Outcome o = serveWhile([&] {
        Outcome out;
        FramedClient first, second;
        QByteArray greeting;
        first.connectTo(port);
        first.readFrame(greeting, 5000);
        second.connectTo(port);
        // While the first request is open, the second waits in the queue.
        out.secondGreetedEarly = second.readFrame(greeting, 500);
        // Only when the first command has been answered does the server take up the second
        // connection.
        first.sendFrame("<command type='CONNECT_IP'/>");
        first.readFrame(out.firstReply, 5000);
        if (second.readFrame(greeting, 5000) && greeting == "READY") {
            // A command with no type, so the second reply can be told apart from the first.
            second.sendFrame("<command/>");
            second.readFrame(out.secondReply, 5000);
        }
        return out;
    });
    QVERIFY(!o.secondGreetedEarly);
    QCOMPARE(o.firstReply, QByteArray("OK"));
    QCOMPARE(QString::fromUtf8(o.secondReply), QStringLiteral("не указан параметр type in <command...>"));
}

void TcpServerTest::logReadBack()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    // Written before the request, so the log read back has to contain this line.
    log.log()->writeLog(QStringLiteral("строка перед чтением"));

    bool ok = false;
    const QByteArray reply =
        serveWhile([&] { return FramedClient::request(port, "<command type='logfromserver'/>", &ok); });
    QVERIFY(ok);
    // The log as read back: LF line ends, everything up to the read.
    QVERIFY(!reply.contains('\r'));
    QVERIFY(reply.contains(QStringLiteral("строка перед чтением\n").toUtf8()));
    QVERIFY(reply.contains("decodeXML::setContentAndRun"));
    // The read back stops before the line the server writes about this very request, since that
    // line carries the reply size.
    QVERIFY(!reply.contains("   LOGFROMSERVER"));
    // The log's own bytes begin with the reply, so a short log goes back whole from its first
    // byte.
    QVERIFY(log.bytes().startsWith(reply));
    QVERIFY(log.hasInOrder({ QStringLiteral("   LOGFROMSERVER %1").arg(reply.size()),
                             QStringLiteral("посылаем QByteArray "),
                             QStringLiteral("--> шлем %1 байт").arg(reply.size()),
                             QStringLiteral("newConnection завершился") }));
}

void TcpServerTest::logReadBackKeepsNewestLinesThatFit()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    // 2000 lines of about 50 bytes each (the Cyrillic takes two bytes a character) give a log well
    // past one frame.
    for (int i = 0; i < 2000; ++i)
        log.log()->writeLog(QStringLiteral("строка номер %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(30, QLatin1Char('x')));
    log.log()->writeLog(QStringLiteral("последняя строка"));

    bool ok = false;
    const QByteArray reply =
        serveWhile([&] { return FramedClient::request(port, "<command type='LOGFROMSERVER'/>", &ok); });
    QVERIFY(ok);
    QVERIFY(log.bytes().size() > 100000);
    QVERIFY(reply.size() <= MaxFrameBody);
    // Within 200 bytes of the limit: the only room lost is where the cut moves forward to the
    // start of a line.
    QVERIFY(reply.size() > MaxFrameBody - 200);
    // The newest lines, from the start of a line on.
    const QByteArray all = log.bytes();
    // The reply has to be a tail of the log whose first byte follows a '\n', which means it begins
    // a line.
    const int at = all.indexOf(reply);
    QVERIFY(at > 0);
    QCOMPARE(all.at(at - 1), '\n');
    QVERIFY(reply.contains(QStringLiteral("последняя строка\n").toUtf8()));
    QVERIFY(reply.contains("decodeXML::setContentAndRun"));
}

void TcpServerTest::replyUpToOneFrameIsSentWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    // Replies one byte under, exactly at and one byte over MaxFrameBody. Only the first two are
    // sent.
    QTest::newRow("a byte short of the frame") << MaxFrameBody - 1 << true;
    QTest::newRow("the whole frame") << MaxFrameBody << true;
    QTest::newRow("a byte past it") << MaxFrameBody + 1 << false;
}

// The refusal of an unknown protocol repeats it upper-cased: 10000 "ΐ" of
// two bytes each become six, and the rest, "p", one byte each, fills the
// reply to the size wanted from a command well within one frame.
void TcpServerTest::replyUpToOneFrameIsSentWhole()
{
    QFETCH(int, size);
    QFETCH(bool, sent);
    const QString refusal = QStringLiteral("unknown tag protocol in<command>  ");
    const int wide = 10000;
    // For a size of 65535: the refusal is 34 characters, the 10000 wide characters become 60000
    // bytes in the reply, and 65535 - 34 - 60000 = 5501 "p" fill the rest. The command carries
    // only 20000 bytes of wide characters.
    const QString protocol = QString(wide, QChar(0x0390)) + QString(size - refusal.size() - 6 * wide, QLatin1Char('p'));
    const QByteArray command = QStringLiteral("<command type='X-REPORT' protocol='%1'/>").arg(protocol).toUtf8();
    QVERIFY(command.size() <= MaxFrameBody);
    // The expected reply is built the way the server is expected to build its refusal, and its
    // size has to come out at exactly the size in the row.
    const QByteArray reply = (refusal + protocol.toUpper()).toUtf8();
    QCOMPARE(reply.size(), size);

    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    const Exchange e = serveWhile([&] { return converse(port, { tcpFrame(command) }); });
    QVERIFY(e.greeted);
    QCOMPARE(e.replied, sent);
    // A reply over the limit sends nothing at all; the client reads no partial frame.
    QCOMPARE(e.reply.size(), sent ? size : 0);
    if (sent)
        QVERIFY(e.reply == reply);
    QVERIFY(e.closed);
    // The completion line appears in the log only when the reply went out.
    QCOMPARE(log.find(QStringLiteral("newConnection завершился")) > 0, sent);
}

void TcpServerTest::replyTooLongForOneFrameIsNotSent()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    // The refusal of an unknown protocol repeats it: the reply outgrows the frame.
    const QByteArray command = "<command type='X' ip='127.0.0.1' protocol='" + QByteArray(65480, 'P') + "'/>";
    QVERIFY(command.size() <= MaxFrameBody);

    const Exchange e = serveWhile([&] { return converse(port, { tcpFrame(command) }); });
    QVERIFY(e.greeted);
    QVERIFY(!e.replied);
    QVERIFY(e.closed);
    QVERIFY(e.reply.isEmpty());
    QVERIFY(log.find(QStringLiteral("байт не помещается в один пакет (не более 65535 байт), не посылаем")) > 0);
    // As with a reply one byte too long, the server never logs completion after refusing to send.
    QVERIFY(log.find(QStringLiteral("newConnection завершился")) < 0);
}

// The refusal of an unknown protocol repeats it upper-cased, and upper-cased
// "ΐ" takes six bytes where it took two: a command of one frame gets a
// reply of three. It is not sent, and the log keeps no more of it than one
// frame, cut where a character begins.
void TcpServerTest::replyTooLongIsLoggedOneFrameWorth()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    const QString protocol(32000, QChar(0x0390));
    const QByteArray command = QStringLiteral("<command type='X-REPORT' protocol='%1'/>").arg(protocol).toUtf8();
    QVERIFY(command.size() <= MaxFrameBody);
    const QByteArray reply = (QStringLiteral("unknown tag protocol in<command>  ") + protocol.toUpper()).toUtf8();
    // 34 bytes of refusal plus 32000 characters of 6 bytes each make 192034, the length the log
    // line below reports. The command is only 38 + 64000 = 64038 bytes.
    QCOMPARE(reply.size(), 34 + 6 * 32000);
    const int before = log.bytes().size();

    const Exchange e = serveWhile([&] { return converse(port, { tcpFrame(command) }); });
    QVERIFY(e.greeted);
    QVERIFY(!e.replied);
    QVERIFY(e.closed);
    // 34 one-byte characters, then two-byte ones: the last whole one ends a
    // byte short of the frame.
    const int kept = MaxFrameBody - 1;
    QVERIFY(log.text().contains(QStringLiteral("]: -->  ") + QString::fromUtf8(reply.left(kept))
                                + QStringLiteral(" ... (ответ длиной 192034 байт, в лог записаны первые 65534)\n")));
    const int grown = log.bytes().size() - before;
    // The log may grow by the logged command, one frame of reply and at most 4096 bytes of other
    // lines; the full 192034-byte reply does not go into it.
    QVERIFY2(grown < command.size() + MaxFrameBody + 4096, QByteArray::number(grown));
    QVERIFY(log.find(QStringLiteral("байт не помещается в один пакет (не более 65535 байт), не посылаем")) > 0);
}

void TcpServerTest::logsTheConversation()
{
    TestLog log;
    {
        P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
        const quint16 port = server.serverPort();
        bool ok = false;
        serveWhile([&] { return FramedClient::request(port, "<command type='CONNECT_IP'/>", &ok); });
        QVERIFY(ok);
        // Lets pending events run before the server is destroyed, so the lines for the close are
        // written first.
        QCoreApplication::processEvents();
    }
    // The log lines of one whole conversation, from construction through greeting, command, reply
    // and close to destruction, in the order they must appear.
    QVERIFY(log.hasInOrder({
        QStringLiteral("P_TcpServer::P_TcpServer"),
        QStringLiteral("слушаем 127.0.0.1:0"),
        QStringLiteral("incomingConnection handle = "),
        QStringLiteral(" size=1"),
        QStringLiteral(" newConnection  threadId = "),
        QStringLiteral("  count= 1"),
        QStringLiteral("socketDescriptor = "),
        QStringLiteral("-->  READY"),
        QStringLiteral("--> шлем 5 байт"),
        QStringLiteral("сработал waitForReadyRead"),
        QStringLiteral("readFromClient  socketID="),
        QStringLiteral("длина принимаемого блока будет _nNextBlockSize=28 уже подошли bytesAvailable=28"),
        QStringLiteral("<-- "),
        QStringLiteral("<command type='CONNECT_IP'/>"),
        QStringLiteral("создаем decodeXML"),
        QStringLiteral("--------------CONNECT_IP OK------------------"),
        QStringLiteral("удаляем decodeXML"),
        QStringLiteral("-->  OK"),
        QStringLiteral("--> шлем 2 байт"),
        QStringLiteral("signal disconnected() socket закрылся"),
        QStringLiteral("сокет -1 close()"),
        QStringLiteral("newConnection завершился"),
        QStringLiteral("P_TcpServer::~P_TcpServer"),
    }));
}

void TcpServerTest::listenFailureLeavesServerIdle()
{
    TestLog log;
    P_TcpServer first(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const QString port = QString::number(first.serverPort());
    // A second server on the port the first holds cannot listen, and it logs the address and port
    // it tried.
    P_TcpServer second(nullptr, QStringLiteral("127.0.0.1"), port, log.log());
    QVERIFY(!second.isListening());
    QVERIFY(log.find(QStringLiteral("не удается стартовать сервер ip='127.0.0.1' :") + port) > 0);
}

void TcpServerTest::noAddressOrPortIsNotListenedOn_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<quint16>("probe"); // must not answer on 127.0.0.1

    // Qt takes a null address as every address of the host.
    const quint16 free = _nothingListens.port();
    const QString port = QString::number(free);
    QTest::newRow("host name") << "localhost" << port << "ip='' :" + port << free;
    QTest::newRow("empty address") << "" << port << "ip='' :" + port << free;
    QTest::newRow("no address found") << "?????" << port << "ip='' :" + port << free;
    // 16 bits of these are a port, but not the one asked for.
    const QString past = QString::number(free + 65536);
    // free + 65536 has the same low 16 bits as free, so a server that kept only those bits would
    // listen on free, which the probe then finds.
    QTest::newRow("port past 65535") << "127.0.0.1" << past << "ip='127.0.0.1' :" + past << free;
    // free - 65536, a negative value, shares those same low 16 bits.
    QTest::newRow("negative port") << "127.0.0.1" << QString::number(int(free) - 65536)
                                   << QStringLiteral("ip='127.0.0.1' :%1").arg(int(free) - 65536) << free;
    // A port the system picks is one no client knows.
    QTest::newRow("port not a number") << "127.0.0.1" << "port" << "ip='127.0.0.1' :0" << quint16(0);
}

void TcpServerTest::noAddressOrPortIsNotListenedOn()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, logged);
    QFETCH(quint16, probe);
    TestLog log;
    P_TcpServer server(nullptr, ip, port, log.log());
    QVERIFY(!server.isListening());
    QVERIFY2(log.find(QStringLiteral("не удается стартовать сервер ") + logged + "\n") > 0, qPrintable(log.text()));
    QVERIFY(log.find(QStringLiteral("слушаем")) < 0);
    // Nothing may answer on the free port: the server listens on no address at all, not on some
    // other one.
    if (probe)
        QVERIFY(!FramedClient().connectTo(probe));
}

// More clients at once than Qt's own listen queue holds: each is greeted
// and served in its turn.
void TcpServerTest::burstOfClientsWaitsItsTurn()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    // 200 clients, more than Qt's own listen queue holds, as the comment above says.
    const int burst = 200;
    const QByteArray command = "<command type='CONNECT_IP'/>";

    const int served = serveWhile([&] {
        // The first client holds the server while the burst connects.
        FramedClient holder;
        QByteArray greeting;
        holder.connectTo(port);
        holder.readFrame(greeting, 5000);
        // Counters shared by the client threads; they are atomic because every thread updates
        // them.
        std::atomic<int> connected { 0 };
        std::atomic<int> ok { 0 };
        std::vector<std::thread> clients;
        for (int i = 0; i < burst; ++i) {
            clients.emplace_back([&] {
                FramedClient client;
                if (!client.connectTo(port))
                    return;
                // Only clients whose connect succeeded are counted, so if any fails, the wait
                // below runs out its 5000 ms.
                ++connected;
                QByteArray hello, reply;
                if (client.readFrame(hello, 20000) && hello == "READY" && client.sendFrame(command)
                    && client.readFrame(reply, 20000) && reply == "OK")
                    ++ok;
            });
        }
        QElapsedTimer timer;
        timer.start();
        // The holder keeps the server busy until every client is connected, or until 5000 ms have
        // passed.
        while (connected < burst && timer.elapsed() < 5000)
            QThread::msleep(10);
        QByteArray reply;
        // Finishing the holder's command frees the server to take the waiting clients one by one.
        holder.sendFrame(command);
        holder.readFrame(reply, 5000);
        // Every thread must be joined before the lambda returns, since each one captures local
        // variables by reference.
        for (std::thread &client : clients)
            client.join();
        return ok.load();
    }, 120000);
    // Every client in the burst has to be greeted and get OK.
    QCOMPARE(served, burst);
}

void TcpServerTest::halfClosedClientGetsItsReply_data()
{
    QTest::addColumn<bool>("beforeGreeting");
    QTest::newRow("after the frame") << false;
    // In the second row the client ends its input before it has read the greeting.
    QTest::newRow("frame and end of input before the greeting") << true;
}

// Some clients end their input right after the frame; the connection still
// carries the reply back.
void TcpServerTest::halfClosedClientGetsItsReply()
{
    QFETCH(bool, beforeGreeting);
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();

    const Exchange e = serveWhile([&] {
        Exchange out;
        FramedClient client;
        client.connectTo(port);
        if (!beforeGreeting)
            out.greeted = client.readFrame(out.greeting, 5000);
        client.sendFrame("<command type='CONNECT_IP'/>");
        // Ends only the client's sending side; the reply can still come back on the same
        // connection.
        client.shutdownWrite();
        if (beforeGreeting)
            out.greeted = client.readFrame(out.greeting, 5000);
        out.replied = client.readFrame(out.reply, 10000);
        out.closed = client.waitClosed(10000);
        return out;
    });
    QVERIFY(e.greeted);
    QCOMPARE(e.greeting, QByteArray("READY"));
    QVERIFY(e.replied);
    QCOMPARE(e.reply, QByteArray("OK"));
    QVERIFY(e.closed);
    // The server sends OK and logs completion even though the client's input ended early.
    QVERIFY(log.hasInOrder({ QStringLiteral("-->  OK"), QStringLiteral("newConnection завершился") }));
}

QTEST_GUILESS_MAIN(TcpServerTest)
#include "tst_tcpserver.moc"
