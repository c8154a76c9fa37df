// Whole commands through the server on a simulated ATOL-family register:
// a client on 127.0.0.1, P_TcpServer, the router, the runner, Fr2 and the
// register on a pseudo-terminal, with the exact frames on the serial line.

#include "tests/atol/atolrig.h"
#include "tests/fixtures/serverthread.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/testserver.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// The frame of a command with the default access password 00 00 in front.
QByteArray commandFrame(const char *command)
{
    return AtolSim::frame(hex("00 00") + hex(command));
}

QList<QByteArray> framesOf(std::initializer_list<const char *> commands)
{
    QList<QByteArray> frames;
    for (const char *command : commands)
        frames << commandFrame(command);
    return frames;
}

// Each frame after its own handshake, and the driver's bytes of a clean reply.
QByteArray lineOf(const QList<QByteArray> &frames)
{
    QByteArray line;
    for (const QByteArray &frame : frames)
        line += hex("05") + frame + hex("04 06 06");
    return line;
}

// The texts the register was given to print, in order.
QStringList printedTexts(const AtolSim &sim)
{
    QTextCodec *codec = QTextCodec::codecForName("IBM 866");
    QStringList texts;
    for (const QByteArray &command : sim.commands()) {
        if (command.size() > 2 && uchar(command.at(2)) == 0x4C)
            texts << codec->toUnicode(command.mid(3));
    }
    return texts;
}

QString command(const AtolSim &sim, const QString &attributes, const QString &body = QString())
{
    return registerCommand(sim.portName(), attributes, body);
}

const QString Receipt = QStringLiteral("<parameters Typ='1'/><summs Summ1='30'/>"
                                       "<sales><Str>Магазин</Str><sale kol='2' pr='10'/><sale pr='10' section='2'/>"
                                       "<Str act='fill'>=</Str></sales>");

} // namespace

class EndToEndAtolTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wholeReceipt();
    void xReport();
    void failedFinishIsCancelled_data();
    void failedFinishIsCancelled();
    void forwardedToAnotherServersRegister();

private:
    QString request(const QString &xml) const { return _server->request(xml); }

    TestServer *_server = nullptr;
    AtolSim *_sim = nullptr;
};

void EndToEndAtolTest::init()
{
    _server = new TestServer;
    _sim = new AtolSim;
    QVERIFY(_sim->start());
}

void EndToEndAtolTest::cleanup()
{
    delete _server;
    delete _sim;
}

void EndToEndAtolTest::wholeReceipt()
{
    _sim->setState(0x02); // left in the X report's mode by an earlier command
    QCOMPARE(request(command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='2' WideOfString='10'"), Receipt)),
             QStringLiteral("OK"));
    const QList<QByteArray> frames = framesOf({ "A5", "48", "45", "56 01 00 00 00 30", "4C 8C A0 A3 A0 A7 A8 AD",
                                                "52 00 00 00 00 10 00 00 00 00 20 00 01",
                                                "52 00 00 00 00 10 00 00 00 00 10 00 02",
                                                "4C 3D 3D 3D 3D 3D 3D 3D 3D 3D 3D", "45", "4A 00 01 00 00 00 30 00" });
    QCOMPARE(_sim->frames(), frames);
    QVERIFY(_sim->waitForReceived(lineOf(frames).size(), 2000));
    QCOMPARE(_sim->received().toHex(' '), lineOf(frames).toHex(' '));
    QCOMPARE(_sim->state(), 0x01);
    QVERIFY(!_sim->receiptOpen());
    QVERIFY(_server->log().hasInOrder({ QStringLiteral("открыли COM порт ") + _sim->portName(),
                               QStringLiteral("успешно закрыли COM порт"), QStringLiteral("-->  OK") }));
}

void EndToEndAtolTest::xReport()
{
    _sim->setState(0x01);
    QCOMPARE(request(command(*_sim, QStringLiteral("type='x-report' BaudRate='14400' DRV='2'"))), QStringLiteral("OK"));
    const QList<QByteArray> frames = framesOf({ "48", "45", "56 02 00 00 00 30", "67 01" });
    QCOMPARE(_sim->frames(), frames);
    QCOMPARE(_sim->state(), 0x02);
}

void EndToEndAtolTest::failedFinishIsCancelled_data()
{
    QTest::addColumn<QString>("summs");
    QTest::addColumn<int>("refusedType");
    QTest::addColumn<QString>("error");
    QTest::newRow("payment type refused") << QStringLiteral("<summs Summ1='30'/>") << 1
                                          << QStringLiteral("код ошибки = 126  = Неверный вид оплаты");
    QTest::newRow("paid below the total") << QStringLiteral("<summs Summ1='10'/>") << 0
                                          << QStringLiteral("код ошибки = 114  = Сумма платежей меньше суммы чека");
    QTest::newRow("paid below the total in two ways") << QStringLiteral("<summs Summ1='10' Summ2='19.99'/>") << 0
                                                      << QStringLiteral("код ошибки = 114  = Сумма платежей меньше суммы чека");
}

void EndToEndAtolTest::failedFinishIsCancelled()
{
    QFETCH(QString, summs);
    QFETCH(int, refusedType);
    QFETCH(QString, error);
    _sim->setState(0x02);
    _sim->setRefusedPaymentType(static_cast<unsigned char>(refusedType));
    QString receipt = Receipt;
    receipt.replace(QStringLiteral("<summs Summ1='30'/>"), summs);
    QCOMPARE(request(command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='2' WideOfString='40'"), receipt)),
             error);
    // After the refused closing: the marker lines with the error text in
    // lines of 40 characters, the cancel, the closing line.
    QStringList errorLines;
    for (int i = 0; i < error.size(); i += 40)
        errorLines << error.mid(i, 40);
    const QByteArray codes = _sim->commandCodes();
    const int refused = codes.lastIndexOf(char(0x4A));
    QVERIFY(refused > 0);
    QCOMPARE(codes.mid(refused + 1).toHex(' '),
             (QByteArray(3 + errorLines.size(), char(0x4C)) + hex("59 4C")).toHex(' '));
    QCOMPARE(printedTexts(*_sim).mid(2), QStringList({ QString(40, QLatin1Char('-')), QStringLiteral("--- чек некорректный --") })
                                             + errorLines
                                             + QStringList({ QStringLiteral("--- отменяем --"),
                                                             QStringLiteral("-----------------------") }));
    const QStringList journal = _sim->journal();
    QCOMPARE(journal.mid(journal.size() - 2, 1), QStringList { QStringLiteral("cancel receipt") });
    QVERIFY(!journal.join('\n').contains(QLatin1String("close ")));
    QVERIFY(!_sim->receiptOpen());
    QVERIFY(_server->log().find(error) > 0);
}

void EndToEndAtolTest::forwardedToAnotherServersRegister()
{
    TestLog secondLog;
    ServerThread second(secondLog.log());
    const quint16 secondPort = second.startServer();
    _sim->setState(0x01);
    const QString xml = command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='2' WideOfString='10' "
                                                      "ip='127.0.0.1' tcpPort='%1'")
                                           .arg(secondPort),
                                Receipt);
    QCOMPARE(request(xml), QStringLiteral("OK"));
    QCOMPARE(_sim->frames().size(), 10);
    QCOMPARE(_sim->frames().last(), commandFrame("4A 00 01 00 00 00 30 00"));
    QVERIFY(_server->log().find(QStringLiteral("открыли COM порт")) < 0);
    QVERIFY(secondLog.find(QStringLiteral("открыли COM порт ") + _sim->portName()) > 0);
}

TEST_MAIN_WITH_OWN_SETTINGS(EndToEndAtolTest)
#include "tst_endtoend_atol.moc"
