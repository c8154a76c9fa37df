// The receipt flow of Fr1 against the simulated register: sale lines and
// payments byte for byte, printing cut to the line width, the state check
// before a receipt, and whole receipts and reports through the interface.

#include "tests/shtrih/shtrihrig.h"

namespace {

// Keys are added only for valid variants, so a row can leave out quantity, price or section
// entirely and exercise the driver's defaults.
QVariantMap saleMap(const QVariant &kol, const QVariant &pr, const QVariant &sect = QVariant())
{
    QVariantMap map;
    if (kol.isValid())
        map.insert(QStringLiteral("kol"), kol);
    if (pr.isValid())
        map.insert(QStringLiteral("pr"), pr);
    if (sect.isValid())
        map.insert(QStringLiteral("sect"), sect);
    return map;
}

// Builds 14 bytes of short-state answer data, with mode and submode in the fourth and fifth bytes
// and zeros elsewhere; for example, stateData(8, 0) gives mode 8, submode 0.
QByteArray stateData(int mode, int submode)
{
    return hex("1E 00 00") + char(mode) + char(submode) + QByteArray(9, '\0');
}

} // namespace

// Registered so that startCheckCancelFailure_data can put Reply values in a QTest column.
Q_DECLARE_METATYPE(ShtrihSim::Reply)

class TestShtrihReceipt : public QObject
{
    Q_OBJECT
private slots:
    void saleFrame_data();
    void saleFrame();
    void saleRefusedBeforeSending_data();
    void saleRefusedBeforeSending();
    void finishFrame_data();
    void finishFrame();
    void finishRefusedBeforeSending();

    void printString_data();
    void printString();
    void printStringInWindows1251();
    void printStringStopsAtFailedLine();

    void startCheckByMode_data();
    void startCheckByMode();
    void startCheckCancelsReceiptLeftOpen();
    void startCheckCancelsDespiteFailedMarkers();
    void startCheckIgnoresStateAfterCancel();
    void startCheckCancelFailure_data();
    void startCheckCancelFailure();

    void wholeReceipt();
    void underpaidReceiptIsCancelled();
    void bothReports();
};

void TestShtrihReceipt::saleFrame_data()
{
    QTest::addColumn<QVariantMap>("vv");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("all given") << saleMap(2.5, 12.34, 3) << ShtrihSim::saleFrame(hex("C4 09 00 00 00"), hex("D2 04 00 00 00"), 3);
    QTest::newRow("quantity int 1") << saleMap(1, 0.29, 1) << ShtrihSim::saleFrame(hex("E8 03 00 00 00"), hex("1D 00 00 00 00"), 1);
    QTest::newRow("no quantity") << saleMap(QVariant(), 12.34, 1) << ShtrihSim::saleFrame(hex("E8 03 00 00 00"), hex("D2 04 00 00 00"), 1);
    QTest::newRow("no price") << saleMap(1, QVariant(), 1) << ShtrihSim::saleFrame(hex("E8 03 00 00 00"), hex("00 00 00 00 00"), 1);
    // A price of 2.675 comes out as 267 (0x010B), not 268.
    QTest::newRow("no section") << saleMap(1, 2.675) << ShtrihSim::saleFrame(hex("E8 03 00 00 00"), hex("0B 01 00 00 00"), 1);
    // -1.5 becomes -150, written in two's complement across all five bytes as 6A FF FF FF FF.
    // Section 255 is the largest one accepted.
    QTest::newRow("negative price") << saleMap(1, -1.5, 255) << ShtrihSim::saleFrame(hex("E8 03 00 00 00"), hex("6A FF FF FF FF"), 255);
    // 0.001 is the smallest quantity, 1. The price 21474836.47 becomes 2147483647 (0x7FFFFFFF),
    // with the fifth byte still 00.
    QTest::newRow("large price") << saleMap(0.001, 21474836.47, 7)
                                 << ShtrihSim::saleFrame(hex("01 00 00 00 00"), hex("FF FF FF 7F 00"), 7);
}

// Each row's sale must return 1 and put exactly the expected frame on the line, under the usual
// log header.
void TestShtrihReceipt::saleFrame()
{
    QFETCH(QVariantMap, vv);
    QFETCH(QByteArray, frame);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    const QVariantMap before = vv;
    COMPARE_RESULT(rig.fr->sale(vv), 1);
    // sale must leave the caller's map unchanged and must not add the keys it defaulted.
    QCOMPARE(vv, before);
    // Every sale frame carries LEN 60.
    QCOMPARE(static_cast<unsigned char>(frame.at(1)), 60);
    QCOMPARE(rig.written(), ShtrihSim::lineOf({ frame }));
    QVERIFY(rig.logText().contains(QStringLiteral("]: ------------------ sale ---------------------\r\n")));
}

// Sections outside 1..255 return 0. Text values are not converted even when they hold a number and
// return the conversion error. Both cases return before any byte reaches the line.
void TestShtrihReceipt::saleRefusedBeforeSending_data()
{
    QTest::addColumn<QVariantMap>("vv");
    QTest::addColumn<QVariant>("result");
    QTest::newRow("section 0") << saleMap(1, 1.0, 0) << QVariant(0);
    QTest::newRow("section 256") << saleMap(1, 1.0, 256) << QVariant(0);
    QTest::newRow("price as text") << saleMap(1, QStringLiteral("12.34"), 1) << QVariant(conversionError());
    QTest::newRow("quantity as text") << saleMap(QStringLiteral("2"), 1.0, 1) << QVariant(conversionError());
}

void TestShtrihReceipt::saleRefusedBeforeSending()
{
    QFETCH(QVariantMap, vv);
    QFETCH(QVariant, result);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    const QVariant r = rig.fr->sale(vv);
    COMPARE_RESULT(r, result);
    // Not even the handshake.
    QCOMPARE(rig.written(), QByteArray());
}

// Four five-byte sums in hundredths, one per payment key from sum1 to sum4, with missing ones as
// zeros. For example, 1.1, 2.2, 3.3 and 4.4 become 110, 220, 330 and 440, that is 6E, DC, 4A 01
// and B8 01, and 100.0 becomes 10000, that is 10 27.
void TestShtrihReceipt::finishFrame_data()
{
    QTest::addColumn<QVariantMap>("vv");
    QTest::addColumn<QByteArray>("sums");
    const QByteArray zero(5, '\0');
    QTest::newRow("no payment") << QVariantMap() << zero.repeated(4);
    QTest::newRow("type 2 only") << QVariantMap({ { "sum2", 100.0 } })
                                 << zero + hex("10 27 00 00 00") + zero + zero;
    QTest::newRow("all four") << QVariantMap({ { "sum1", 1.1 }, { "sum2", 2.2 }, { "sum3", 3.3 }, { "sum4", 4.4 } })
                              << hex("6E 00 00 00 00 DC 00 00 00 00 4A 01 00 00 00 B8 01 00 00 00");
}

void TestShtrihReceipt::finishFrame()
{
    QFETCH(QVariantMap, vv);
    QFETCH(QByteArray, sums);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // Mode 8 is the mode a sale leaves the register in, as startCheckCancelsReceiptLeftOpen shows.
    rig.sim.setMode(8);
    COMPARE_RESULT(rig.fr->finishCheck(vv), 1);
    const QByteArray frame = ShtrihSim::finishFrame(sums);
    // The closing frame carries LEN 71.
    QCOMPARE(static_cast<unsigned char>(frame.at(1)), 71);
    QCOMPARE(rig.written(), ShtrihSim::lineOf({ frame }));
    QVERIFY(rig.logText().contains(QStringLiteral("]: ------------------  FinishCheck ---------------------\r\n")));
}

// One text sum is enough to refuse the whole payment, even though sum1 is valid, and nothing is
// written.
void TestShtrihReceipt::finishRefusedBeforeSending()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    const QVariantMap vv({ { "sum1", 10.0 }, { "sum3", QStringLiteral("5") } });
    COMPARE_RESULT(rig.fr->finishCheck(vv), conversionError());
    QCOMPARE(rig.written(), QByteArray());
}

// Without a forced or learned width, lines are 20 characters. The act "fill" repeats the text
// whole as many times as fit, so "abc" fills 18 of 20 and text wider than the line prints nothing.
// Only the lower-case act fills. Longer text is cut into lines of the width, the last one shorter.
void TestShtrihReceipt::printString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("act");
    QTest::addColumn<int>("forced");  // _stringLength
    QTest::addColumn<int>("learned"); // from the font parameters; 0: not asked
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QStringList>("lines");
    const QString fifty = QStringLiteral("0123456789").repeated(5);
    const QString forty = fifty.left(40);
    QTest::newRow("empty") << "" << "" << 0 << 0 << QVariant(1) << QStringList();
    QTest::newRow("fill with nothing") << "" << "fill" << 0 << 0 << QVariant(1) << QStringList();
    QTest::newRow("fill -, width 36") << "-" << "fill" << 0 << 36 << QVariant(1) << QStringList({ QString(36, '-') });
    QTest::newRow("fill -=, width 20") << "-=" << "fill" << 0 << 0 << QVariant(1)
                                       << QStringList({ QStringLiteral("-=").repeated(10) });
    QTest::newRow("fill abc, width 20") << "abc" << "fill" << 0 << 0 << QVariant(1)
                                        << QStringList({ QStringLiteral("abc").repeated(6) });
    QTest::newRow("fill wider than the line") << QString(25, 'x') << "fill" << 0 << 0 << QVariant(1) << QStringList();
    QTest::newRow("Fill is not fill") << "ab" << "Fill" << 0 << 0 << QVariant(1) << QStringList({ "ab" });
    QTest::newRow("50 at width 20") << fifty << "" << 0 << 0 << QVariant(1)
                                    << QStringList({ fifty.left(20), fifty.mid(20, 20), fifty.mid(40) });
    QTest::newRow("50 at learned 36") << fifty << "" << 0 << 36 << QVariant(1)
                                      << QStringList({ fifty.left(36), fifty.mid(36) });
    QTest::newRow("forced beats learned") << fifty.left(25) << "" << 10 << 36 << QVariant(1)
                                          << QStringList({ fifty.left(10), fifty.mid(10, 10), fifty.mid(20, 5) });
    // A forced width over 40 is accepted while the text fits in 40 bytes. Fifty characters, or a
    // fill at a forced width of 255, return the 40-byte error and print nothing.
    QTest::newRow("forced 48, 40 characters") << forty << "" << 48 << 0 << QVariant(1) << QStringList({ forty });
    QTest::newRow("forced 48, 50 characters") << fifty << "" << 48 << 0
                                              << QVariant(QString::fromUtf8(" строка не может превышать 40 байт)"))
                                              << QStringList();
    QTest::newRow("fill at the widest forced line") << "-" << "fill" << 255 << 0
                                                    << QVariant(QString::fromUtf8(" строка не может превышать 40 байт)"))
                                                    << QStringList();
}

void TestShtrihReceipt::printString()
{
    QFETCH(QString, text);
    QFETCH(QString, act);
    QFETCH(int, forced);
    QFETCH(int, learned);
    QFETCH(QVariant, result);
    QFETCH(QStringList, lines);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // Font parameters of learned*12 against 12 make connectFR arrive at a width of learned
    // characters; for example, 36*12/12 = 36. clearRecords then drops connectFR's own commands, so
    // only printString's frames are counted.
    if (learned) {
        rig.sim.setFontParameters(learned * 12, 12);
        COMPARE_RESULT(rig.fr->connectFR(), 1);
        rig.sim.clearRecords();
    }
    // A nonzero _stringLength overrides any learned width, and 0 leaves the width to the learned
    // or default value.
    rig.fr->_stringLength = forced;
    COMPARE_RESULT(rig.fr->printString(text, act), result);
    QCOMPARE(rig.sim.printedLines(), lines);
    // One frame per printed line: each line goes out as its own command.
    QCOMPARE(rig.sim.frames().size(), lines.size());

    const QString log = rig.logText();
    QVERIFY(log.contains(QString::fromUtf8("]:  ----------печать строки---------------\r\n")));
    // Each width source is logged only when it is the one in use, so the learned width is not
    // logged when a forced one overrides it.
    QCOMPARE(log.contains(QString::fromUtf8("_stringLength длина строки была задана принудительно "
                                            "(через принятый параметр WideOfString) = %1").arg(forced)),
             forced > 0);
    QCOMPARE(log.contains(QString::fromUtf8("_readFontParameters_NumberOfsymbols предварительно были получены "
                                            "параметры устройства readFontParameters и вычислена длина строки = %1")
                              .arg(learned)),
             learned > 0 && forced == 0);
}

// The text reaches the register in Windows-1251 as command 0x17, after a 03 byte and padded with
// spaces to 40 bytes.
void TestShtrihReceipt::printStringInWindows1251()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    COMPARE_RESULT(rig.fr->printString(QString::fromUtf8("Сумма №1 – ёж"), QString()), 1);
    const QByteArray text = hex("D1 F3 EC EC E0 20 B9 31 20 96 20 B8 E6");
    QCOMPARE(rig.sim.frames(), QList<QByteArray>({ ShtrihSim::commandFrame(0x17, hex("03") + text.leftJustified(40, ' ')) }));
    QCOMPARE(rig.sim.printedLines(), QStringList({ QString::fromUtf8("Сумма №1 – ёж") }));
}

// Fifty characters at width 20 make three lines. The second line's answer carries error 0x6B
// (107), so printString returns that code with its text and never sends the third line.
void TestShtrihReceipt::printStringStopsAtFailedLine()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueReply(0x17, ShtrihSim::Reply());
    rig.sim.queueReply(0x17, ShtrihSim::Reply::withError(0x6B));
    const QString text = QStringLiteral("abcdefghij").repeated(5);
    const QVariantMap error = rig.fr->printString(text, QString()).toMap();
    QCOMPARE(error.value(QStringLiteral("code")), QVariant(107));
    QCOMPARE(error.value(QStringLiteral("text")).toString(), QString::fromUtf8("Нет чековой ленты"));
    QCOMPARE(rig.sim.printedLines(), QStringList({ text.left(20) }));
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0x17, 0x17 }));
}

// Modes 0, 2 and 4 let a receipt start. Any other pair returns a text naming mode and submode,
// with a description where the driver has one and "unknown mode + submode" otherwise.
void TestShtrihReceipt::startCheckByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("submode");
    QTest::addColumn<QVariant>("result");
    QTest::newRow("0") << 0 << 0 << QVariant(1);
    QTest::newRow("2") << 2 << 0 << QVariant(1);
    QTest::newRow("4") << 4 << 0 << QVariant(1);
    QTest::newRow("3/0") << 3 << 0
                         << QVariant(QString::fromUtf8("_shortState.mode=3 _shortState.submode=0 Открытая смена, 24 часа кончились."));
    QTest::newRow("3/2") << 3 << 2 << QVariant(QStringLiteral("_shortState.mode=3 _shortState.submode=2 unknown mode + submode"));
    QTest::newRow("13/1") << 13 << 1
                          << QVariant(QString::fromUtf8("_shortState.mode=13 _shortState.submode=1 Работа с фискальным "
                                                        "подкладным документом: Покупка (открыт)."));
    QTest::newRow("24/0") << 24 << 0 << QVariant(QStringLiteral("_shortState.mode=24 _shortState.submode=0 unknown mode + submode"));
}

// setMode fixes both the mode and the submode that the short-state answer reports.
void TestShtrihReceipt::startCheckByMode()
{
    QFETCH(int, mode);
    QFETCH(int, submode);
    QFETCH(QVariant, result);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.setMode(mode, submode);
    // The flags 0x0201 are expected in the log as flags1=1.
    rig.sim.setFlags(0x0201);
    COMPARE_RESULT(rig.fr->startCheck(), result);
    // Only the state query goes out, and the register's mode is left as it was.
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0x10 }));
    QCOMPARE(rig.sim.mode(), mode);
    const QString log = rig.logText();
    QVERIFY(log.contains(QStringLiteral("]: _shortState.mode=%1\r\n").arg(mode)));
    QVERIFY(log.contains(QStringLiteral("]: _shortState.submode=%1\r\n").arg(submode)));
    QVERIFY(log.contains(QStringLiteral("]: _shortState.flags1=1\r\n")));
}

void TestShtrihReceipt::startCheckCancelsReceiptLeftOpen()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // An earlier command registered a line and failed before the payment.
    COMPARE_RESULT(rig.fr->sale(saleMap(1, 10.0, 1)), 1);
    QCOMPARE(rig.sim.mode(), 8);
    // The register keeps mode 8 across renewDriver. clearRecords drops the sale's frames, so only
    // startCheck's commands are compared.
    rig.renewDriver();
    rig.sim.clearRecords();

    COMPARE_RESULT(rig.fr->startCheck(), 1);
    // Three 31-character marker lines at width 20, the cancel, the state.
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0x10, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x88, 0x10 }));
    const QString dashes(31, '-');
    const QString marker = QString::fromUtf8("--отмена ранее зависшего чека--");
    QCOMPARE(rig.sim.printedLines(), QStringList({ dashes.left(20), dashes.mid(20), marker.left(20), marker.mid(20),
                                                   dashes.left(20), dashes.mid(20) }));
    QCOMPARE(rig.sim.mode(), 2);
    QVERIFY(rig.logText().contains(QString::fromUtf8("]: пытаемся отменить зависший чек\r\n")));
}

// Each marker print fails on its first line with 0x6B, so only three 0x17 commands go out instead
// of six. startCheck ignores those failures, still cancels with 0x88 and returns 1.
void TestShtrihReceipt::startCheckCancelsDespiteFailedMarkers()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.setMode(8);
    for (int i = 0; i < 3; ++i)
        rig.sim.queueReply(0x17, ShtrihSim::Reply::withError(0x6B));
    COMPARE_RESULT(rig.fr->startCheck(), 1);
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0x10, 0x17, 0x17, 0x17, 0x88, 0x10 }));
    QCOMPARE(rig.sim.mode(), 2);
}

// The first 0x10 reply is left to the simulator, which reports mode 8 and so triggers the cancel.
// The second, after the cancel, is forced to report mode 8 again, yet startCheck returns 1 without
// acting on it, and shortState() keeps that mode.
void TestShtrihReceipt::startCheckIgnoresStateAfterCancel()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.setMode(8);
    rig.sim.queueReply(0x10, ShtrihSim::Reply());
    rig.sim.queueReply(0x10, ShtrihSim::Reply::withData(stateData(8, 0)));
    COMPARE_RESULT(rig.fr->startCheck(), 1);
    QCOMPARE(rig.fr->shortState().mode, 8);
}

// A failure on the line during the cancel, either NAK or a bad check byte, returns the text "error
// finishCheck". An error code from the register returns the same code-and-text map as any other
// device error.
void TestShtrihReceipt::startCheckCancelFailure_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<ShtrihSim::Reply>("reply");
    QTest::addColumn<QVariant>("result");
    QTest::newRow("cancel refused by the line") << 0x88 << ShtrihSim::Reply::of(ShtrihSim::Nak)
                                                << QVariant(QStringLiteral("error finishCheck"));
    QTest::newRow("cancel answer garbled") << 0x88 << ShtrihSim::Reply::of(ShtrihSim::BadCheck)
                                        << QVariant(QStringLiteral("error finishCheck"));
    QTest::newRow("cancel refused by the register") << 0x88 << ShtrihSim::Reply::withError(0x6B)
                                                    << deviceError(107, QString::fromUtf8("Нет чековой ленты"));
}

// A failure queued on command 0x88 hits the cancel that startCheck sends when it finds mode 8.
void TestShtrihReceipt::startCheckCancelFailure()
{
    QFETCH(int, code);
    QFETCH(ShtrihSim::Reply, reply);
    QFETCH(QVariant, result);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.setMode(8);
    rig.sim.queueReply(code, reply);
    COMPARE_RESULT(rig.fr->startCheck(), result);
    // Nothing follows the failed cancel.
    const QList<int> codes = rig.sim.commandCodes();
    QVERIFY(!codes.isEmpty());
    QCOMPARE(codes.last(), 0x88);
}

// After connectFR, lines are 36 characters wide. The 40-character cashier line splits into 36 and
// 4, and the fill gives 36 '='. The quantity 2.0 is sent as 2000 (D0 07) and the price 200.0 as
// 20000 (20 4E). The payments 150.0 and 100.0 are sent as 15000 (98 3A) and 10000 (10 27). A total
// of 2 × 12.34 + 200 = 224.68 against 250 paid leaves 25.32 change.
void TestShtrihReceipt::wholeReceipt()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    P_Abstract_FR *driver = rig.fr;
    const QString cashier = QString::fromUtf8("Кассир: Иванова Мария Петровна, смена 12");

    COMPARE_RESULT(driver->connectFR(), 1);
    COMPARE_RESULT(driver->startCheck(QVariantMap()), 1);
    COMPARE_RESULT(driver->printString(cashier, QString()), 1);
    COMPARE_RESULT(driver->printString(QStringLiteral("="), QStringLiteral("fill")), 1);
    COMPARE_RESULT(driver->sale(saleMap(2.0, 12.34, 1)), 1);
    COMPARE_RESULT(driver->sale(saleMap(1, 200.0, 2)), 1);
    COMPARE_RESULT(driver->finishCheck(QVariantMap({ { "sum1", 150.0 }, { "sum2", 100.0 } })), 1);

    // connectFR sends 0xFC and 0x26 and startCheck sends 0x10. The three 0x17 commands are the two
    // cashier lines and the fill, followed by two sales (0x80) and the close (0x85).
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0xFC, 0x26, 0x10, 0x17, 0x17, 0x17, 0x80, 0x80, 0x85 }));
    QCOMPARE(rig.sim.printedLines(), QStringList({ cashier.left(36), cashier.mid(36), QString(36, '=') }));
    QCOMPARE(rig.sim.frames().at(6), ShtrihSim::saleFrame(hex("D0 07 00 00 00"), hex("D2 04 00 00 00"), 1));
    QCOMPARE(rig.sim.frames().at(7), ShtrihSim::saleFrame(hex("E8 03 00 00 00"), hex("20 4E 00 00 00"), 2));
    QCOMPARE(rig.sim.frames().at(8), ShtrihSim::finishFrame(hex("98 3A 00 00 00 10 27 00 00 00") + QByteArray(10, '\0')));
    const QStringList journal = rig.sim.journal();
    QVERIFY(!journal.isEmpty());
    QCOMPARE(journal.last(), QStringLiteral("close  total 224.68, paid 250.00, change 25.32"));
    QCOMPARE(rig.sim.mode(), 2);
}

// Paying 5.0 against a total of 10.0 draws register error 69 from the closing command. The receipt
// stays open in mode 8 until rejectCheck cancels it and the register returns to mode 2.
void TestShtrihReceipt::underpaidReceiptIsCancelled()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    P_Abstract_FR *driver = rig.fr;
    COMPARE_RESULT(driver->startCheck(), 1);
    COMPARE_RESULT(driver->sale(saleMap(1, 10.0, 1)), 1);
    const QVariantMap error = driver->finishCheck(QVariantMap({ { "sum1", 5.0 } })).toMap();
    QCOMPARE(error.value(QStringLiteral("code")), QVariant(69));
    QCOMPARE(error.value(QStringLiteral("text")).toString(),
             QString::fromUtf8("Cумма всех типов оплаты меньше итога чека"));
    QCOMPARE(rig.sim.mode(), 8);
    COMPARE_RESULT(driver->rejectCheck(), 1);
    QCOMPARE(rig.sim.mode(), 2);
    const QStringList journal = rig.sim.journal();
    QVERIFY(!journal.isEmpty());
    QCOMPARE(journal.last(), QStringLiteral("cancel receipt"));
}

// Each report is a single command, 0x40 and 0x41, with nothing else on the line. The journal
// records the Z report as closing the shift.
void TestShtrihReceipt::bothReports()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    P_Abstract_FR *driver = rig.fr;
    COMPARE_RESULT(driver->X_Report(QVariantMap()), 1);
    COMPARE_RESULT(driver->Z_Report(QVariantMap()), 1);
    QCOMPARE(rig.sim.journal(), QStringList({ "X report", "Z report, shift closed" }));
    QCOMPARE(rig.written(), ShtrihSim::lineOf({ ShtrihSim::commandFrame(0x40), ShtrihSim::commandFrame(0x41) }));
    // A closed shift takes a new receipt.
    COMPARE_RESULT(driver->startCheck(), 1);
}

TEST_MAIN_WITH_OWN_SETTINGS(TestShtrihReceipt)
#include "tst_shtrihreceipt.moc"
