// The receipt flow of Fr2 on the simulated register: opening, sale lines,
// printed lines, payments and closing, cancelling.

#include "tests/atol/atolrig.h"

#include <QtTest>

namespace {

// Later pairs with the same key replace earlier ones, as QMap::insert does.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap m;
    for (const auto &entry : entries)
        m.insert(entry.first, entry.second);
    return m;
}

// The data of every command after the access password: code and parameters.
QByteArrayList withoutPassword(const QList<QByteArray> &commands)
{
    QByteArrayList stripped;
    for (const QByteArray &command : commands)
        stripped << command.mid(2);
    return stripped;
}

QByteArrayList hexList(std::initializer_list<const char *> texts)
{
    QByteArrayList list;
    for (const char *text : texts)
        list << hex(text);
    return list;
}

QString hexText(const QByteArrayList &list)
{
    QStringList texts;
    for (const QByteArray &bytes : list)
        texts << QString::fromLatin1(bytes.toHex(' '));
    // Joined into one text so that a failed QCOMPARE shows every command.
    return texts.join(QStringLiteral(" | "));
}

// Closing (4A) with payment type 01 and a five-byte BCD amount of zero.
const char *const CloseNoAmount = "4A 00 01 00 00 00 00 00";

// Error 126, which the simulator gives for a refused payment type.
QVariant wrongPaymentType()
{
    return deviceError(126, QStringLiteral("Неверный вид оплаты"));
}

} // namespace

class TestAtolReceipt : public QObject
{
    Q_OBJECT
private slots:
    void saleOnTheLine();
    void saleChecks_data();
    void saleChecks();
    void lineWidths_data();
    void lineWidths();
    void printedText();
    void printLineLost();
    void finishCheck_data();
    void finishCheck();
    void replyLost_data();
    void replyLost();
    void startCheckCancelsOpenReceipt();
    void startCheckOtherRefusal();
    void wholeReceipt_data();
    void wholeReceipt();
};

// Price and quantity in five BCD bytes each; the section byte 03 travels
// stuffed.
void TestAtolReceipt::saleOnTheLine()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setState(0x01);
    const QVariantMap line = map({ { "kol", 1.5 }, { "pr", 12.34 }, { "sect", 3 } });
    // Price 12.34 goes as 00 00 00 12 34 (1234 kopecks) and quantity 1.5 as 00 00 00 15 00 (1500
    // thousandths), then section 03.
    COMPARE_RESULT(rig.fr->sale(line), 1);
    QCOMPARE(rig.sim.commands().value(0).toHex(' '), hex("00 00 52 00 00 00 00 12 34 00 00 00 15 00 03").toHex(' '));
    // On the line the section byte 03 goes out as 10 03.
    QCOMPARE(rig.sim.frames().value(0).toHex(' '),
             hex("02 00 00 52 00 00 00 00 12 34 00 00 00 15 00 10 03 03 71").toHex(' '));
    QVERIFY(rig.logLines().contains(QStringLiteral("------------------ sale ---------------------")));
    // An accepted sale line leaves a receipt open in the simulator.
    QVERIFY(rig.sim.receiptOpen());
}

void TestAtolReceipt::saleChecks_data()
{
    QTest::addColumn<QVariantMap>("line");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArray>("params"); // empty: nothing may be sent
    QTest::addColumn<QString>("logLine");

    const QString noPrice = QStringLiteral("sale(...) параметp цена = pr указан");
    const QString badSection = QStringLiteral("sale(...) параметр секция (отдел) = sect не указан");
    const QString badQuantity = QStringLiteral("количество неверно указано = ");

    // No kol sends one unit (00 00 00 10 00, which is 1000 thousandths) and no sect sends section
    // 01.
    QTest::newRow("no kol: one unit") << map({ { "pr", 12.34 } }) << QVariant(1)
                                      << hex("00 00 00 00 12 34 00 00 00 10 00 01") << "";
    QTest::newRow("no sect: section 1") << map({ { "kol", 2.0 }, { "pr", 1.0 } }) << QVariant(1)
                                        << hex("00 00 00 00 01 00 00 00 00 20 00 01") << "";
    // An int quantity is accepted, and section 255 goes as FF.
    QTest::newRow("int kol") << map({ { "kol", 3 }, { "pr", 1.0 }, { "sect", 255 } }) << QVariant(1)
                             << hex("00 00 00 00 01 00 00 00 00 30 00 FF") << "";
    QTest::newRow("price 0") << map({ { "pr", 0.0 } }) << QVariant(1) << hex("00 00 00 00 00 00 00 00 00 10 00 01")
                             << "";
    // 999.999 is the largest quantity and fills the field as 00 00 99 99 99.
    QTest::newRow("kol 999.999") << map({ { "kol", 999.999 }, { "pr", 1.0 } }) << QVariant(1)
                                 << hex("00 00 00 00 01 00 00 00 99 99 99 01") << "";
    // Quantities out of range come back as text ending in the number as the driver formats it.
    QTest::newRow("kol 1000") << map({ { "kol", 1000.0 }, { "pr", 1.0 } }) << QVariant(badQuantity + "1000")
                              << QByteArray() << "";
    QTest::newRow("kol 0.0004") << map({ { "kol", 0.0004 }, { "pr", 1.0 } }) << QVariant(badQuantity + "0.0004")
                                << QByteArray() << "";
    QTest::newRow("kol negative") << map({ { "kol", -2.0 }, { "pr", 1.0 } }) << QVariant(badQuantity + "-2")
                                  << QByteArray() << "";
    // A missing price returns 0 and logs a line.
    QTest::newRow("no pr") << map({ { "kol", 1.0 } }) << QVariant(0) << QByteArray() << noPrice;
    // A price given as text is refused with the conversion error, both as the result and in the
    // log.
    QTest::newRow("pr as text") << map({ { "pr", QStringLiteral("12.34") } }) << QVariant(conversionError())
                                << QByteArray() << conversionError();
    QTest::newRow("negative price") << map({ { "pr", -1.0 } }) << QVariant(0) << QByteArray() << "";
    // Sections run from 1 to 255; 0 and 256 are refused with the same log line.
    QTest::newRow("sect 0") << map({ { "pr", 1.0 }, { "sect", 0 } }) << QVariant(0) << QByteArray() << badSection;
    QTest::newRow("sect 256") << map({ { "pr", 1.0 }, { "sect", 256 } }) << QVariant(0) << QByteArray()
                              << badSection;
}

void TestAtolReceipt::saleChecks()
{
    QFETCH(QVariantMap, line);
    QFETCH(QVariant, result);
    QFETCH(QByteArray, params);
    QFETCH(QString, logLine);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setState(0x01);

    const QVariant r = rig.fr->sale(line);
    COMPARE_RESULT(r, result);
    if (params.isEmpty()) {
        // A refused line sends no byte at all.
        QCOMPARE(rig.written(), QByteArray());
    } else {
        QCOMPARE(withoutPassword(rig.sim.commands()), QByteArrayList() << hex("52") + params);
    }
    if (!logLine.isEmpty())
        QVERIFY(rig.logLines().contains(logLine));
}

void TestAtolReceipt::lineWidths_data()
{
    QTest::addColumn<int>("modelCode"); // -1: the register was never asked
    QTest::addColumn<int>("forced");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QByteArrayList>("lines");

    const QString x60(60, QLatin1Char('x'));
    // Model 30 prints 56 characters a line, so 60 become 56 and 4.
    QTest::newRow("model 30: 56 a line") << 30 << 0 << x60 << "" << QByteArrayList { QByteArray(56, 'x'), "xxxx" };
    // Model 53 prints 57 characters a line.
    QTest::newRow("model 53: 57 a line") << 53 << 0 << x60 << "" << QByteArrayList { QByteArray(57, 'x'), "xxx" };
    // A model without a known width falls back to 20 characters, as does a register never
    // identified.
    QTest::newRow("unknown model: 20") << 12 << 0 << QString(25, 'x') << ""
                                       << QByteArrayList { QByteArray(20, 'x'), "xxxxx" };
    QTest::newRow("never asked: 20") << -1 << 0 << QString(21, 'x') << "" << QByteArrayList { QByteArray(20, 'x'), "x" };
    // A forced width of 32 beats the model's: 70 characters become 32, 32 and 6.
    QTest::newRow("forced width wins") << 30 << 32 << QString(70, 'x') << ""
                                       << QByteArrayList { QByteArray(32, 'x'), QByteArray(32, 'x'), QByteArray(6, 'x') };
    // fill repeats the text up to the line width.
    QTest::newRow("fill with one character") << 30 << 40 << "-" << "fill" << QByteArrayList { QByteArray(40, '-') };
    // fill uses the model's width when none is forced: 32 for model 31.
    QTest::newRow("fill by model width") << 31 << 0 << "=" << "fill" << QByteArrayList { QByteArray(32, '=') };
    // fill uses whole copies only: width 5 takes two copies of ab, abab.
    QTest::newRow("fill whole copies") << 30 << 5 << "ab" << "fill" << QByteArrayList { "abab" };
    QTest::newRow("fill at the widest forced line") << 30 << 255 << "-" << "fill" << QByteArrayList { QByteArray(255, '-') };
    // A fill text longer than the line prints nothing, but the call still succeeds.
    QTest::newRow("fill longer than the line") << 30 << 40 << QString(50, 'x') << "fill" << QByteArrayList();
    // act is compared case-sensitively, so Fill prints the text once.
    QTest::newRow("Fill is plain text") << 30 << 40 << "-" << "Fill" << QByteArrayList { "-" };
    // Empty text sends no print command, with or without fill.
    QTest::newRow("empty text") << 30 << 0 << "" << "" << QByteArrayList();
    QTest::newRow("empty fill") << 30 << 0 << "" << "fill" << QByteArrayList();
}

void TestAtolReceipt::lineWidths()
{
    QFETCH(int, modelCode);
    QFETCH(int, forced);
    QFETCH(QString, text);
    QFETCH(QString, act);
    QFETCH(QByteArrayList, lines);
    AtolRig rig;
    QVERIFY(rig.ready());
    if (modelCode >= 0) {
        rig.sim.setModelCode(static_cast<unsigned char>(modelCode));
        COMPARE_RESULT(rig.fr->connectFR(), 1);
    }
    // 0 means no forced width, so the model's width applies.
    rig.fr->_stringLength = forced;

    COMPARE_RESULT(rig.fr->printString(text, act), 1);
    QByteArrayList printed;
    // Drops the password and code 4C, leaving the printed text.
    for (const QByteArray &command : rig.sim.commandsWith(0x4C))
        printed << command.mid(3);
    QCOMPARE(printed, lines);
}

// Text goes to the register in the code page IBM 866 and to the log as it
// came; the slot with one argument prints once.
void TestAtolReceipt::printedText()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    QVariant r;
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "printString", Q_RETURN_ARG(QVariant, r),
                                      Q_ARG(QString, QStringLiteral("Чек №1 ёЁ"))));
    COMPARE_RESULT(r, 1);
    // Text outside ASCII goes as IBM 866 codes, for example № as FC, ё as F1 and Ё as F0.
    QCOMPARE(withoutPassword(rig.sim.commands()), hexList({ "4C 97 A5 AA 20 FC 31 20 F1 F0" }));
    const QStringList log = rig.logLines();
    const int banner = log.indexOf(QStringLiteral(" ----------печать строки---------------"));
    QVERIFY(banner >= 0);
    // The log keeps the original text on the line after the banner.
    QCOMPARE(log.value(banner + 1), QStringLiteral("Чек №1 ёЁ"));
    QVERIFY(log.contains(QStringLiteral("------------------  print_String ---------------------")));
}

// A line whose reply is lost ends the text there.
void TestAtolReceipt::printLineLost()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    // Five-character lines turn the twelve characters into three lines, but only the first one
    // goes out.
    rig.fr->_stringLength = 5;
    rig.sim.setFault(0x4C, AtolSim::NoEot);
    // The lost reply ends printString with 0, and the remaining lines are never sent.
    COMPARE_RESULT(rig.fr->printString(QStringLiteral("abcdefghijkl"), QString()), 0);
    QCOMPARE(rig.sim.commandsWith(0x4C).size(), 1);
    QVERIFY(rig.logLines().contains(QStringLiteral(" WaitEndOfCommand!= 1 ")));
}

void TestAtolReceipt::finishCheck_data()
{
    QTest::addColumn<QVariantMap>("payments");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("stateReply"); // empty: the register's own
    QTest::addColumn<int>("refusedType");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QString>("logLine");

    // An empty reply column leaves the simulator's own state reply.
    const QByteArray own;
    const QString once = QStringLiteral("------ код состояния 1.0 в данном чеке не использовалась команда Расчет по чеку --------");
    const QString calculated = QStringLiteral("------ в данном чеке использовалась команда Расчет по чеку --------");
    const QByteArrayList twoWays = hexList({ "99 00 01 00 00 01 00 00", "99 00 03 00 00 00 50 00" });

    // Without payments the driver asks for the state and closes with amount zero.
    QTest::newRow("no payment") << QVariantMap() << 0x01 << own << 0 << QVariant(1)
                                << hexList({ "45", CloseNoAmount }) << once;
    // 150.0 goes with type 02 as 00 00 01 50 00, which is 15000 kopecks.
    QTest::newRow("sum2 only") << map({ { "sum2", 150.0 } }) << 0x01 << own << 0 << QVariant(1)
                               << hexList({ "45", "4A 00 02 00 00 01 50 00" }) << "typ=2 Summ=";
    // 0.3 becomes 30 kopecks.
    QTest::newRow("sum1 0.3") << map({ { "sum1", 0.3 } }) << 0x01 << own << 0 << QVariant(1)
                              << hexList({ "45", "4A 00 01 00 00 00 00 30" }) << "typ=1 Summ=";
    QTest::newRow("sum4 as int") << map({ { "sum4", 7 } }) << 0x01 << own << 0 << QVariant(1)
                                 << hexList({ "45", "4A 00 04 00 00 00 07 00" }) << "";
    // An amount below one kopeck counts as no payment, and so does a negative amount.
    QTest::newRow("below a kopeck") << map({ { "sum1", 0.001 } }) << 0x01 << own << 0 << QVariant(1)
                                    << hexList({ "45", CloseNoAmount }) << "";
    QTest::newRow("negative ignored") << map({ { "sum3", -5.0 } }) << 0x01 << own << 0 << QVariant(1)
                                      << hexList({ "45", CloseNoAmount }) << "";
    // Each payment is sent with 99 first, then the state query and a close with amount zero.
    QTest::newRow("two ways") << map({ { "sum1", 100.0 }, { "sum3", 50.0 } }) << 0x01 << own << 0 << QVariant(1)
                              << twoWays + hexList({ "45", CloseNoAmount }) << calculated;
    // A refused payment type 3 stops the flow after the second 99.
    QTest::newRow("second payment refused") << map({ { "sum1", 100.0 }, { "sum3", 50.0 } }) << 0x01 << own << 3
                                            << wrongPaymentType() << twoWays << "";
    // Type 1 refused on closing (4A) gives the same error.
    QTest::newRow("closing refused") << map({ { "sum1", 10.0 } }) << 0x01 << own << 1 << wrongPaymentType()
                                     << hexList({ "45", "4A 00 01 00 00 00 10 00" }) << "";
    // State 00 stops after the state query with 0 and a log line.
    QTest::newRow("state 00") << QVariantMap() << 0x00 << own << 0 << QVariant(0) << hexList({ "45" })
                              << "CheckCalculation(...) 9476874589654";
    // An amount given as text is refused before anything is sent.
    QTest::newRow("amount as text") << map({ { "sum1", QStringLiteral("5") } }) << 0x01 << own << 0
                                    << QVariant(conversionError()) << QByteArrayList() << "";
    // The register forgot the calculations: there is no single payment to
    // close with, so the receipt is left for the runner to cancel.
    QTest::newRow("two ways, state 01")
        << map({ { "sum1", 100.0 }, { "sum3", 50.0 } }) << 0x01 << hex("55 01 00") << 0
        << QVariant(QStringLiteral("finishCheck: ККМ не учла оплату несколькими видами (код состояния 1.0), чек не закрыт"))
        << twoWays + hexList({ "45" }) << once;
}

void TestAtolReceipt::finishCheck()
{
    QFETCH(QVariantMap, payments);
    QFETCH(int, state);
    QFETCH(QByteArray, stateReply);
    QFETCH(int, refusedType);
    QFETCH(QVariant, result);
    QFETCH(QByteArrayList, commands);
    QFETCH(QString, logLine);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setState(static_cast<unsigned char>(state));
    // Every row starts with an open receipt; refused type 0 means no payment type is refused.
    rig.sim.setReceiptOpen(true);
    rig.sim.setRefusedPaymentType(static_cast<unsigned char>(refusedType));
    if (!stateReply.isEmpty())
        rig.sim.setReply(0x45, stateReply);

    const QVariant r = rig.fr->finishCheck(payments);
    COMPARE_RESULT(r, result);
    // Compared as text so that a failure shows every command.
    QCOMPARE(hexText(withoutPassword(rig.sim.commands())), hexText(commands));
    const QStringList log = rig.logLines();
    QVERIFY(log.contains(QStringLiteral("------------------  FinishCheck ---------------------")));
    if (!logLine.isEmpty())
        QVERIFY2(log.contains(logLine), qPrintable(logLine));
}

void TestAtolReceipt::replyLost_data()
{
    QTest::addColumn<unsigned char>("command");
    QTest::addColumn<QVariantMap>("payments"); // invalid: rejectCheck
    QTest::addColumn<QVariant>("result");

    const QVariantMap twoWays = map({ { "sum1", 1.0 }, { "sum2", 2.0 } });
    // Each lost reply ends finishCheck with its own text; a lost sale line gives 2.
    QTest::newRow("calculation") << (unsigned char)0x99 << twoWays << QVariant(QStringLiteral("error CheckCalculation"));
    QTest::newRow("state") << (unsigned char)0x45 << twoWays << QVariant(QStringLiteral("finishCheck + getStateCode 2"));
    QTest::newRow("closing") << (unsigned char)0x4A << QVariantMap() << QVariant(QStringLiteral("error finishCheck"));
    QTest::newRow("cancelling") << (unsigned char)0x59 << QVariantMap() << QVariant(QStringLiteral("error rejectCheck"));
    QTest::newRow("sale line") << (unsigned char)0x52 << QVariantMap() << QVariant(2);
}

void TestAtolReceipt::replyLost()
{
    QFETCH(unsigned char, command);
    QFETCH(QVariantMap, payments);
    QFETCH(QVariant, result);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setState(0x01);
    rig.sim.setReceiptOpen(true);
    rig.sim.setFault(command, AtolSim::NoEot);

    QVariant r;
    // Picks the call that sends the command whose reply is lost.
    if (command == 0x59)
        r = rig.fr->rejectCheck();
    else if (command == 0x52)
        r = rig.fr->sale(map({ { "pr", 1.0 } }));
    else
        r = rig.fr->finishCheck(payments);
    COMPARE_RESULT(r, result);
    // The last command sent is the one whose reply was lost, so the driver stops there.
    QCOMPARE(rig.sim.commandCodes().right(1).toHex(), QByteArray(1, char(command)).toHex());
}

// A receipt an earlier command left open is cancelled, and the new one goes on.
void TestAtolReceipt::startCheckCancelsOpenReceipt()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setState(0x01);
    rig.sim.setReceiptOpen(true);

    COMPARE_RESULT(rig.fr->startCheck(), 1);
    // Only the exit and the cancel go out: the exit is refused with 137 because a receipt is open,
    // and the driver answers with 59.
    QCOMPARE(rig.sim.commandCodes().toHex(' '), hex("48 59").toHex(' '));
    QVERIFY(!rig.sim.receiptOpen());
    const QStringList log = rig.logLines();
    const int error = log.indexOf(QStringLiteral("код ошибки = 137  = Открыт чек продажи ) операция невозможна"));
    QVERIFY(error >= 0);
    // The cancel attempt is logged right after the error line.
    QCOMPARE(log.value(error + 1), QStringLiteral("попытаемся отменить зависший чек"));

    // The receipt that follows accepts a sale line.
    COMPARE_RESULT(rig.fr->sale(map({ { "pr", 1.0 } })), 1);
}

void TestAtolReceipt::startCheckOtherRefusal()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setError(0x56, 103);
    COMPARE_RESULT(rig.fr->startCheck(), deviceError(103, QStringLiteral("Нет бумаги")));
    rig.sim.drain();
    // The refused mode command is the last one sent.
    QCOMPARE(rig.sim.commandCodes().toHex(' '), hex("48 45 56").toHex(' '));
    QVERIFY(rig.logLines().contains(QStringLiteral("код ошибки = 103  = Нет бумаги")));
}

void TestAtolReceipt::wholeReceipt_data()
{
    QTest::addColumn<QVariantMap>("payments");
    QTest::addColumn<QByteArrayList>("closing"); // the commands after the last printed line

    // 30.0 closes directly as type 01 with 00 00 00 30 00.
    QTest::newRow("paid one way") << map({ { "sum1", 30.0 } }) << hexList({ "45", "4A 00 01 00 00 00 30 00" });
    // 15.5 goes as 00 00 00 15 50; several payments go by 99 and end with a close of amount zero.
    QTest::newRow("paid several ways")
        << map({ { "sum1", 10.0 }, { "sum2", 15.5 }, { "sum4", 4.5 } })
        << hexList({ "99 00 01 00 00 00 10 00", "99 00 02 00 00 00 15 50", "99 00 04 00 00 00 04 50", "45",
                     CloseNoAmount });
}

// A receipt as the command runner drives it, through the interface only.
void TestAtolReceipt::wholeReceipt()
{
    QFETCH(QVariantMap, payments);
    QFETCH(QByteArrayList, closing);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setState(0x02); // left in the X report's mode by an earlier command
    P_Abstract_FR *driver = rig.fr;
    // Set through the interface; ten characters make fill print ten = signs.
    driver->_stringLength = 10;

    COMPARE_RESULT(driver->connectFR(), 1);
    COMPARE_RESULT(driver->startCheck(QVariantMap()), 1);
    COMPARE_RESULT(driver->printString(QStringLiteral("Магазин"), QString()), 1);
    COMPARE_RESULT(driver->sale(map({ { "kol", 2.0 }, { "pr", 10.0 } })), 1);
    COMPARE_RESULT(driver->sale(map({ { "pr", 10.0 }, { "sect", 2 } })), 1);
    COMPARE_RESULT(driver->printString(QStringLiteral("="), QStringLiteral("fill")), 1);
    COMPARE_RESULT(driver->finishCheck(payments), 1);

    // Identification, exit from mode 2, state, mode 1 with the cashier password, the shop name in
    // IBM 866, two sale lines (2 at 10.00 in section 1 and 1 at 10.00 in section 2), then the fill
    // line.
    const QByteArrayList opening = hexList({ "A5", "48", "45", "56 01 00 00 00 30", "4C 8C A0 A3 A0 A7 A8 AD",
                                             "52 00 00 00 00 10 00 00 00 00 20 00 01",
                                             "52 00 00 00 00 10 00 00 00 00 10 00 02", "4C 3D 3D 3D 3D 3D 3D 3D 3D 3D 3D" });
    QCOMPARE(hexText(withoutPassword(rig.sim.commands())), hexText(opening + closing));
    // After closing, the register is in mode 1 and no receipt is open.
    QCOMPARE(rig.sim.state(), 0x01);
    QVERIFY(!rig.sim.receiptOpen());
}

TEST_MAIN_WITH_OWN_SETTINGS(TestAtolReceipt)
#include "tst_atolreceipt.moc"
