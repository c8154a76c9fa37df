// Fr1 as a class (meta-object, settings) and its register commands: byte
// for byte on the line, what they take from the answers, the operator
// password, and running them by name.

#include "common/conversions.h"
#include "tests/fixtures/ownmethods.h"
#include "tests/shtrih/shtrihrig.h"

#include <QMetaProperty>

namespace {

// Each value names one Fr1 command, so the rows of a data table can pick a command as a plain
// value.
enum Operation { ModelParameters, FontParameters, ShortState, PrintLine, XReport, ZReport, Sale, FinishCheck, RejectCheck };

// Issues the chosen command with fixed arguments: font 1 for the font parameters and the text
// "abc" for the printed line. A value outside the enum yields an invalid QVariant.
QVariant run(Fr1 *fr, Operation op)
{
    switch (op) {
    case ModelParameters: return fr->getParamOfModel();
    case FontParameters: return fr->readFontParameters(1);
    case ShortState: return fr->get_shortState();
    case PrintLine: return fr->printLine("abc");
    case XReport: return fr->X_Report();
    case ZReport: return fr->Z_Report();
    case Sale: return fr->sale();
    case FinishCheck: return fr->finishCheck();
    case RejectCheck: return fr->rejectCheck();
    }
    return QVariant();
}

// Fr1 logs this line when waiting for a command to end fails; waitFailureForms checks which
// commands write it.
const char WaitFailureLine[] = " WaitEndOfCommand !=1   76984568754675";

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestShtrihCommands : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void metaObjectLayout();

    void commandFrames_data();
    void commandFrames();
    void waitFailureForms_data();
    void waitFailureForms();

    void fontParameters_data();
    void fontParameters();
    void connectStopsAtModelError();
    void shortState_data();
    void shortState();
    void printLine_data();
    void printLine();

    void operatorPasswordFromSettings();
    void runByName();
};

// Runs after every case, so a password set in settings by one case never reaches a driver that a
// later case builds.
void TestShtrihCommands::cleanup()
{
    TestSettings::clear();
}

void TestShtrihCommands::metaObjectLayout()
{
    const QMetaObject &mo = Fr1::staticMetaObject;
    QCOMPARE(mo.className(), "Fr1");
    QCOMPARE(mo.superClass()->className(), "P_Abstract_FR");

    // Every own signal and slot, in declaration order, with each X_Report, Z_Report, startCheck,
    // sale, finishCheck and rejectCheck listed both with a QVariantMap and without one. Calling
    // these by name with these exact signatures depends on this list.
    const QStringList expected = {
        "signal void xxx(int)", "signal void signal1()", "signal void signal2(int)",
        "slot QObject* obj()", "slot bool setAccessPassWord(QString)",
        "slot QVariant connectFR()",
        "slot QVariant X_Report(QVariantMap)", "slot QVariant X_Report()",
        "slot QVariant Z_Report(QVariantMap)", "slot QVariant Z_Report()",
        "slot QVariant printString(QString,QString)", "slot QVariant printString(QString)",
        "slot QVariant startCheck(QVariantMap)", "slot QVariant startCheck()",
        "slot QVariant sale(QVariantMap)", "slot QVariant sale()",
        "slot QVariant finishCheck(QVariantMap)", "slot QVariant finishCheck()",
        "slot QVariant rejectCheck(QVariantMap)", "slot QVariant rejectCheck()",
    };
    QCOMPARE(ownMethods(mo), expected);

    // The class adds exactly one property of its own, "aaa", which is a readable and non-writable
    // int.
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 1);
    const QMetaProperty aaa = mo.property(mo.propertyOffset());
    QCOMPARE(aaa.name(), "aaa");
    QCOMPARE(aaa.typeName(), "int");
    QVERIFY(aaa.isReadable());
    QVERIFY(!aaa.isWritable());

    // The driver is built with a null parent and a null log; obj() must return the object itself.
    Fr1 fr(nullptr, nullptr);
    QCOMPARE(fr.obj(), &fr);
}

void TestShtrihCommands::commandFrames_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("len");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("header");
    // Each row holds the expected frame, with the length field at index 1 and the command code at
    // index 2. For 0x17 the length is 1 code byte + 4 password bytes + 1 font byte + 40 padded
    // text bytes = 46. The 0xFC frame is written out in full and has no password, so its length is
    // 1.
    QTest::newRow("0xFC") << ModelParameters << 1 << hex("02 01 FC FD")
                          << "------------------ getParamOfModel ---------------------";
    QTest::newRow("0x26") << FontParameters << 6 << ShtrihSim::commandFrame(0x26, hex("01"))
                          << "------------------  readFontParameters ---------------------";
    QTest::newRow("0x10") << ShortState << 5 << ShtrihSim::commandFrame(0x10)
                          << "------------------  get_shortState ---------------------";
    QTest::newRow("0x17") << PrintLine << 46 << ShtrihSim::commandFrame(0x17, hex("03") + QByteArray("abc").leftJustified(40, ' '))
                          << "------------------  printString ---------------------";
    QTest::newRow("0x40") << XReport << 5 << ShtrihSim::commandFrame(0x40)
                          << "------------------  X_Report ---------------------";
    // The end-of-shift report logs the header of the shift report.
    QTest::newRow("0x41") << ZReport << 5 << ShtrihSim::commandFrame(0x41)
                          << "------------------  X_Report ---------------------";
    QTest::newRow("0x88") << RejectCheck << 5 << ShtrihSim::commandFrame(0x88)
                          << QString::fromUtf8("------------------  аннулирование чека ---------------------");
}

void TestShtrihCommands::commandFrames()
{
    QFETCH(Operation, op);
    QFETCH(int, len);
    QFETCH(QByteArray, frame);
    QFETCH(QString, header);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // The code is taken from the expected frame so that the simulator answers exactly the command
    // under test.
    const int code = static_cast<unsigned char>(frame.at(2));
    rig.sim.queueReply(code, ShtrihSim::Reply::withData(hex("1E")));
    COMPARE_RESULT(run(rig.fr, op), 1);
    QCOMPARE(static_cast<unsigned char>(frame.at(1)), len);
    // lineOf gives the bytes the line must carry for this one frame. Comparing them with
    // everything the driver wrote also rules out extra or repeated frames.
    const QByteArray bytes = ShtrihSim::lineOf({ frame });
    QCOMPARE(rig.written(), bytes);
    const QString log = rig.logText();
    // The header must stand alone on its log line, right after the "]: " prefix and followed by
    // CRLF.
    QVERIFY(log.contains(QStringLiteral("]: ") + header + QStringLiteral("\r\n")));
    QVERIFY(log.contains(QStringLiteral(" -> ") + ba_to_hex(frame, 0, frame.size(), QStringLiteral(" "), 10)));
}

void TestShtrihCommands::waitFailureForms_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<bool>("logged");
    // The register answers the command with NAK. Some commands then return 0 and others return the
    // text "error finishCheck"; logged says whether WaitFailureLine reaches the log.
    const QVariant finishText = QStringLiteral("error finishCheck");
    QTest::newRow("0xFC") << ModelParameters << 0xFC << QVariant(0) << false;
    QTest::newRow("0x26") << FontParameters << 0x26 << finishText << false;
    QTest::newRow("0x10") << ShortState << 0x10 << QVariant(0) << true;
    QTest::newRow("0x17") << PrintLine << 0x17 << QVariant(0) << true;
    QTest::newRow("0x40") << XReport << 0x40 << QVariant(0) << true;
    QTest::newRow("0x41") << ZReport << 0x41 << QVariant(0) << true;
    QTest::newRow("0x80") << Sale << 0x80 << QVariant(0) << true;
    QTest::newRow("0x85") << FinishCheck << 0x85 << finishText << false;
    QTest::newRow("0x88") << RejectCheck << 0x88 << finishText << false;
}

void TestShtrihCommands::waitFailureForms()
{
    QFETCH(Operation, op);
    QFETCH(int, code);
    QFETCH(QVariant, result);
    QFETCH(bool, logged);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueReply(code, ShtrihSim::Reply::of(ShtrihSim::Nak));
    const QVariant r = run(rig.fr, op);
    COMPARE_RESULT(r, result);
    QCOMPARE(rig.logText().contains(QLatin1String(WaitFailureLine)), logged);
    // Only the refused command reaches the register, so after a NAK the driver neither retries nor
    // goes on to a further command.
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ code }));
}

void TestShtrihCommands::fontParameters_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("symbols");
    // As the row names show, the answer holds the print width in two low-first bytes and then the
    // character width. 0x01B0 = 432 and 432 / 12 = 36; 0x0180 = 384 and 384 / 10 gives 38 once the
    // remainder is dropped. A zero character width or a one-byte answer leaves 0 symbols.
    QTest::newRow("432 / 12") << hex("B0 01 0C 18 07") << 36;
    QTest::newRow("384 / 10, remainder dropped") << hex("80 01 0A 18 07") << 38;
    QTest::newRow("character width 0") << hex("B0 01 00 18 07") << 0;
    QTest::newRow("answer too short") << hex("B0") << 0;
}

void TestShtrihCommands::fontParameters()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, symbols);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueReply(0x26, ShtrihSim::Reply::withData(answer));
    // connectFR sends 0xFC and then 0x26. The "не удалось определить" log line appears exactly
    // when the symbol count comes out as 0.
    COMPARE_RESULT(rig.fr->connectFR(), 1);
    QCOMPARE(rig.fr->numberOfSymbols(), symbols);
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0xFC, 0x26 }));
    const QString log = rig.logText();
    QVERIFY(log.contains(QStringLiteral("]: connectFR ....\r\n")));
    QCOMPARE(log.contains(QString::fromUtf8("не удалось определить количество символов в строке")), symbols == 0);
}

void TestShtrihCommands::connectStopsAtModelError()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // The first connect runs on the simulator's default answers and learns 36 symbols.
    COMPARE_RESULT(rig.fr->connectFR(), 1);
    QCOMPARE(rig.fr->numberOfSymbols(), 36);

    // Error 0x8F is 143; the driver returns its code and its text from the error table as a map
    // and stops before 0x26.
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withError(0x8F));
    const QVariantMap error = rig.fr->connectFR().toMap();
    QCOMPARE(error.value(QStringLiteral("code")), QVariant(143));
    QCOMPARE(error.value(QStringLiteral("text")).toString(), QString::fromUtf8("Касса не фискализирована"));
    // 0x26 was not sent again and the width learned before stays.
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0xFC, 0x26, 0xFC }));
    QCOMPARE(rig.fr->numberOfSymbols(), 36);
}

void TestShtrihCommands::shortState_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("flags1");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("submode");
    // Going by the rows, flags1 keeps only bit 0 of the second byte (01 gives 1, FE gives 0), mode
    // and submode come from the fourth and fifth bytes, and fields past the end of the answer read
    // as 0.
    QTest::newRow("receipt open") << hex("01 01 00 08 00 00 00 00 00 00 00 00 00 00") << 1 << 8 << 0;
    QTest::newRow("only bit 0 of the flags") << hex("1E FE FF 03 02 00") << 0 << 3 << 2;
    QTest::newRow("answer ends early") << hex("1E 01") << 1 << 0 << 0;
}

void TestShtrihCommands::shortState()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, flags1);
    QFETCH(int, mode);
    QFETCH(int, submode);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueReply(0x10, ShtrihSim::Reply::withData(answer));
    COMPARE_RESULT(rig.fr->get_shortState(), 1);
    QCOMPARE(rig.fr->shortState().flags1, flags1);
    QCOMPARE(rig.fr->shortState().mode, mode);
    QCOMPARE(rig.fr->shortState().submode, submode);
}

void TestShtrihCommands::printLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArray>("field"); // empty: nothing may reach the line
    // Exactly 40 bytes go out as they are, an empty text is padded to 40 blanks, and 41 bytes are
    // refused with a text and nothing written.
    const QByteArray forty = QByteArray("0123456789").repeated(4);
    QTest::newRow("40 bytes unpadded") << forty << QVariant(1) << forty;
    QTest::newRow("empty: 40 blanks") << QByteArray() << QVariant(1) << QByteArray(40, ' ');
    QTest::newRow("41 bytes") << (forty + "x") << QVariant(QStringLiteral(" строка не может превышать 40 байт)"))
                              << QByteArray();
}

void TestShtrihCommands::printLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariant, result);
    QFETCH(QByteArray, field);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    COMPARE_RESULT(rig.fr->printLine(text), result);
    // An empty field means the driver must write nothing at all to the line.
    const QByteArray bytes = field.isEmpty() ? QByteArray()
                                             : ShtrihSim::lineOf({ ShtrihSim::commandFrame(0x17, hex("03") + field) });
    QCOMPARE(rig.written(), bytes);
}

void TestShtrihCommands::operatorPasswordFromSettings()
{
    // The setting 29 reaches the frame as the four bytes 1D 00 00 00, low byte first, right after
    // the code 0x40.
    TestSettings::set(QStringLiteral("shtrihOperatorPassword"), QStringLiteral("29"));

    ShtrihRig rig;
    QVERIFY(rig.ready());
    // The frame the register got last; an empty one when it got none.
    const auto lastFrame = [&rig] {
        const QList<QByteArray> frames = rig.sim.frames();
        return frames.value(frames.size() - 1);
    };
    // The simulator accepts 29, so the report succeeds.
    rig.sim.setOperatorPassword(29);
    COMPARE_RESULT(rig.fr->X_Report(), 1);
    QCOMPARE(lastFrame(), ShtrihSim::frame(hex("40 1D 00 00 00")));

    // Replaced for this object only; the register refuses the other one.
    bool replaced = false;
    // The new password 12 (0C 00 00 00) is refused by the simulator with code 79 and the text
    // "Неверный пароль".
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "setAccessPassWord", Q_RETURN_ARG(bool, replaced),
                                      Q_ARG(QString, QStringLiteral("12"))));
    QVERIFY(replaced);
    const QVariantMap refused = rig.fr->X_Report().toMap();
    QCOMPARE(lastFrame(), ShtrihSim::frame(hex("40 0C 00 00 00")));
    QCOMPARE(refused.value(QStringLiteral("code")), QVariant(79));
    QCOMPARE(refused.value(QStringLiteral("text")).toString(), QString::fromUtf8("Неверный пароль"));

    // A new driver reads the setting again and sends 29, which shows that setAccessPassWord
    // changed only the object it was called on.
    rig.renewDriver();
    COMPARE_RESULT(rig.fr->X_Report(), 1);
    QCOMPARE(lastFrame(), ShtrihSim::frame(hex("40 1D 00 00 00")));

    // The password never shows in the log as text.
    const QStringList lines = rig.logText().split(QStringLiteral("\r\n"));
    // Each log line is checked against three decimal endings: " 29", ": 29" and "=29".
    for (const QString &line : lines)
        QVERIFY2(!line.endsWith(QLatin1String(" 29")) && !line.endsWith(QLatin1String(": 29"))
                     && !line.endsWith(QLatin1String("=29")),
                 qPrintable(line));

    TestSettings::clear();
    rig.renewDriver();
    // With the settings cleared, the new driver sends 30 (0x1E), the same password bytes as the 1E
    // 00 00 00 that commandFrame builds.
    rig.sim.setOperatorPassword(30);
    COMPARE_RESULT(rig.fr->X_Report(), 1);
    QCOMPARE(lastFrame(), ShtrihSim::frame(hex("40 1E 00 00 00")));
}

// Runs commands by name through the P_Abstract_FR base pointer, both the overloads with a
// QVariantMap and those without one, and then one direct virtual call.
void TestShtrihCommands::runByName()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    QVariant r;
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "X_Report", Q_RETURN_ARG(QVariant, r)));
    COMPARE_RESULT(r, 1);

    P_Abstract_FR *driver = rig.fr;
    QVERIFY(QMetaObject::invokeMethod(driver, "printString", Q_RETURN_ARG(QVariant, r),
                                      Q_ARG(QString, QStringLiteral("fill"))));
    COMPARE_RESULT(r, 1);
    QVERIFY(QMetaObject::invokeMethod(driver, "Z_Report", Q_RETURN_ARG(QVariant, r),
                                      Q_ARG(QVariantMap, QVariantMap())));
    COMPARE_RESULT(r, 1);
    COMPARE_RESULT(driver->X_Report(QVariantMap()), 1);

    QObject *self = nullptr;
    QVERIFY(QMetaObject::invokeMethod(driver, "obj", Q_RETURN_ARG(QObject *, self)));
    QCOMPARE(self, static_cast<QObject *>(rig.fr));

    // printString(QString) prints with an empty act: the text itself, not
    // a line filled with it.
    QCOMPARE(rig.sim.commandCodes(), QList<int>({ 0x40, 0x17, 0x41, 0x40 }));
    // Only the text given to printString reaches the printer, and the register's journal begins
    // with the first X report.
    QCOMPARE(rig.sim.printedLines(), QStringList({ QStringLiteral("fill") }));
    const QStringList journal = rig.sim.journal();
    QVERIFY(!journal.isEmpty());
    QCOMPARE(journal.first(), QStringLiteral("X report"));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestShtrihCommands)
#include "tst_shtrihcommands.moc"
