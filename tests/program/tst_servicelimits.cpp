// The tellvane-service binary, started by the service manager, against
// receipts whose numbers lie past what a register can be sent: a real TCP
// client on 127.0.0.1 and a simulated register on a pseudo-terminal.
#include "tests/fixtures/atolsim.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/servicesandbox.h"
#include "tests/fixtures/shtrihsim.h"

#include <QtTest>

namespace {

const int Shtrih = 1;
const int Atol = 2;

// The service listening on 127.0.0.1, stopped again at the end of a case.
class RunningService
{
public:
    RunningService()
        : _port(_sandbox.installAndStart())
    {
    }
    ~RunningService() { _sandbox.run({ QStringLiteral("-t") }); }

    bool started() const { return _port != 0; }

    QString request(const QString &xml) const { return FramedClient::requestText(_port, xml); }

private:
    ServiceSandbox _sandbox;
    quint16 _port;
};

// Both simulated registers and the service; the test speaks to the
// register of its family.
struct Rig
{
    ShtrihSim shtrih;
    AtolSim atol;
    RunningService service;

    bool ready() { return shtrih.start() && atol.start() && service.started(); }
    PtyPeer &of(int drv) { return drv == Shtrih ? static_cast<PtyPeer &>(shtrih) : static_cast<PtyPeer &>(atol); }
};

QString receipt(const PtyPeer &sim, int drv, const QString &attributes, const QString &body)
{
    return QStringLiteral("<command type='CHECK' protocol='FISCALREGISTER' Port='%1' BaudRate='115200' DRV='%2' %3>"
                          "<parameters Typ='1'/>%4</command>")
        .arg(sim.portName())
        .arg(drv)
        .arg(attributes, body);
}

} // namespace

class TestServiceLimits : public QObject
{
    Q_OBJECT
private slots:
    void hugeWidthRefused_data();
    void hugeWidthRefused();
    void negativeAmountRefused_data();
    void negativeAmountRefused();
};

void TestServiceLimits::hugeWidthRefused_data()
{
    QTest::addColumn<int>("drv");
    QTest::addColumn<QString>("body");

    // A filled line repeats its text across the width; a receipt whose
    // payment is refused (both registers refuse 5 for 10) is cancelled with
    // a filled line of dashes.
    const QString filled = QStringLiteral("<summs Summ1='10'/><sales><Str act='fill'>-</Str><sale pr='10'/></sales>");
    const QString cancelled = QStringLiteral("<summs Summ1='5'/><sales><sale pr='10'/></sales>");
    QTest::newRow("Shtrih, filled line") << Shtrih << filled;
    QTest::newRow("Shtrih, cancelled receipt") << Shtrih << cancelled;
    QTest::newRow("ATOL, filled line") << Atol << filled;
    QTest::newRow("ATOL, cancelled receipt") << Atol << cancelled;
}

// A forced width no register prints is refused before anything goes on the
// line, and the service lives on to answer the next client.
void TestServiceLimits::hugeWidthRefused()
{
    QFETCH(int, drv);
    QFETCH(QString, body);
    Rig rig;
    QVERIFY(rig.ready());
    PtyPeer &sim = rig.of(drv);

    QCOMPARE(rig.service.request(receipt(sim, drv, QStringLiteral("WideOfString='2147483647'"), body)),
             QStringLiteral("ERROR parameter WideOfString=2147483647 (0<=WideOfString<=255)"));
    sim.drain();
    QCOMPARE(sim.received().toHex(' '), QByteArray());
    QCOMPARE(rig.service.request(QStringLiteral("<command type='CONNECT_IP'/>")), QStringLiteral("OK"));
}

void TestServiceLimits::negativeAmountRefused_data()
{
    QTest::addColumn<int>("drv");
    QTest::addColumn<QString>("sale");
    QTest::addColumn<QString>("reply");
    // -0.4 rounds to 0 roubles but would go out as -40 kopecks.
    QTest::newRow("Shtrih, price -0.4") << Shtrih << QStringLiteral("<sale pr='-0.4'/>") << QStringLiteral("ERROR kol=-0.4");
    QTest::newRow("ATOL, price -0.4") << Atol << QStringLiteral("<sale pr='-0.4'/>") << QStringLiteral("ERROR kol=-0.4");
}

// A sale line whose amount as sent lies outside the range never reaches the
// register: no sale command is on the line.
void TestServiceLimits::negativeAmountRefused()
{
    QFETCH(int, drv);
    QFETCH(QString, sale);
    QFETCH(QString, reply);
    Rig rig;
    QVERIFY(rig.ready());
    PtyPeer &sim = rig.of(drv);

    const QString body = QStringLiteral("<summs Summ1='1'/><sales>%1</sales>").arg(sale);
    QCOMPARE(rig.service.request(receipt(sim, drv, QString(), body)), reply);
    sim.drain();
    if (drv == Shtrih) {
        QVERIFY(!rig.shtrih.commandCodes().contains(0x80));
        QVERIFY(rig.shtrih.commandCodes().contains(0x10)); // the receipt was begun
    } else {
        QVERIFY(!rig.atol.commandCodes().contains(char(0x52)));
        QVERIFY(rig.atol.commandCodes().contains(char(0x56)));
    }
}

QTEST_GUILESS_MAIN(TestServiceLimits)
#include "tst_servicelimits.moc"
