// Whole commands through the server on a simulated Shtrih-family register:
// a client on 127.0.0.1, P_TcpServer, the router, the runner, Fr1 and the
// register on a pseudo-terminal, with the exact frames on the serial line.

#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/loopbackport.h"
#include "tests/fixtures/serverthread.h"
#include "tests/fixtures/serving.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/testserver.h"
#include "tests/shtrih/shtrihrig.h"

namespace {

// Placed after the command code in both frames built below.
const QByteArray Password = hex("1E000000");

// Builds the expected sale frame: code 0x80, the password, a 5-byte quantity, a 5-byte price, the
// section byte and 44 zero bytes, all wrapped by ShtrihSim::frame. The counts are little-endian,
// so "D0 07 00 00 00" is 2000 for kol='2' and "D2 04 00 00 00" is 1234 for pr='12.34'.
QByteArray saleFrame(const char *quantity, const char *price, int section)
{
    return ShtrihSim::frame(hex("80") + Password + hex(quantity) + hex(price) + char(section) + QByteArray(44, '\0'));
}

// Builds the expected closing frame: code 0x85, the password, 20 bytes of payment sums and 46 zero
// bytes.
QByteArray finishFrame(const char *sums)
{
    return ShtrihSim::frame(hex("85") + Password + hex(sums) + QByteArray(46, '\0'));
}

// Every command as the happy path puts it on the line: ENQ, the frame, and
// the ACK for the register's answer.
QByteArray lineOf(const QList<QByteArray> &frames)
{
    QByteArray line;
    // There is one exchange per frame, in the order given, so the result can be compared byte for
    // byte with everything the register received.
    for (const QByteArray &frame : frames)
        line += hex("05") + frame + hex("06");
    return line;
}

// Wraps attributes and body into a register command aimed at the simulator's pseudo-terminal, so
// every test reaches the register started in init().
QString command(const ShtrihSim &sim, const QString &attributes, const QString &body = QString())
{
    return registerCommand(sim.portName(), attributes, body);
}

} // namespace

// Each test function gets a new TestServer and ShtrihSim through init() and cleanup(), so no
// frame, journal entry or log line carries over from another test.
class EndToEndShtrihTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wholeReceipt();
    void reports_data();
    void reports();
    void failedFinishIsCancelled();
    void checksBeforeTheLine_data();
    void checksBeforeTheLine();
    void portThatCannotBeOpened();
    void doubleQuotedIpPrintsHere();
    void forwardedToAnotherServersRegister();
    void receiptForAClientThatEndedItsInput();
    void documentTypeReachesNoRegister();

private:
    // Sends the XML to the server under test and returns the reply text, which the tests compare
    // with "OK" or with an error message.
    QString request(const QString &xml) const { return _server->request(xml); }

    TestServer *_server = nullptr;
    ShtrihSim *_sim = nullptr;
};

void EndToEndShtrihTest::init()
{
    _server = new TestServer;
    _sim = new ShtrihSim;
    // If the simulator fails to start, the test function ends here, before any command is sent.
    QVERIFY(_sim->start());
}

void EndToEndShtrihTest::cleanup()
{
    // QtTest calls cleanup() after every test function, including one that failed, so the next
    // test starts from new objects.
    delete _server;
    delete _sim;
}

void EndToEndShtrihTest::wholeReceipt()
{
    // The text is longer than 36 characters, so the register has to wrap it across two printed
    // lines.
    const QString cashier = QStringLiteral("Кассир: Иванова Мария Петровна, смена 12");
    // The receipt has Typ, two payments, a text line, a line filled with '=' and two sales: 2 at
    // 12.34 in the default section 1, and one at 200 in section 2.
    const QString xml = command(*_sim, QStringLiteral("type='check' BaudRate='115200' DRV='1'"),
                                QStringLiteral("<parameters Typ='1'/><summs Summ1='150' Summ2='100'/>"
                                               "<sales><Str>%1</Str><Str act='fill'>=</Str>"
                                               "<sale kol='2' pr='12.34'/><sale pr='200' section='2'/></sales>")
                                    .arg(cashier));
    QCOMPARE(request(xml), QStringLiteral("OK"));

    // Three commands come before the receipt. Then there is one 0x17 per printed line (two for the
    // wrapped cashier text, one for the '=' line), one 0x80 per sale, and 0x85 to close. Indices
    // 6, 7 and 8 below follow from this order.
    QCOMPARE(_sim->commandCodes(), QList<int>({ 0xFC, 0x26, 0x10, 0x17, 0x17, 0x17, 0x80, 0x80, 0x85 }));
    const QList<QByteArray> frames = _sim->frames();
    QCOMPARE(frames.at(6), saleFrame("D0 07 00 00 00", "D2 04 00 00 00", 1));
    // Leaving out kol gives "E8 03 00 00 00", which is 1000 on the same scale as 2000 for kol='2';
    // a price of 200 becomes 20000 ("20 4E").
    QCOMPARE(frames.at(7), saleFrame("E8 03 00 00 00", "20 4E 00 00 00", 2));
    // Four 5-byte sums: 15000 for Summ1='150', 10000 for Summ2='100', and zeros for the two
    // payments not given.
    QCOMPARE(frames.at(8), finishFrame("98 3A 00 00 00 10 27 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    // Waits up to 2 s until the simulator holds as many bytes as the expected exchange, so the
    // comparison below does not read a line still being written.
    QVERIFY(_sim->waitForReceived(lineOf(frames).size(), 2000));
    QCOMPARE(_sim->received(), lineOf(frames));
    // Without WideOfString the width is 36: the cashier text breaks after character 36, and
    // act='fill' repeats '=' across the whole width.
    QCOMPARE(_sim->printedLines(), QStringList({ cashier.left(36), cashier.mid(36), QString(36, QLatin1Char('=')) }));
    const QStringList journal = _sim->journal();
    QVERIFY(!journal.isEmpty());
    // The total is 2 × 12.34 + 200 = 224.68 and the payment is 150 + 100 = 250.00, so the change
    // is 25.32.
    QCOMPARE(journal.last(), QStringLiteral("close  total 224.68, paid 250.00, change 25.32"));
    // Routing, creating the runner, opening and closing the pseudo-terminal, and deleting the port
    // and then the runner must all be logged before the reply.
    QVERIFY(_server->log().hasInOrder({ QStringLiteral("protocol==FISCALREGISTER"), QStringLiteral("создаем decodeAndRunFr"),
                               QStringLiteral("открыли COM порт ") + _sim->portName(),
                               QStringLiteral("успешно закрыли COM порт"), QStringLiteral("удаляем P_Serial_port"),
                               QStringLiteral("удаляем decodeAndRunFr"), QStringLiteral("-->  OK") }));
}

void EndToEndShtrihTest::reports_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("code");
    // Types match regardless of letter case, and DRV='01' is taken like DRV='1'; code is the one
    // command the register should see for each row.
    QTest::newRow("x report") << QStringLiteral("type='X-REPORT' BaudRate='9600' DRV='1'") << 0x40;
    QTest::newRow("z report, 14400 baud") << QStringLiteral("type='z-report' BaudRate='14400' DRV='1'") << 0x41;
    QTest::newRow("driver 01") << QStringLiteral("type='X-REPORT' BaudRate='115200' DRV='01'") << 0x40;
}

void EndToEndShtrihTest::reports()
{
    QFETCH(QString, attributes);
    QFETCH(int, code);
    QCOMPARE(request(command(*_sim, attributes)), QStringLiteral("OK"));
    // Exactly one exchange: unlike a receipt, a report sends no preliminary commands.
    const QByteArray line = lineOf({ commandFrame(code) });
    QVERIFY(_sim->waitForReceived(line.size(), 2000));
    QCOMPARE(_sim->received(), line);
}

void EndToEndShtrihTest::failedFinishIsCancelled()
{
    // This is the register's own error text for code 69, returned as the reply instead of OK.
    const QString error = QStringLiteral("код ошибки = 69  = Cумма всех типов оплаты меньше итога чека");
    // Summ1 of 5 against a sale at 10 makes the closing command fail, and WideOfString='30'
    // narrows printed lines to 30 characters.
    const QString xml = command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='1' WideOfString='30'"),
                                QStringLiteral("<parameters Typ='1'/><summs Summ1='5'/>"
                                               "<sales><sale pr='10'/></sales>"));
    QCOMPARE(request(xml), error);
    // The error text takes two lines of 30 characters; the register drops the
    // blank that ends the first.
    QCOMPARE(error.size(), 60);
    QCOMPARE(error.at(29), QLatin1Char(' '));
    // After 0x85 fails, five lines are printed, 0x88 cancels the receipt, and one more line is
    // printed.
    QCOMPARE(_sim->commandCodes(), QList<int>({ 0xFC, 0x26, 0x10, 0x80, 0x85, 0x17, 0x17, 0x17, 0x17, 0x17,
                                                0x88, 0x17 }));
    // The printed lines match the 0x17 commands one for one: five before the cancel and the dashed
    // line after it.
    QCOMPARE(_sim->printedLines(), QStringList({ QString(30, QLatin1Char('-')), QStringLiteral("--- чек некорректный --"),
                                                 error.left(29), error.mid(30),
                                                 QStringLiteral("--- отменяем --"),
                                                 QStringLiteral("-----------------------") }));
    const QStringList journal = _sim->journal();
    // The cancellation must be the next-to-last journal entry, not merely present somewhere.
    QCOMPARE(journal.mid(journal.size() - 2, 1), QStringList { QStringLiteral("cancel receipt") });
    QCOMPARE(_sim->mode(), 2);
    // The same error text also reaches the server log.
    QVERIFY(_server->log().find(error) > 0);
}

void EndToEndShtrihTest::checksBeforeTheLine_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("portOpened");
    // A rate outside the listed set is refused before the port is opened, so the log shows neither
    // an open nor a close.
    QTest::newRow("rate") << QStringLiteral("type='X-REPORT' BaudRate='300' DRV='1'") << QString()
                          << QStringLiteral("ERROR parameter BaudRate ??? 300 != (2400|4800|9600|19200|38400|57600|115200)")
                          << false;
    // The remaining rows are refused with the port opened and closed, but with no byte written to
    // it.
    QTest::newRow("unknown type") << QStringLiteral("type='Y-REPORT' BaudRate='9600' DRV='1'") << QString()
                                  << QStringLiteral("ERROR unknown command Y-REPORT") << true;
    QTest::newRow("no parameters") << QStringLiteral("type='CHECK' BaudRate='9600' DRV='1'")
                                   << QStringLiteral("<summs/><sales/>") << QStringLiteral("нет раздела <parameters>")
                                   << true;
    // Only a point may separate the fraction, so '1,5' is refused and nothing reaches the line.
    QTest::newRow("payment with a comma")
        << QStringLiteral("type='CHECK' BaudRate='9600' DRV='1'")
        << QStringLiteral("<parameters Typ='1'/><summs Summ1='1,5'/><sales><sale pr='1'/></sales>")
        << QStringLiteral("ERROR Summ1=1,5 не является десятичным числом (дробная часть отделяется точкой)") << true;
}

void EndToEndShtrihTest::checksBeforeTheLine()
{
    QFETCH(QString, attributes);
    QFETCH(QString, body);
    QFETCH(QString, reply);
    QFETCH(bool, portOpened);
    QCOMPARE(request(command(*_sim, attributes, body)), reply);
    // The line is drained before received() is checked, as in documentTypeReachesNoRegister.
    _sim->drain();
    QVERIFY(_sim->received().isEmpty());
    // A negative find() means the line is absent, so > 0 tests for its presence.
    QCOMPARE(_server->log().find(QStringLiteral("открыли COM порт ")) > 0, portOpened);
    QCOMPARE(_server->log().find(QStringLiteral("успешно закрыли COM порт")) > 0, portOpened);
}

void EndToEndShtrihTest::portThatCannotBeOpened()
{
    // The path does not exist, so opening it fails before any frame is sent.
    const QString xml = QStringLiteral("<command type='X-REPORT' protocol='FISCALREGISTER' Port='/nonexistent/tty' "
                                       "BaudRate='9600' DRV='1'/>");
    const QString text = QStringLiteral("не удается открыть com порт /nonexistent/tty ошибка открытия порта /nonexistent/tty");
    QCOMPARE(request(xml), text);
    // Here the runner is deleted before the serial port object, the reverse of the order seen
    // after a successful receipt.
    QVERIFY(_server->log().hasInOrder({ text, QStringLiteral("удаляем decodeAndRunFr"), QStringLiteral("удаляем P_Serial_port") }));
}

// The server drops an ip written in double quotes before the router sees
// it: the receipt is printed on this server's register, and nothing tries
// the address (where nothing listens).
void EndToEndShtrihTest::doubleQuotedIpPrintsHere()
{
    // Nothing listens on this port, so any attempt to forward would fail and change the reply.
    const ClosedPort elsewhere;
    const QString xml = command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='1' ip=\"127.0.0.1\" "
                                                      "tcpPort='%1'").arg(elsewhere.port()),
                                QStringLiteral("<parameters Typ='1'/><summs Summ1='30'/>"
                                               "<sales><sale kol='2' pr='12.50'/></sales>"));
    QCOMPARE(request(xml), QStringLiteral("OK"));
    const QStringList journal = _sim->journal();
    QVERIFY(!journal.isEmpty());
    // 2 × 12.50 = 25.00, paid with 30, change 5.00: the receipt ran on the simulator.
    QCOMPARE(journal.last(), QStringLiteral("close  total 25.00, paid 30.00, change 5.00"));
    // No remote object is created at all.
    QVERIFY(_server->log().find(QStringLiteral("создаем remote")) < 0);
    QVERIFY(_server->log().find(QStringLiteral("открыли COM порт ") + _sim->portName()) > 0);
}

void EndToEndShtrihTest::forwardedToAnotherServersRegister()
{
    // The second server runs in its own thread with its own log, so the lines of each server can
    // be told apart.
    TestLog secondLog;
    ServerThread second(secondLog.log());
    const quint16 secondPort = second.startServer();
    const QString xml = command(*_sim, QStringLiteral("type='X-REPORT' BaudRate='115200' DRV='1' ip='127.0.0.1' tcpPort='%1'")
                                           .arg(secondPort));
    // The single-quoted ip sends the command on to the second server, which is the one that opens
    // the simulator's port.
    QCOMPARE(request(xml), QStringLiteral("OK"));
    const QByteArray line = lineOf({ commandFrame(0x40) });
    QVERIFY(_sim->waitForReceived(line.size(), 2000));
    QCOMPARE(_sim->received(), line);
    // The first server never touches a COM port; the whole X report passes through the second.
    QVERIFY(_server->log().find(QStringLiteral("открыли COM порт")) < 0);
    QVERIFY(secondLog.find(QStringLiteral("открыли COM порт ") + _sim->portName()) > 0);
}

// A client that ends its input right after the frame still learns that its
// receipt was printed, so it has no reason to send it a second time.
void EndToEndShtrihTest::receiptForAClientThatEndedItsInput()
{
    const QByteArray xml = command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='1'"),
                                   QStringLiteral("<parameters Typ='1'/><summs Summ1='30'/>"
                                                  "<sales><sale kol='2' pr='12.50'/></sales>"))
                               .toUtf8();
    const quint16 port = _server->port();
    // Each step must succeed before the next starts; any failure leaves answer empty, and the
    // comparison at the end fails.
    const QByteArray reply = serveWhile([&] {
        FramedClient client;
        QByteArray greeting, answer;
        // After sending the frame, the client shuts down its writing side, ending its input while
        // it can still read.
        if (client.connectTo(port) && client.readFrame(greeting, 5000) && client.sendFrame(xml)
            && client.shutdownWrite())
            client.readFrame(answer, 30000);
        return answer;
    });
    const QStringList journal = _sim->journal();
    QVERIFY(!journal.isEmpty());
    // The receipt closed on the register: 2 × 12.50 paid with 30.
    QCOMPARE(journal.last(), QStringLiteral("close  total 25.00, paid 30.00, change 5.00"));
    QCOMPARE(reply, QByteArray("OK"));
}

// One entity of ten lines used a hundred times in a receipt line: a command
// of a few kilobytes would print a thousand lines. A prolog that a strict XML
// reader gives up on does not let it past.
void EndToEndShtrihTest::documentTypeReachesNoRegister()
{
    // 100 references of 360 characters each make 36000 characters, which is a thousand lines at
    // the default width of 36.
    QString lines;
    for (int i = 0; i < 100; ++i)
        lines += QStringLiteral("&tenlines;");
    // 360 characters are ten lines of 36, the width used when WideOfString is absent.
    const QString xml = QStringLiteral("<?xml version='1.1'?><!DOCTYPE command [<!ENTITY tenlines '%1'>]>")
                            .arg(QString(360, QLatin1Char('=')))
        + command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='1'"),
                  QStringLiteral("<parameters Typ='1'/><summs Summ1='1'/><sales><Str>%1</Str><sale pr='1'/></sales>")
                      .arg(lines));
    // The DOCTYPE alone is enough for the whole command to be refused.
    QCOMPARE(request(xml), QStringLiteral("Error: команда не должна объявлять тип документа (<!DOCTYPE>)"));
    _sim->drain();
    QVERIFY(_sim->received().isEmpty());
    QVERIFY(_sim->printedLines().isEmpty());
    // No runner is created, so no port is opened.
    QVERIFY(_server->log().find(QStringLiteral("создаем decodeAndRunFr")) < 0);
    // The server still answers a plain command afterwards.
    QCOMPARE(request(QStringLiteral("<command type='CONNECT_IP'/>")), QStringLiteral("OK"));
}

TEST_MAIN_WITH_OWN_SETTINGS(EndToEndShtrihTest)
#include "tst_endtoend_shtrih.moc"
