// Whole commands through the server on a simulated ATOL-family register:
// a client on 127.0.0.1, P_TcpServer, the router, the runner, Fr2 and the
// register on a pseudo-terminal, with the exact frames on the serial line.

#include "atolrig.h"
#include "framedclient.h"
#include "p_tcpserver.h"
#include "serverthread.h"
#include "serving.h"
#include "testlog.h"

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
    return QStringLiteral("<command protocol='FISCALREGISTER' Port='%1' %2>%3</command>")
        .arg(sim.portName(), attributes, body);
}

const QString Receipt = QStringLiteral("<parameters Typ='1'/><summs Summ1='30'/>"
                                       "<sales><Str>Магазин</Str><sale kol='2' pr='10'/><sale pr='10' section='2'/>"
                                       "<Str act='fill'>=</Str></sales>");

} // namespace

class EndToEndAtolTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void wholeReceipt();
    void xReport();
    void failedFinishIsCancelled();
    void forwardedToAnotherServersRegister();

private:
    QString request(const QString &xml);

    TestLog *_log = nullptr;
    P_TcpServer *_server = nullptr;
    AtolSim *_sim = nullptr;
};

void EndToEndAtolTest::initTestCase()
{
    TestSettings::isolate();
}

void EndToEndAtolTest::init()
{
    _log = new TestLog;
    _server = new P_TcpServer(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), _log->log());
    _sim = new AtolSim;
    QVERIFY(_sim->start());
}

void EndToEndAtolTest::cleanup()
{
    delete _server;
    delete _sim;
    delete _log;
}

QString EndToEndAtolTest::request(const QString &xml)
{
    const quint16 port = _server->serverPort();
    bool ok = false;
    const QByteArray reply = serveWhile([&] { return FramedClient::request(port, xml.toUtf8(), &ok); });
    return ok ? QString::fromUtf8(reply) : QStringLiteral("<no reply>");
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
    QVERIFY(_log->hasInOrder({ QStringLiteral("открыли COM порт ") + _sim->portName(),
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

void EndToEndAtolTest::failedFinishIsCancelled()
{
    _sim->setState(0x02);
    _sim->setRefusedPaymentType(1);
    const QString error = QStringLiteral("код ошибки = 126  = Неверный вид оплаты");
    QCOMPARE(request(command(*_sim, QStringLiteral("type='CHECK' BaudRate='115200' DRV='2' WideOfString='40'"), Receipt)),
             error);
    const QByteArray codes = _sim->commandCodes();
    const int refused = codes.lastIndexOf(char(0x4A));
    QVERIFY(refused > 0);
    // After the refused closing: four marker lines, the cancel, the closing line.
    QCOMPARE(codes.mid(refused + 1).toHex(' '), hex("4C 4C 4C 4C 59 4C").toHex(' '));
    QCOMPARE(printedTexts(*_sim).mid(2), QStringList({ QString(40, QLatin1Char('-')), QStringLiteral("--- чек некорректный --"),
                                                      error, QStringLiteral("--- отменяем --"),
                                                      QStringLiteral("-----------------------") }));
    QVERIFY(!_sim->receiptOpen());
    QVERIFY(_log->find(error) > 0);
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
    QVERIFY(_log->find(QStringLiteral("открыли COM порт")) < 0);
    QVERIFY(secondLog.find(QStringLiteral("открыли COM порт ") + _sim->portName()) > 0);
}

QTEST_GUILESS_MAIN(EndToEndAtolTest)
#include "tst_endtoend_atol.moc"
