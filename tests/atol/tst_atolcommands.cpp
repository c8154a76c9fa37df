// Fr2 as a class (meta-object, settings) and its device commands:
// identification, the mode switch and the reports, on the simulated register.

#include "tests/atol/atolrig.h"
#include "tests/fixtures/ownmethods.h"

#include <QtTest>

// Registers the simulator's fault type with the meta-type system, which QTest data columns need.
Q_DECLARE_METATYPE(AtolSim::Fault)

namespace {

// Leaves the current mode (code 48) with the factory access password 00 00; StateFrame asks for
// the state (code 45) the same way.
const QByteArray ExitFrame = hex("02 00 00 48 03 4B");
const QByteArray StateFrame = hex("02 00 00 45 03 46");
// What a hex dump of the log puts after every tenth byte.
const QString GroupBreak = QString(QChar(0x13)) + QChar(0x10);

// The register's error byte 0x66 comes back as code 102, its decimal value; noPaper below is 0x67,
// which is 103.
QVariant noSuchMode()
{
    return deviceError(102, QStringLiteral("Команда не реализуется в данном режиме ККМ"));
}

QVariant noPaper()
{
    return deviceError(103, QStringLiteral("Нет бумаги"));
}

} // namespace

class TestAtolCommands : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void metaObject();
    void signalAndSlotsByName();
    void connectFR_data();
    void connectFR();
    void reports_data();
    void reports();
    void reportFailures_data();
    void reportFailures();
    void passwords_data();
    void passwords();
    void accessPasswordReplaced();
    void getStateReplyWithoutU();
    void fiscal_data();
    void fiscal();
};

// Runs after each test function, so a setting written by one test never reaches the next.
void TestAtolCommands::cleanup()
{
    TestSettings::clear();
}

void TestAtolCommands::metaObject()
{
    const QMetaObject &mo = Fr2::staticMetaObject;
    QCOMPARE(mo.className(), "Fr2");
    QCOMPARE(mo.superClass(), &P_Abstract_FR::staticMetaObject);
    // A property count equal to the offset means Fr2 adds no properties of its own.
    QCOMPARE(mo.propertyCount(), mo.propertyOffset());

    // Each slot with a defaulted map or second string appears twice, because moc records one extra
    // entry for each default argument.
    const QStringList expected = {
        "signal void xxx(int)", "signal void signal1()", "signal void signal2(int)",
        "slot QObject* obj()", "slot bool setAccessPassWord(QString)",
        "slot QVariant connectFR()", "slot QVariant getState()",
        "slot QVariant X_Report(QVariantMap)", "slot QVariant X_Report()",
        "slot QVariant Z_Report(QVariantMap)", "slot QVariant Z_Report()",
        "slot QVariant startCheck(QVariantMap)", "slot QVariant startCheck()",
        "slot QVariant sale(QVariantMap)", "slot QVariant sale()",
        "slot QVariant printString(QString,QString)", "slot QVariant printString(QString)",
        "slot QVariant finishCheck(QVariantMap)", "slot QVariant finishCheck()",
        "slot QVariant rejectCheck(QVariantMap)", "slot QVariant rejectCheck()",
        "slot QVariant fiscal(QString,QString,QString)", "slot void ggg()", "slot void slot2(int)",
    };
    QCOMPARE(ownMethods(mo), expected);

    // With no parent and no log, this driver only serves the casts and never touches a port.
    Fr2 fr(nullptr, nullptr);
    QCOMPARE(fr.obj(), &fr);
    QVERIFY(qobject_cast<P_Abstract_FR *>(&fr));
    QVERIFY(fr.qt_metacast("Fr2"));
    QVERIFY(fr.qt_metacast("P_Abstract_FR"));
}

void TestAtolCommands::signalAndSlotsByName()
{
    AtolRig rig;
    QVERIFY(rig.ready());

    // The constructor connects signal1 to connectFR; its result is dropped.
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "signal1"));
    // Only the identification went out, and the model code learnt from it is 30, what the
    // simulator answers when no model is set.
    QCOMPARE(rig.sim.commandCodes(), hex("A5"));
    QCOMPARE(rig.fr->modelCode(), 30);
    // Both calls must be invokable; signal2 and ggg send nothing, as the command list below shows.
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "signal2", Q_ARG(int, 7)));
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "ggg"));

    // The slot without a map runs the driver's report with an empty one.
    QVariant r;
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "X_Report", Q_RETURN_ARG(QVariant, r)));
    COMPARE_RESULT(r, 1);
    // A5 from signal1, then the report's exit, state, mode and report commands.
    QCOMPARE(rig.sim.commandCodes(), hex("A5 48 45 56 67"));
}

void TestAtolCommands::connectFR_data()
{
    QTest::addColumn<unsigned char>("error");
    QTest::addColumn<QByteArray>("reply"); // empty: the register's own
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("modelCode");

    // An error byte of 0 leaves the command accepted, so the second identification learns model
    // 30.
    QTest::newRow("model 30") << (unsigned char)0 << QByteArray() << QVariant(1) << 30;
    // A refused identification leaves model 47 from the first, clean call.
    QTest::newRow("refused keeps the model") << (unsigned char)0x66 << QByteArray() << noSuchMode() << 47;
    // A reply whose data is 00 alone still counts as success, but it leaves model code 0.
    QTest::newRow("reply of 4 bytes") << (unsigned char)0 << hex("00") << QVariant(1) << 0;
}

// A first clean identification learns model 47; the second one runs the row.
void TestAtolCommands::connectFR()
{
    QFETCH(unsigned char, error);
    QFETCH(QByteArray, reply);
    QFETCH(QVariant, result);
    QFETCH(int, modelCode);
    AtolRig rig;
    QVERIFY(rig.ready());
    // The first, clean identification must learn 47 so that a row can show whether the second one
    // changes it.
    rig.sim.setModelCode(47);
    COMPARE_RESULT(rig.fr->connectFR(), 1);
    QCOMPARE(rig.fr->modelCode(), 47);

    rig.sim.setModelCode(30);
    rig.sim.setError(0xA5, error);
    if (!reply.isEmpty())
        rig.sim.setReply(0xA5, reply);
    COMPARE_RESULT(rig.fr->connectFR(), result);
    QCOMPARE(int(rig.fr->modelCode()), modelCode);
    const QList<QByteArray> frames = rig.sim.frames();
    QVERIFY(!frames.isEmpty());
    // Whatever the row, the last frame is the identification with the factory password 00 00.
    QCOMPARE(frames.last(), hex("02 00 00 A5 03 A6"));
    QVERIFY(rig.logLines().contains(QStringLiteral("is connecting ....")));
}

void TestAtolCommands::reports_data()
{
    QTest::addColumn<bool>("zReport");
    QTest::addColumn<QByteArray>("enterFrame");
    QTest::addColumn<QByteArray>("reportFrame");
    QTest::addColumn<QString>("header");
    // X enters mode 2 with the report password 00 00 00 30 and prints with 67; Z enters mode 3 and
    // prints with 5A.
    QTest::newRow("X") << false << hex("02 00 00 56 02 00 00 00 30 03 67") << hex("02 00 00 67 01 03 65")
                       << "------------------  X_Report ---------------------";
    // The mode byte 03 travels stuffed.
    QTest::newRow("Z") << true << hex("02 00 00 56 10 03 00 00 00 30 03 76") << hex("02 00 00 5A 03 59")
                       << "------------------  fr2_Z_report ---------------------";
}

// Leave the mode, check mode 0, enter the report's mode, print the report;
// each command after its own handshake.
void TestAtolCommands::reports()
{
    QFETCH(bool, zReport);
    QFETCH(QByteArray, enterFrame);
    QFETCH(QByteArray, reportFrame);
    QFETCH(QString, header);
    AtolRig rig;
    QVERIFY(rig.ready());
    // The register starts in mode 1, so the exit command has a mode to leave.
    rig.sim.setState(0x01);

    P_Abstract_FR *driver = rig.fr;
    const QVariant r = zReport ? driver->Z_Report(QVariantMap()) : driver->X_Report(QVariantMap());
    COMPARE_RESULT(r, 1);
    const QList<QByteArray> frames = { ExitFrame, StateFrame, enterFrame, reportFrame };
    QCOMPARE(rig.sim.frames(), frames);
    // Covers every byte the driver wrote, handshakes and acknowledgements included, not only the
    // four frames.
    QCOMPARE(rig.written().toHex(' '), AtolSim::lineOf(frames).toHex(' '));
    // The report leaves the register in its own mode: 2 after X, 3 after Z.
    QCOMPARE(rig.sim.state(), zReport ? 0x03 : 0x02);

    const QStringList lines = rig.logLines();
    const int exitAt = lines.indexOf(QStringLiteral("------------------  ExitFromMode ---------------------"));
    const int stateAt = lines.indexOf(QStringLiteral("------------------  getStateCode ---------------------"));
    const int enterAt = lines.indexOf(QStringLiteral("------------------  EnterInMode ---------------------"));
    const int reportAt = lines.indexOf(header);
    QVERIFY(exitAt >= 0);
    // The log banners must follow the order of the commands on the line.
    QVERIFY(exitAt < stateAt && stateAt < enterAt && enterAt < reportAt);
}

void TestAtolCommands::reportFailures_data()
{
    QTest::addColumn<unsigned char>("refusedCommand");
    QTest::addColumn<unsigned char>("error");
    QTest::addColumn<int>("stateAfterExit");
    QTest::addColumn<unsigned char>("faultCommand");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<QString>("logLine");

    // 0 in a code column means that no refusal or fault is set for the row.
    const unsigned char none = 0;
    // The mode command is refused with 0x66, so no report command follows it.
    QTest::newRow("mode refused") << (unsigned char)0x56 << (unsigned char)0x66 << -1 << none << noSuchMode()
                                  << hex("48 45 56") << "ответ принтера = ошибка № 102 = Команда не реализуется в данном режиме ККМ";
    // The exit is accepted but the state stays 2; the driver stops after the state query and
    // returns a text.
    QTest::newRow("mode not left") << none << none << 0x02 << none
                                   << QVariant(QStringLiteral("Do not exit from the mode")) << hex("48 45") << "";
    // A refused exit (0x67, which is 103) ends the report before the state query.
    QTest::newRow("leaving refused") << (unsigned char)0x48 << (unsigned char)0x67 << -1 << none << noPaper()
                                     << hex("48") << "";
    QTest::newRow("report refused") << (unsigned char)0x67 << (unsigned char)0x67 << -1 << none << noPaper()
                                    << hex("48 45 56 67") << "";
    // A lost reply to the mode command gives 2. The log's dump puts GroupBreak after the tenth
    // byte: 02 00 00 56 02 00 00 00 30 03, then 67.
    QTest::newRow("mode reply lost") << none << none << -1 << (unsigned char)0x56 << QVariant(2) << hex("48 45 56")
                                     << QStringLiteral(" -> команда write( 02 00 00 56 02 00 00 00 30 03") + GroupBreak
            + QStringLiteral(" 67) не прошла");
    QTest::newRow("report reply lost") << none << none << -1 << (unsigned char)0x67 << QVariant(2)
                                       << hex("48 45 56 67") << " WaitEndOfCommand !=1   78767565 ";
    QTest::newRow("state reply lost") << none << none << -1 << (unsigned char)0x45 << QVariant(2) << hex("48 45")
                                      << "";
}

void TestAtolCommands::reportFailures()
{
    QFETCH(unsigned char, refusedCommand);
    QFETCH(unsigned char, error);
    QFETCH(int, stateAfterExit);
    QFETCH(unsigned char, faultCommand);
    QFETCH(QVariant, result);
    QFETCH(QByteArray, codes);
    QFETCH(QString, logLine);
    AtolRig rig;
    QVERIFY(rig.ready());
    if (refusedCommand)
        rig.sim.setError(refusedCommand, error);
    rig.sim.setStateAfterExit(stateAfterExit);
    if (faultCommand)
        rig.sim.setFault(faultCommand, AtolSim::NoEot);

    // The slot without a map, the one the command runner reaches by name.
    const QVariant r = rig.fr->X_Report();
    COMPARE_RESULT(r, result);
    // Compared as spaced hex, so a failure prints readable codes.
    QCOMPARE(rig.sim.commandCodes().toHex(' '), codes.toHex(' '));
    if (!logLine.isEmpty())
        QVERIFY2(rig.logLines().contains(logLine), qPrintable(logLine));
}

void TestAtolCommands::passwords_data()
{
    QTest::addColumn<QStringList>("settings"); // name, value, name, value...
    QTest::addColumn<QByteArray>("access");
    QTest::addColumn<QByteArray>("reportMode");
    QTest::addColumn<QByteArray>("cashierMode");

    // The access password packs as 00 00 and both mode passwords as 00 00 00 30.
    QTest::newRow("factory values") << QStringList() << hex("00 00") << hex("00 00 00 30") << hex("00 00 00 30");
    // An access password of 12 is left-aligned as 12 00, while mode passwords are right-aligned in
    // four bytes: 29 gives 00 00 00 29 and 7 gives 00 00 00 07.
    QTest::newRow("all three set")
        << QStringList { "atolAccessPassword", "12", "atolReportPassword", "29", "atolCashierPassword", "7" }
        << hex("12 00") << hex("00 00 00 29") << hex("00 00 00 07");
    // Setting the access password alone leaves both mode passwords at their factory value.
    QTest::newRow("access only") << QStringList { "atolAccessPassword", "3" } << hex("03 00") << hex("00 00 00 30")
                                 << hex("00 00 00 30");
}

// The passwords come from the service's settings key; the report password
// goes with the report's mode, the cashier password with the receipt's.
void TestAtolCommands::passwords()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, access);
    QFETCH(QByteArray, reportMode);
    QFETCH(QByteArray, cashierMode);
    // Takes the list as name and value pairs; an odd trailing name is ignored.
    for (int i = 0; i + 1 < settings.size(); i += 2)
        TestSettings::set(settings.at(i), settings.at(i + 1));
    AtolRig rig;
    QVERIFY(rig.ready());

    COMPARE_RESULT(rig.fr->X_Report(), 1);
    COMPARE_RESULT(rig.fr->startCheck(), 1);
    const QList<QByteArray> commands = rig.sim.commands();
    // Four commands from the report (48 45 56 67) and three from startCheck (48 45 56).
    QCOMPARE(commands.size(), 7);
    for (const QByteArray &command : commands)
        QCOMPARE(command.left(2).toHex(' '), access.toHex(' '));
    const QList<QByteArray> modes = rig.sim.commandsWith(0x56);
    QCOMPARE(modes.size(), 2);
    // The first mode command enters mode 2 with the report password, and the second enters mode 1
    // with the cashier password.
    QCOMPARE(modes.at(0).toHex(' '), (access + hex("56 02") + reportMode).toHex(' '));
    QCOMPARE(modes.at(1).toHex(' '), (access + hex("56 01") + cashierMode).toHex(' '));

    const QStringList lines = rig.logLines();
    // None of the set passwords may appear as a whole line of the log.
    for (int i = 1; i < settings.size(); i += 2)
        QVERIFY(!lines.contains(settings.at(i)));
}

// setAccessPassWord changes this driver only; the next one starts again
// from the setting.
void TestAtolCommands::accessPasswordReplaced()
{
    TestSettings::set(QStringLiteral("atolAccessPassword"), QStringLiteral("12"));
    AtolRig rig;
    QVERIFY(rig.ready());
    bool set = false;
    // 4321 packs as 43 21 and is used by the next command.
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "setAccessPassWord", Q_RETURN_ARG(bool, set),
                                      Q_ARG(QString, QStringLiteral("4321"))));
    COMPARE_RESULT(rig.fr->connectFR(), 1);
    // A fresh driver reads the setting again, so its first command carries 12 00.
    rig.renewDriver();
    QVERIFY(rig.ready());
    COMPARE_RESULT(rig.fr->connectFR(), 1);
    QCOMPARE(rig.sim.commands().mid(0, 2), (QList<QByteArray> { hex("43 21 A5"), hex("12 00 A5") }));
}

void TestAtolCommands::getStateReplyWithoutU()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    // The default reply carries the U byte and succeeds with 1.
    COMPARE_RESULT(rig.fr->getState(), 1);
    // With 44 in place of 55 (the ASCII U), getState returns this text instead of 1.
    rig.sim.setReply(0x3F, hex("44 00 00"));
    COMPARE_RESULT(rig.fr->getState(), QStringLiteral("12345678"));
}

void TestAtolCommands::fiscal_data()
{
    QTest::addColumn<QString>("rn");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("pw");
    QTest::addColumn<QByteArray>("params"); // empty: nothing may be sent

    // rn 123 is right-aligned in five BCD bytes (00 00 00 01 23), inn 456 in six, and pw 0000 in
    // four.
    QTest::newRow("packed right-aligned") << "123" << "456" << "0000"
                                          << hex("00 00 00 01 23  00 00 00 00 04 56  00 00 00 00");
    // Six BCD bytes hold at most 12 digits, so 13 are refused.
    QTest::newRow("inn of 13 digits") << "123" << "1234567890123" << "0000" << QByteArray();
    QTest::newRow("rn begins with a letter") << "a1" << "456" << "0000" << QByteArray();
    // Four bytes hold eight digits, so nine are refused.
    QTest::newRow("pw of 9 digits") << "123" << "456" << "123456789" << QByteArray();
}

void TestAtolCommands::fiscal()
{
    QFETCH(QString, rn);
    QFETCH(QString, inn);
    QFETCH(QString, pw);
    QFETCH(QByteArray, params);
    AtolRig rig;
    QVERIFY(rig.ready());
    QVariant r;
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "fiscal", Q_RETURN_ARG(QVariant, r), Q_ARG(QString, rn),
                                      Q_ARG(QString, inn), Q_ARG(QString, pw)));
    if (params.isEmpty()) {
        // A refused argument returns 0 before even the handshake goes out.
        COMPARE_RESULT(r, 0);
        QCOMPARE(rig.written(), QByteArray());
        return;
    }
    COMPARE_RESULT(r, 1);
    // One command: the factory password 00 00, code 62, then the packed fields.
    QCOMPARE(rig.sim.commands(), QList<QByteArray>() << hex("00 00 62") + params);
}

TEST_MAIN_WITH_OWN_SETTINGS(TestAtolCommands)
#include "tst_atolcommands.moc"
