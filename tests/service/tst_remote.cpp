/*
 * These tests cover runRemote, the client side of a forwarded command, against TcpPeer servers
 * scripted with a greeting and a reply. They also cover the two text helpers removeCommandIp and
 * newestLinesThatFit. The bool passed to runRemote picks the ESC/POS printer path (true), which
 * sends raw bytes, or the forwarding path (false), which waits for a greeting and exchanges
 * tcpFrame frames. Each case checks the returned QVariant and what the peer received on its first
 * connection. Where a TestLog is passed, it also checks the order of log lines.
 */
#include "service/core/commandtext.h"
#include "service/core/tcpframe.h"
#include "tests/fixtures/loopbackport.h"
#include "tests/fixtures/runremote.h"
#include "tests/fixtures/tcppeer.h"
#include "tests/fixtures/testlog.h"

#include <QtTest>

// Needed for the QVariant column in printer_data, whose result is either an int 1 or an error
// string.
Q_DECLARE_METATYPE(QVariant)

namespace {

// A peer that sends greeting when a client connects and answers a received frame with reply; the
// caller frames both.
TcpPeer::Script serverScript(const QByteArray &greeting, const QByteArray &reply)
{
    TcpPeer::Script script;
    script.greeting = greeting;
    script.answerFrame = true;
    script.reply = reply;
    return script;
}

} // namespace

class RemoteTest : public QObject
{
    Q_OBJECT
private slots:
    void forwardsToServer_data();
    void forwardsToServer();
    void forwardedTextLosesOnlyItsIp();
    void greetingNeverComes();
    void serverNotThere_data();
    void serverNotThere();
    void portOutOfRange_data();
    void portOutOfRange();
    void commandTooLongForOneFrame();
    void printer_data();
    void printer();
    void printerNotThere();
    void missingTarget_data();
    void missingTarget();
    void removeCommandIp_data();
    void removeCommandIp();
    void newestLinesThatFit_data();
    void newestLinesThatFit();

private:
    // Where nothing listens while the cases run.
    ClosedPort _nothingListens;
};

void RemoteTest::forwardsToServer_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("commandSent");

    const QByteArray ok = tcpFrame("OK");
    // Only a READY greeting lets the command through; any other greeting becomes the result, and
    // nothing is sent.
    QTest::newRow("READY") << tcpFrame("READY") << ok << QStringLiteral("OK") << true;
    QTest::newRow("BUSY") << tcpFrame("BUSY") << ok << QStringLiteral("BUSY - сервер занят") << false;
    QTest::newRow("other greeting") << tcpFrame("HELLO") << ok << QStringLiteral("HELLO") << false;
    // The header announces 5 bytes but only 2 follow, so the result is the question-mark text.
    QTest::newRow("greeting cut short") << QByteArray("\x00\x05RE", 4) << ok << QStringLiteral("???????") << false;
    QTest::newRow("reply of 200 bytes") << tcpFrame("READY") << tcpFrame(QByteArray(200, 'z'))
                                        << QString(200, QLatin1Char('z')) << true;
    QTest::newRow("empty reply") << tcpFrame("READY") << tcpFrame(QByteArray()) << QString() << true;
    // The frame holds 9 bytes: 4 for "да", the NUL, and 4 for "не". The result ends at the NUL.
    QTest::newRow("reply cut at NUL") << tcpFrame("READY") << tcpFrame(QByteArray("да\0нет", 9))
                                      << QStringLiteral("да") << true;
    // The header announces 9 bytes but only "OK" follows.
    QTest::newRow("reply cut short") << tcpFrame("READY") << QByteArray("\x00\x09OK", 4) << QStringLiteral("???????")
                                     << true;
}

void RemoteTest::forwardsToServer()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(bool, commandSent);
    TcpPeer server(serverScript(greeting, reply));
    const QString xml = QStringLiteral("<command type='X-REPORT' ip='127.0.0.1' tcpPort='%1' protocol='FISCALREGISTER'/>")
                            .arg(server.port());
    TestLog log;
    const QVariant got = runRemote(xml, false, log.log());
    // On this path every row's result is a string, even "OK".
    QCOMPARE(got.userType(), int(QMetaType::QString));
    QCOMPARE(got.toString(), result);
    QVERIFY(server.waitForConnections(1, 5000));
    // received(0) is what the first connection sent; it is empty whenever the greeting was not
    // READY.
    QCOMPARE(!server.received(0).isEmpty(), commandSent);
    // The connect, the reply and both deletions are logged in this order for every row.
    QVERIFY(log.hasInOrder({ QStringLiteral("создаем remote"), QStringLiteral("connectToHost 127.0.0.1 : %1 thread=").arg(server.port()),
                             QStringLiteral("signal connected() socket "), QStringLiteral("приняли от Сервера "),
                             QStringLiteral("удаляем remote"), QStringLiteral("удаляем сокет  socketID=-1") }));
}

void RemoteTest::forwardedTextLosesOnlyItsIp()
{
    TcpPeer server(serverScript(tcpFrame("READY"), tcpFrame("OK")));
    const QString xml = QStringLiteral("<command type='CHECK' ip='127.0.0.1'  tcpPort='%1' protocol='FISCALREGISTER' "
                                       "Port='/dev/ttyS0'><sales><Str>ip='10.0.0.1' чек</Str></sales></command>")
                            .arg(server.port());
    TestLog log;
    QCOMPARE(runRemote(xml, false, log.log()), QVariant(QStringLiteral("OK")));
    QVERIFY(server.waitForConnections(1, 5000));
    // The ip attribute is removed together with the blank before it, which keeps the two blanks
    // that followed it.
    const QString expected = QStringLiteral("<command type='CHECK'  tcpPort='%1' protocol='FISCALREGISTER' "
                                            "Port='/dev/ttyS0'><sales><Str>ip='10.0.0.1' чек</Str></sales></command>")
                                 .arg(server.port());
    QCOMPARE(server.received(0), tcpFrame(expected.toUtf8()));
    // The first count is the characters of the text; the write() count is its UTF-8 bytes plus the
    // 2-byte length header. The reply "OK" is logged as a 2-byte packet and as hex -4F-4B.
    QVERIFY(log.hasInOrder({ QStringLiteral("--> sendToServerFromFile посылаем  %1 символов \n ").arg(expected.size()),
                             expected, QStringLiteral("write()=%1 ").arg(expected.toUtf8().size() + 2),
                             QStringLiteral("write()= OK "), QStringLiteral("длина принимаемого пакета =2"),
                             QString(58, QLatin1Char('=')), QStringLiteral("-4F-4B"), QStringLiteral("<--- =OK") }));
}

void RemoteTest::greetingNeverComes()
{
    TcpPeer::Script script;
    // The peer closes without sending a greeting, so no READY or BUSY ever arrives.
    script.closeAfterGreeting = true;
    TcpPeer server(script);
    TestLog log;
    const QString text = QStringLiteral("удаленный сервер после соединения не посылает READY или BUSY  в течении 30000 "
                                        "мс , см. параметр waitForReadyRead");
    const QVariant got = runRemote(
        QStringLiteral("<command type='X-REPORT' ip='127.0.0.1' tcpPort='%1'/>").arg(server.port()), false, log.log());
    QCOMPARE(got.toString(), text);
    // The failure first, then the disconnect it leads to.
    QVERIFY(log.hasInOrder({ text, QStringLiteral("попытаемся disconnectFromHost()"), QStringLiteral("удаляем remote") }));
}

void RemoteTest::serverNotThere_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("nothing listens") << QString::number(_nothingListens.port());
    // A port that is not a number gives the same reply as a port where nothing listens.
    QTest::newRow("port not a number") << QStringLiteral("abc");
}

void RemoteTest::serverNotThere()
{
    QFETCH(QString, port);
    const QVariant got =
        runRemote(QStringLiteral("<command type='X-REPORT' ip='127.0.0.1' tcpPort='%1'/>").arg(port), false);
    QCOMPARE(got.toString(), QStringLiteral("fr удаленный сервер не отвечает в течении 10000 мс , см. параметр "
                                            "waitForConnected"));
}

void RemoteTest::portOutOfRange_data()
{
    QTest::addColumn<bool>("escPos");
    QTest::addColumn<int>("offset");
    // Each offset keeps the low 16 bits equal to the peer's port, so a port number that wrapped
    // around would reach the listening peer.
    QTest::newRow("forwarding, past 65535") << false << 65536;
    QTest::newRow("forwarding, far past 65535") << false << 3 * 65536;
    QTest::newRow("printer, past 65535") << true << 65536;
    QTest::newRow("printer, negative") << true << -65536;
}

// A port text outside 0 to 65535 does not wrap around to the 16 bits of a
// port that something listens on: it is no port at all.
void RemoteTest::portOutOfRange()
{
    QFETCH(bool, escPos);
    QFETCH(int, offset);
    TcpPeer server(serverScript(tcpFrame("READY"), tcpFrame("OK")));
    // For example, a peer on 40000 with an offset of 65536 gives "105536".
    const QString port = QString::number(int(server.port()) + offset);
    const QVariant got = runRemote(
        QStringLiteral("<command type='CONNECT_IP' ip='127.0.0.1' tcpPort='%1'>1B</command>").arg(port), escPos);
    QCOMPARE(got.toString(), (escPos ? QStringLiteral("esc pos") : QStringLiteral("fr"))
                 + QStringLiteral(" удаленный сервер не отвечает в течении 10000 мс , см. параметр waitForConnected"));
    // No connection reached the peer within 300 ms.
    QVERIFY(!server.waitForConnections(1, 300));
}

void RemoteTest::commandTooLongForOneFrame()
{
    TcpPeer server(serverScript(tcpFrame("READY"), tcpFrame("OK")));
    // 40000 Cyrillic letters: fewer characters than the frame holds, more bytes.
    const QString xml = QStringLiteral("<command type='X' ip='127.0.0.1' tcpPort='%1'><sales><Str>%2</Str></sales></command>")
                            .arg(server.port())
                            .arg(QString(40000, QChar(0x0416)));
    // U+0416 takes two bytes in UTF-8, so the text is over 80000 bytes against the limit of 65535.
    const QVariant got = runRemote(xml, false);
    QVERIFY2(got.toString().startsWith(QStringLiteral("команда длиной ")), qPrintable(got.toString()));
    QVERIFY(got.toString().endsWith(QStringLiteral("байт не помещается в один пакет (не более 65535 байт), не посылаем")));
    // The connection is made before the size is rejected, but nothing is written on it.
    QVERIFY(server.waitForConnections(1, 5000));
    QVERIFY(server.received(0).isEmpty());
}

void RemoteTest::printer_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArray>("bytes");

    const QString bad = QStringLiteral("str_to_uchar: строку  невозможно преобразовать в uchar");
    // The text is two-digit hex bytes separated by single blanks; a valid text returns int 1, and
    // the peer gets exactly those bytes.
    QTest::newRow("two bytes") << QStringLiteral("SENDBYTES") << QStringLiteral("1B 40") << QVariant(1)
                               << QByteArray("\x1b\x40");
    QTest::newRow("lower-case digits and type") << QStringLiteral("sendbytes") << QStringLiteral("1b 40 0")
                                                << QVariant(1) << QByteArray("\x1b\x40\x00", 3);
    // An empty piece between blanks or at either end, or an empty text, fails conversion with an
    // empty string in the message.
    QTest::newRow("two blanks") << QStringLiteral("SENDBYTES") << QStringLiteral("1B  40") << QVariant(bad)
                                << QByteArray();
    QTest::newRow("leading blank") << QStringLiteral("SENDBYTES") << QStringLiteral(" 1B") << QVariant(bad)
                                   << QByteArray();
    QTest::newRow("trailing blank") << QStringLiteral("SENDBYTES") << QStringLiteral("1B ") << QVariant(bad)
                                    << QByteArray();
    QTest::newRow("empty text") << QStringLiteral("SENDBYTES") << QString() << QVariant(bad) << QByteArray();
    // A piece longer than two digits is refused before conversion.
    QTest::newRow("three digits") << QStringLiteral("SENDBYTES") << QStringLiteral("1B 100")
                                  << QVariant(QStringLiteral("строка 100 должна быть не больне 2 символов")) << QByteArray();
    QTest::newRow("not hex") << QStringLiteral("SENDBYTES") << QStringLiteral("G1")
                             << QVariant(QStringLiteral("str_to_uchar: строку G1 невозможно преобразовать в uchar"))
                             << QByteArray();
    // connect_ip only connects: the result is 1 and no bytes are sent.
    QTest::newRow("connection test") << QStringLiteral("connect_ip") << QStringLiteral("1B") << QVariant(1)
                                     << QByteArray();
    // The unknown type is reported in upper case.
    QTest::newRow("unknown type") << QStringLiteral("print") << QStringLiteral("1B") << QVariant(QStringLiteral(
                                         "параметр type имеет недопустимое значение PRINT"))
                                  << QByteArray();
}

void RemoteTest::printer()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QVariant, result);
    QFETCH(QByteArray, bytes);
    // The printer path works without any greeting or reply from the peer.
    TcpPeer printer;
    const QString xml = QStringLiteral("<command type='%1' ip='127.0.0.1' tcpPort='%2' protocol='ESCPOS'>%3</command>")
                            .arg(type)
                            .arg(printer.port())
                            .arg(text);
    TestLog log;
    const QVariant got = runRemote(xml, true, log.log());
    // The type is compared first, so an int 1 and a string cannot pass for each other.
    QCOMPARE(got.userType(), result.userType());
    QCOMPARE(got, result);
    QVERIFY(printer.waitForConnections(1, 5000));
    QCOMPARE(printer.received(0), bytes);
    QVERIFY(log.hasInOrder({ QStringLiteral("remote::runEscPos"), QStringLiteral("remote::runEscPos() connected OK") }));
    // A rejected text leaves the connection to the deletion: the object
    // reports nothing once it is being destroyed.
    QVERIFY2(log.lastLine().startsWith(QStringLiteral("удаляем сокет  socketID=")), qPrintable(log.lastLine()));
}

void RemoteTest::printerNotThere()
{
    TestLog log;
    const QString text = QStringLiteral("esc pos удаленный сервер не отвечает в течении 10000 мс , см. параметр "
                                        "waitForConnected");
    const QVariant got = runRemote(
        QStringLiteral("<command type='PRINT' ip='127.0.0.1' tcpPort='%1'>1B</command>").arg(_nothingListens.port()), true,
        log.log());
    QCOMPARE(got.toString(), text);
    // The error is logged before the disconnect attempt.
    QVERIFY(log.hasInOrder({ text, QStringLiteral("попытаемся disconnectFromHost()") }));
}

void RemoteTest::missingTarget_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("escPos");
    QTest::addColumn<QString>("result");
    QTest::newRow("no ip") << QStringLiteral("type='SENDBYTES' tcpPort='9100'") << true
                           << QStringLiteral("в xml команде не указан параметр ip");
    QTest::newRow("no port") << QStringLiteral("type='SENDBYTES' ip='127.0.0.1'") << true
                             << QStringLiteral("в xml команде не указан параметр tcpPort");
    QTest::newRow("empty port, forwarding") << QStringLiteral("type='X' ip='127.0.0.1' tcpPort=''") << false
                                            << QStringLiteral("в xml команде не указан параметр tcpPort");
    QTest::newRow("no type") << QStringLiteral("ip='127.0.0.1' tcpPort='9100'") << true
                             << QStringLiteral("в xml команде не указан параметр type");
}

void RemoteTest::missingTarget()
{
    QFETCH(QString, attributes);
    QFETCH(bool, escPos);
    QFETCH(QString, result);
    TestLog log;
    QCOMPARE(runRemote(QStringLiteral("<command %1/>").arg(attributes), escPos, log.log()), QVariant(result));
    // The error is logged, and no connection is attempted.
    QVERIFY(log.find(result) > 0);
    QVERIFY(log.find(QStringLiteral("connectToHost")) < 0);
}

void RemoteTest::removeCommandIp_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("forwarded");
    // The attribute is removed with the blank before it; quotes may be double, and blanks may
    // surround '='.
    QTest::newRow("single quotes") << QStringLiteral("<command type='X' ip='1.2.3.4' tcpPort='1'/>")
                                   << QStringLiteral("<command type='X' tcpPort='1'/>");
    QTest::newRow("double quotes, blanks around =") << QStringLiteral("<command ip = \"h\"\ttype='X'>t</command>")
                                                    << QStringLiteral("<command\ttype='X'>t</command>");
    // The prolog and a comment that contains <command ip=…> stay as they are. The removal applies
    // only in the real start tag, where the newline before ip is removed too.
    QTest::newRow("after the prolog")
        << QStringLiteral("<?xml version='1.0'?>\n<!-- <command ip='c'> -->\n<command\nip='h'/>")
        << QStringLiteral("<?xml version='1.0'?>\n<!-- <command ip='c'> -->\n<command/>");
    // clientip, an ip inside another attribute's value, and a child element's ip all stay.
    QTest::newRow("only the command's own ip")
        << QStringLiteral("<command clientip='a' note=\" ip='b'\" ip='c'><sale ip='d'/></command>")
        << QStringLiteral("<command clientip='a' note=\" ip='b'\"><sale ip='d'/></command>");
    // Without an ip attribute the text is returned unchanged, including the trailing blank.
    QTest::newRow("no ip") << QStringLiteral("<command type='X' >ip='x'</command>")
                           << QStringLiteral("<command type='X' >ip='x'</command>");
}

void RemoteTest::removeCommandIp()
{
    QFETCH(QString, xml);
    QFETCH(QString, forwarded);
    QCOMPARE(::removeCommandIp(xml), forwarded);
}

void RemoteTest::newestLinesThatFit_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("sent");
    // Each line is 100 bytes. exact ends between MaxFrameBody - 100 and MaxFrameBody - 1 bytes, so
    // it fits whole.
    const QByteArray line = QByteArray(99, 'a') + '\n';
    QByteArray exact;
    while (exact.size() < MaxFrameBody - 100)
        exact += line;
    QTest::newRow("fits") << exact << exact;
    // big is exact + 212 bytes. Dropping "first\n" and one line leaves exact + 106, which is above
    // MaxFrameBody since exact is at least MaxFrameBody - 100. Dropping a second line leaves exact
    // + 6, which fits.
    const QByteArray big = "first\n" + exact + QByteArray(200, 'b') + "\nlast\n";
    QTest::newRow("tail from a line start") << big << (exact + QByteArray(200, 'b') + "\nlast\n").mid(2 * line.size());
    // This is MaxFrameBody + 11 bytes; dropping the 11-byte first line leaves exactly
    // MaxFrameBody, starting at a line start.
    QByteArray cutAtLineStart = QByteArray(10, 'c') + '\n' + QByteArray(MaxFrameBody - 1, 'd') + '\n';
    QTest::newRow("cut falls on a line start") << cutAtLineStart << cutAtLineStart.mid(11);
}

void RemoteTest::newestLinesThatFit()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, sent);
    const QByteArray got = ::newestLinesThatFit(log);
    // The result is never more than one frame body.
    QVERIFY(got.size() <= MaxFrameBody);
    QCOMPARE(got.size(), sent.size());
    QCOMPARE(got, sent);
}

QTEST_GUILESS_MAIN(RemoteTest)
#include "tst_remote.moc"
