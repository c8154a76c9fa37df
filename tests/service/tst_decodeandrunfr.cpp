/*
 * Tests decodeAndRunFr against a RecordingDriver, so no register is involved. Command XML is
 * parsed into a document owned by the test, a runner is built on its root element, and the
 * driver's recorded calls and the returned QVariant are compared with the expected rows.
 * attributeChecks goes through run, runCommandDispatches and receipt go through runCommand, and
 * the rest call runCheck directly. A TestLog is attached only where a test reads the log.
 */
#include "service/core/decodeandrunfr.h"
#include "tests/fixtures/recordingdriver.h"
#include "tests/fixtures/testlog.h"

#include <QDomDocument>
#include <QtTest>

Q_DECLARE_METATYPE(QVariant)

namespace {

QDomElement commandOf(QDomDocument &document, const QString &xml)
{
    // The result of setContent is ignored; XML that does not parse gives a null element.
    document.setContent(xml);
    return document.documentElement();
}

// %1 takes extra command attributes after DRV, such as WideOfString, and %2 the body.
const QString Receipt = QStringLiteral(
    "<command type='check' protocol='FISCALREGISTER' Port='/dev/null' BaudRate='9600' DRV='1'%1>"
    "%2"
    "</command>");
// Head gives a Typ and one payment of 100.5, which the receipt rows expect to see as finishCheck
// sum1=d:100.5.
const QString Head = QStringLiteral("<parameters Typ='1'/><summs Summ1='100.5'/>");

QString receiptXml(const QString &body, const QString &attributes = QString())
{
    // The two-argument arg fills both placeholders in one pass, so a % sign inside the body is
    // never taken for one.
    return Receipt.arg(attributes, body);
}

} // namespace

class DecodeAndRunFrTest : public QObject
{
    Q_OBJECT
private slots:
    // Each _data slot fills the rows that QtTest feeds, one at a time, to the slot of the same
    // name.
    void attributeChecks_data();
    void attributeChecks();
    void runCommandDispatches_data();
    void runCommandDispatches();
    void receipt_data();
    void receipt();
    void lineWidth_data();
    void lineWidth();
    void payments_data();
    void payments();
    void failedFinishCancelsTheReceipt();
    void missingSectionsAreLogged();
};

void DecodeAndRunFrTest::attributeChecks_data()
{
    // Each row gives the command's attributes and the exact string reply, so the rows pin down
    // which check answers first.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("reply");

    QTest::newRow("no type") << QStringLiteral("BaudRate='9600' Port='p' DRV='1'")
                             << QStringLiteral("не указан type в <command ..>");
    // With BaudRate, Port and DRV all missing, the rate is what gets reported, so it is checked
    // first.
    QTest::newRow("rate checked before port") << QStringLiteral("type='X-REPORT'")
                                              << QStringLiteral("ERROR parameter BaudRate ? ");
    QTest::newRow("rate empty") << QStringLiteral("type='X-REPORT' BaudRate='' Port='p' DRV='1'")
                                << QStringLiteral("ERROR parameter BaudRate ? ");
    QTest::newRow("rate not a number") << QStringLiteral("type='X-REPORT' BaudRate='x9600' Port='p' DRV='1'")
                                       << QStringLiteral("ERROR parametr BaudRate ?? x9600");
    // The blank stays in the reply, and '2400 ' gets the unknown-rate message, not the
    // not-a-number one that x9600 gets.
    QTest::newRow("rate with a blank")
        << QStringLiteral("type='X-REPORT' BaudRate='2400 ' Port='p' DRV='1'")
        << QStringLiteral("ERROR parameter BaudRate ??? 2400  != (2400|4800|9600|19200|38400|57600|115200)");
    QTest::newRow("rate unknown") << QStringLiteral("type='X-REPORT' BaudRate='300' Port='p' DRV='1'")
                                  << QStringLiteral("ERROR parameter BaudRate ??? 300 != (2400|4800|9600|19200|38400|57600|115200)");
    // 14400 and 1200 are missing from the list in the unknown-rate message yet pass, so the port
    // check answers next; an empty Port counts as not given.
    QTest::newRow("14400 accepted, port next") << QStringLiteral("type='X-REPORT' BaudRate='14400' DRV='1'")
                                               << QStringLiteral("не передан параметр com port ");
    QTest::newRow("1200 accepted, port next") << QStringLiteral("type='X-REPORT' BaudRate='1200' Port='' DRV='1'")
                                              << QStringLiteral("не передан параметр com port ");
    QTest::newRow("no driver") << QStringLiteral("type='X-REPORT' BaudRate='9600' Port='p'")
                               << QStringLiteral("ERROR parameter drv ?= ");
    QTest::newRow("driver not a number") << QStringLiteral("type='X-REPORT' BaudRate='9600' Port='p' DRV='x1'")
                                         << QStringLiteral("ERROR parameter drv ??");
    // 3 gets a reply of its own while 0 and 12 get the range message; 1x also gets the range
    // message, not the not-a-number one of x1.
    QTest::newRow("driver 3") << QStringLiteral("type='X-REPORT' BaudRate='9600' Port='p' DRV='3'")
                              << QStringLiteral("ошибка - номер драйвера ФР");
    QTest::newRow("driver 0") << QStringLiteral("type='X-REPORT' BaudRate='9600' Port='p' DRV='0'")
                              << QStringLiteral("ERROR parametr drv=0 (0<drv<=2)");
    QTest::newRow("driver 12") << QStringLiteral("type='X-REPORT' BaudRate='9600' Port='p' DRV='12'")
                               << QStringLiteral("ERROR parametr drv=12 (0<drv<=2)");
    QTest::newRow("driver 1x") << QStringLiteral("type='X-REPORT' BaudRate='9600' Port='p' DRV='1x'")
                               << QStringLiteral("ERROR parametr drv=1x (0<drv<=2)");
}

void DecodeAndRunFrTest::attributeChecks()
{
    QFETCH(QString, attributes);
    QFETCH(QString, reply);
    QDomDocument document;
    // The command has no body; only its attributes vary.
    const QDomElement command = commandOf(document, QStringLiteral("<command %1/>").arg(attributes));
    TestLog log;
    decodeAndRunFr runner(command, QString(), nullptr, log.log());
    const QVariant result = runner.run();
    // The type is compared too, so the reply must be a string and not just convert to the text.
    QCOMPARE(result.userType(), int(QMetaType::QString));
    QCOMPARE(result.toString(), reply);
    // Nothing was opened.
    QVERIFY(log.find(QStringLiteral("создаем P_Serial_port")) < 0);
}

void DecodeAndRunFrTest::runCommandDispatches_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QVariant>("result");

    // A map with a device code and text stands for an error answer from the driver.
    QVariantMap deviceError;
    deviceError.insert(QStringLiteral("code"), 107);
    deviceError.insert(QStringLiteral("text"), QStringLiteral("Нет бумаги"));
    QTest::newRow("connect") << QStringLiteral("CONNECTFR") << QStringLiteral("connectFR") << QVariant(1);
    // Type matching ignores case, and the unknown-command reply shows the type in upper case.
    QTest::newRow("x report, lower case") << QStringLiteral("x-report") << QStringLiteral("X_Report ") << QVariant(1);
    // runCommand passes the driver's error map back unchanged.
    QTest::newRow("z report, error kept") << QStringLiteral("Z-Report") << QStringLiteral("Z_Report ")
                                          << QVariant(deviceError);
    QTest::newRow("unknown") << QStringLiteral("y-report") << QString()
                             << QVariant(QStringLiteral("ERROR unknown command Y-REPORT"));
}

void DecodeAndRunFrTest::runCommandDispatches()
{
    QFETCH(QString, type);
    QFETCH(QString, call);
    QFETCH(QVariant, result);
    QDomDocument document;
    // runCommand takes the type as its argument, so an empty command element is enough.
    decodeAndRunFr runner(commandOf(document, QStringLiteral("<command/>")), QString(), nullptr, nullptr);
    RecordingDriver driver;
    if (!call.isEmpty())
        driver.results.insert(call.section(QLatin1Char(' '), 0, 0), result);
    const QVariant got = runner.runCommand(&driver, type);
    QCOMPARE(got.userType(), result.userType());
    QCOMPARE(got, result);
    // Exactly one driver call for a known type and none for an unknown one.
    QCOMPARE(driver.calls, call.isEmpty() ? QStringList() : QStringList { call });
}

void DecodeAndRunFrTest::receipt_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("failing");   // operation that answers 0, if any
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QVariant>("result");

    const QString connect = QStringLiteral("connectFR");
    const QString start = QStringLiteral("startCheck ");
    // Head's Summ1='100.5' reaches finishCheck as sum1 with a double value.
    const QString finish = QStringLiteral("finishCheck sum1=d:100.5");

    // Str and sale lines go to the driver in document order. kol and section default to int 1,
    // section is passed as sect, and the text after | is Str's act attribute, empty when absent.
    QTest::newRow("lines in document order")
        << receiptXml(Head + QStringLiteral("<sales><Str>Привет</Str><sale pr='12.5'/><Str act='fill'>*</Str>"
                                         "<sale kol='2.5' pr='0.99' section='7'/></sales>"))
        << QString()
        << QStringList { connect, start, QStringLiteral("printString Привет|"),
                         QStringLiteral("sale kol=i:1 pr=d:12.5 sect=i:1"), QStringLiteral("printString *|fill"),
                         QStringLiteral("sale kol=d:2.5 pr=d:0.99 sect=i:7"), finish }
        << QVariant(1);
    // Names match with case: STR and Sale are skipped just like note, so only the second Str
    // prints.
    QTest::newRow("other elements skipped")
        << receiptXml(Head + QStringLiteral("<sales><STR>a</STR><Sale pr='1'/><note/><Str>b</Str></sales>"))
        << QString() << QStringList { connect, start, QStringLiteral("printString b|"), finish } << QVariant(1);
    // Missing or invalid parameters and summs are answered with text before connectFR, so nothing
    // is recorded.
    QTest::newRow("no parameters") << receiptXml(QStringLiteral("<summs/><sales/>")) << QString() << QStringList()
                                   << QVariant(QStringLiteral("нет раздела <parameters>"));
    QTest::newRow("empty Typ") << receiptXml(QStringLiteral("<parameters Typ=''/><summs/><sales/>")) << QString()
                               << QStringList() << QVariant(QStringLiteral("ERROR undefined ? Typ"));
    QTest::newRow("no summs") << receiptXml(QStringLiteral("<parameters Typ='x'/><sales/>")) << QString()
                              << QStringList() << QVariant(QStringLiteral("нет раздела <summs>"));
    // Payments need a decimal point; a comma is rejected.
    QTest::newRow("payment with a decimal comma")
        << receiptXml(QStringLiteral("<parameters Typ='x'/><summs Summ1='12,34'/><sales/>")) << QString() << QStringList()
        << QVariant(QStringLiteral("ERROR Summ1=12,34 не является десятичным числом (дробная часть отделяется точкой)"));
    // A 0 from connectFR or startCheck is returned as is and ends the run.
    QTest::newRow("connect fails") << receiptXml(Head + QStringLiteral("<sales/>")) << QStringLiteral("connectFR")
                                   << QStringList { connect } << QVariant(0);
    QTest::newRow("start fails") << receiptXml(Head + QStringLiteral("<sales/>")) << QStringLiteral("startCheck")
                                 << QStringList { connect, start } << QVariant(0);
    // A missing sales section is found only after connect and startCheck, so both are recorded.
    QTest::newRow("no sales after contact") << receiptXml(Head) << QString() << QStringList { connect, start }
                                            << QVariant(QStringLiteral("нет раздела <sales>"));
    // A failing line returns 0 at once, with no rejectCheck, unlike a failed finishCheck.
    QTest::newRow("text line fails, nothing cancelled")
        << receiptXml(Head + QStringLiteral("<sales><Str>a</Str><Str>b</Str></sales>")) << QStringLiteral("printString")
        << QStringList { connect, start, QStringLiteral("printString a|") } << QVariant(0);
    QTest::newRow("sale fails, nothing cancelled")
        << receiptXml(Head + QStringLiteral("<sales><sale pr='1'/><Str>b</Str></sales>")) << QStringLiteral("sale")
        << QStringList { connect, start, QStringLiteral("sale kol=i:1 pr=d:1 sect=i:1") } << QVariant(0);

    // Each rejected sale sits between two Str lines; only the first prints, and the text reply
    // comes back with no finishCheck or rejectCheck.
    const QStringList printedA { connect, start, QStringLiteral("printString a|") };
    // The limits these rows and the accepted ones below set: quantity 0.4 is refused but 0.5 is
    // taken, and 999999.4 is taken but 1000000 refused. Price 999999999.4 is taken but 1000000000
    // refused, and price rejections are also worded with kol= in the text.
    struct SaleCase {
        const char *name;
        const char *sale;
        QString reply;
    } const saleCases[] = {
        { "quantity 0.4", "<sale kol='0.4' pr='1'/>", QStringLiteral("ERROR kol=0.4") },
        { "quantity 1000000", "<sale kol='1000000' pr='1'/>", QStringLiteral("ERROR kol=1000000") },
        { "quantity empty", "<sale kol='' pr='1'/>",
          QStringLiteral("ERROR kol= не является десятичным числом (дробная часть отделяется точкой)") },
        { "quantity with a comma", "<sale kol='1,5' pr='1'/>",
          QStringLiteral("ERROR kol=1,5 не является десятичным числом (дробная часть отделяется точкой)") },
        { "no price", "<sale kol='2'/>", QStringLiteral("<sale pr=??\?> не задан параметр pr!") },
        { "price with a comma", "<sale pr='12,34'/>",
          QStringLiteral("ERROR pr=12,34 не является десятичным числом (дробная часть отделяется точкой)") },
        { "price not a number", "<sale pr='nan'/>",
          QStringLiteral("ERROR pr=nan не является десятичным числом (дробная часть отделяется точкой)") },
        { "price 1000000000", "<sale pr='1000000000'/>", QStringLiteral("ERROR kol=1000000000") },
        { "price far out of range", "<sale pr='4294967296.2'/>", QStringLiteral("ERROR kol=4294967296.2") },
        { "price -0.6", "<sale pr='-0.6'/>", QStringLiteral("ERROR kol=-0.6") },
        // Rounded to 0 roubles, but -40 kopecks and -1 kopeck as sent.
        { "price -0.4", "<sale pr='-0.4'/>", QStringLiteral("ERROR kol=-0.4") },
        { "price -0.01", "<sale pr='-0.01'/>", QStringLiteral("ERROR kol=-0.01") },
        { "section empty", "<sale pr='1' section=''/>", QStringLiteral("<sale section=\"\"> пустое значение параметр section!") },
        { "section 300", "<sale pr='1' section='300'/>", QStringLiteral("<sale section=??\?> параметр section (1..255) ? ") },
        { "section 0", "<sale pr='1' section='0'/>", QStringLiteral("<sale section=??\?> параметр section (1..255) ? ") },
        { "section not a number", "<sale pr='1' section='x'/>",
          QStringLiteral("<sale section=??\?> параметр section (1..255) ? ") },
    };
    for (const SaleCase &c : saleCases) {
        QTest::newRow(c.name) << receiptXml(Head + QStringLiteral("<sales><Str>a</Str>%1<Str>b</Str></sales>").arg(QLatin1String(c.sale)))
                              << QString() << printedA << QVariant(c.reply);
    }

    // Values at the edge of the refused ones; the driver gets them as written, not rounded, e.g.
    // kol=d:0.5 and pr=d:-0.004.
    struct AcceptedSale {
        const char *name;
        const char *sale;
        const char *call;
    } const accepted[] = {
        { "quantity 0.5 rounds to 1", "<sale kol='0.5' pr='1'/>", "sale kol=d:0.5 pr=d:1 sect=i:1" },
        { "quantity 999999.4", "<sale kol='999999.4' pr='1'/>", "sale kol=d:999999.4 pr=d:1 sect=i:1" },
        { "price 0 with a point", "<sale pr='0.00'/>", "sale kol=i:1 pr=d:0 sect=i:1" },
        { "price 999999999.4", "<sale pr='999999999.4'/>", "sale kol=i:1 pr=d:999999999.4 sect=i:1" },
        { "price -0.004 goes out as 0", "<sale pr='-0.004'/>", "sale kol=i:1 pr=d:-0.004 sect=i:1" },
        { "section 255", "<sale pr='1' section='255'/>", "sale kol=i:1 pr=d:1 sect=i:255" },
    };
    // pr always goes out as a double, even pr='1', while kol is int 1 only when absent.
    for (const AcceptedSale &c : accepted) {
        QTest::newRow(c.name) << receiptXml(Head + QStringLiteral("<sales>%1</sales>").arg(QLatin1String(c.sale)))
                              << QString() << QStringList { connect, start, QLatin1String(c.call), finish } << QVariant(1);
    }
}

void DecodeAndRunFrTest::receipt()
{
    QFETCH(QString, xml);
    QFETCH(QString, failing);
    QFETCH(QStringList, calls);
    QFETCH(QVariant, result);
    QDomDocument document;
    const QDomElement command = commandOf(document, xml);
    decodeAndRunFr runner(command, xml, nullptr, nullptr);
    RecordingDriver driver;
    // Only the named operation answers 0; all others keep the default 1.
    if (!failing.isEmpty())
        driver.results.insert(failing, 0);
    // The type comes from the command itself, check in every row here.
    const QVariant got = runner.runCommand(&driver, command.attribute(QStringLiteral("type")));
    QCOMPARE(driver.calls, calls);
    QCOMPARE(got.userType(), result.userType());
    QCOMPARE(got, result);
}

void DecodeAndRunFrTest::lineWidth_data()
{
    // length is the _stringLength the driver should hold after the run; it stays 0 whenever
    // WideOfString is absent, refused or 0.
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<QVariant>("result");
    QTest::newRow("absent") << QString() << 0 << QVariant(1);
    QTest::newRow("empty") << QStringLiteral(" WideOfString=''") << 0 << QVariant(1);
    QTest::newRow("0 leaves it free") << QStringLiteral(" WideOfString='0'") << 0 << QVariant(1);
    QTest::newRow("40") << QStringLiteral(" WideOfString='40'") << 40 << QVariant(1);
    // 5x is accepted but leaves the width at 0, while abc is refused; 0255 reads as 255.
    QTest::newRow("5x leaves it free") << QStringLiteral(" WideOfString='5x'") << 0 << QVariant(1);
    QTest::newRow("abc") << QStringLiteral(" WideOfString='abc'") << 0
                         << QVariant(QStringLiteral("ERROR undefined ?? WideOfString"));
    QTest::newRow("255, the widest") << QStringLiteral(" WideOfString='255'") << 255 << QVariant(1);
    QTest::newRow("0255") << QStringLiteral(" WideOfString='0255'") << 255 << QVariant(1);
    // Anything above 255 gets the range message with the value quoted as written, even one too
    // large for an int.
    QTest::newRow("256") << QStringLiteral(" WideOfString='256'") << 0
                         << QVariant(QStringLiteral("ERROR parameter WideOfString=256 (0<=WideOfString<=255)"));
    QTest::newRow("largest int") << QStringLiteral(" WideOfString='2147483647'") << 0
                                 << QVariant(QStringLiteral("ERROR parameter WideOfString=2147483647 (0<=WideOfString<=255)"));
    QTest::newRow("past any int") << QStringLiteral(" WideOfString='99999999999999999999'") << 0
                                  << QVariant(QStringLiteral("ERROR parameter WideOfString=99999999999999999999 (0<=WideOfString<=255)"));
}

void DecodeAndRunFrTest::lineWidth()
{
    QFETCH(QString, width);
    QFETCH(int, length);
    QFETCH(QVariant, result);
    const QString xml = receiptXml(Head + QStringLiteral("<sales/>"), width);
    QDomDocument document;
    const QDomElement command = commandOf(document, xml);
    decodeAndRunFr runner(command, xml, nullptr, nullptr);
    RecordingDriver driver;
    // runCheck is called directly with the element, skipping the type dispatch.
    const QVariant got = runner.runCheck(&driver, command);
    QCOMPARE(driver._stringLength, length);
    QCOMPARE(got.userType(), result.userType());
    QCOMPARE(got, result);
}

void DecodeAndRunFrTest::payments_data()
{
    QTest::addColumn<QString>("summs");
    QTest::addColumn<QString>("payments");
    // Summ1 to Summ4 map to sum1 to sum4. Only amounts above 0 reach finishCheck, so empty, zero
    // and negative ones are left out and may leave the map empty.
    QTest::newRow("only positive amounts") << QStringLiteral("Summ1='100' Summ2='0' Summ4='0.01'")
                                           << QStringLiteral("sum1=d:100 sum4=d:0.01");
    QTest::newRow("nothing paid") << QString() << QString();
    QTest::newRow("empty and negative") << QStringLiteral("Summ1='' Summ3='-5'") << QString();
    QTest::newRow("all four") << QStringLiteral("Summ1='1' Summ2='2.5' Summ3='3' Summ4='4.75'")
                              << QStringLiteral("sum1=d:1 sum2=d:2.5 sum3=d:3 sum4=d:4.75");
}

void DecodeAndRunFrTest::payments()
{
    QFETCH(QString, summs);
    QFETCH(QString, payments);
    const QString xml = receiptXml(QStringLiteral("<parameters Typ='1'/><summs %1/><sales/>").arg(summs));
    QDomDocument document;
    const QDomElement command = commandOf(document, xml);
    decodeAndRunFr runner(command, xml, nullptr, nullptr);
    RecordingDriver driver;
    QCOMPARE(runner.runCheck(&driver, command), QVariant(1));
    // mapText writes the keys in map order, sum1 before sum4.
    QCOMPARE(mapText(driver.payments), payments);
}

void DecodeAndRunFrTest::failedFinishCancelsTheReceipt()
{
    const QString xml = receiptXml(Head + QStringLiteral("<sales><sale pr='10'/></sales>"));
    QDomDocument document;
    const QDomElement command = commandOf(document, xml);
    TestLog log;
    decodeAndRunFr runner(command, xml, nullptr, log.log());
    RecordingDriver driver;
    QVariantMap deviceError;
    deviceError.insert(QStringLiteral("code"), 107);
    deviceError.insert(QStringLiteral("text"), QStringLiteral("Нет чековой ленты"));
    // finishCheck answers with a device error, which the runner turns into the text reply holding
    // code 107 and the device text.
    driver.results.insert(QStringLiteral("finishCheck"), deviceError);
    // The marker lines are printed whatever they return.
    driver.results.insert(QStringLiteral("printString"), 0);
    // After the failed finish come a fill line, marker lines, the error text, rejectCheck and a
    // closing line; the sequence goes on although each answers 0.
    driver.results.insert(QStringLiteral("rejectCheck"), 0);

    const QString text = QStringLiteral("код ошибки = 107  = Нет чековой ленты");
    const QVariant got = runner.runCheck(&driver, command);
    QCOMPARE(got, QVariant(text));
    QCOMPARE(driver.calls, (QStringList { QStringLiteral("connectFR"), QStringLiteral("startCheck "),
                                          QStringLiteral("sale kol=i:1 pr=d:10 sect=i:1"),
                                          QStringLiteral("finishCheck sum1=d:100.5"),
                                          QStringLiteral("printString -|fill"),
                                          QStringLiteral("printString --- чек некорректный --|"),
                                          QStringLiteral("printString ") + text + QStringLiteral("|"),
                                          QStringLiteral("printString --- отменяем --|"),
                                          QStringLiteral("rejectCheck "),
                                          QStringLiteral("printString -----------------------|") }));
    // The error text must also be found in the log, past its first character.
    QVERIFY(log.find(text) > 0);
}

void DecodeAndRunFrTest::missingSectionsAreLogged()
{
    TestLog log;
    // Three runners share one log: one without parameters, one without summs, one with Head but no
    // sales.
    for (const QString &body : { QStringLiteral("<summs/>"), QStringLiteral("<parameters Typ='1'/>"), Head }) {
        const QString xml = receiptXml(body);
        QDomDocument document;
        const QDomElement command = commandOf(document, xml);
        decodeAndRunFr runner(command, xml, nullptr, log.log());
        RecordingDriver driver;
        // Only the log is checked, not the result.
        runner.runCheck(&driver, command);
    }
    // Each missing section is logged after the first runner's creation line, with a deletion line
    // between the first two runs.
    QVERIFY(log.hasInOrder({ QStringLiteral("создаем decodeAndRunFr"), QStringLiteral("нет раздела <parameters>"),
                             QStringLiteral("удаляем decodeAndRunFr"), QStringLiteral("нет раздела <summs>"),
                             QStringLiteral("нет раздела <sales>") }));
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(DecodeAndRunFrTest)
#include "tst_decodeandrunfr.moc"
