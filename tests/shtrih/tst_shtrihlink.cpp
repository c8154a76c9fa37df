// The link layer of Fr1: framing, and against the simulated register the
// ENQ handshake, the register's acknowledgement and answer frame, and the
// device error check (the cases that wait out a real time-out are in
// tst_shtrihtimeouts).

#include "tests/shtrih/shtrihrig.h"

#include <QElapsedTimer>

// Registering FrameReply as a metatype is what lets replyAfterFrame_data use it as a QTest column
// type.
Q_DECLARE_METATYPE(ShtrihSim::FrameReply)

namespace {
// Fourteen bytes of short-state answer data, in the same layout that stateData builds in the
// receipt tests, here with 02 in the mode position and submode 0.
const QByteArray ShortStateData = hex("1E 00 00 02 00 00 00 00 00 00 00 00 00 00");
}

class TestShtrihLink : public QObject
{
    Q_OBJECT
private slots:
    void makeFrame_data();
    void makeFrame();
    void appendPassword_data();
    void appendPassword();

    void readyRegisterTakesOneEnq();
    void pendingAnswerIsTakenOffTheRegister();
    void strayReplyToEnqIsAskedAgain();

    void replyAfterFrame_data();
    void replyAfterFrame();
    void brokenAnswer_data();
    void brokenAnswer();
    void longAnswerIsReadWhole();

    void answerWithDeviceError_data();
    void answerWithDeviceError();
    void answerWithoutErrorPasses();
};

// Each row gives a block whose first two bytes are placeholders, the expected return code and the
// frame. The check byte is the XOR of LEN and the data: for "short state" LEN is 5 and
// 05^10^1E^00^00^00 = 0B. For 127 bytes of 0x11 the odd count leaves 0x11, and 7F^11 = 6E. A data
// length of 128 or 0 makes makeFrame return 0, so only 1 to 127 data bytes are framed.
void TestShtrihLink::makeFrame_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("FC") << hex("02 00 FC") << 1 << hex("02 01 FC FD");
    QTest::newRow("short state") << hex("02 00 10 1E 00 00 00") << 1 << hex("02 05 10 1E 00 00 00 0B");
    QByteArray longest = hex("02 00") + QByteArray(127, '\x11');
    QTest::newRow("LEN 127") << longest << 1 << (hex("02 7F") + QByteArray(127, '\x11') + hex("6E"));
    QTest::newRow("LEN 128") << (hex("02 00") + QByteArray(128, '\x11')) << 0 << QByteArray();
    QTest::newRow("LEN 0") << hex("02 00") << 0 << QByteArray();
}

void TestShtrihLink::makeFrame()
{
    QFETCH(QByteArray, block);
    QFETCH(int, result);
    QFETCH(QByteArray, frame);
    Fr1 fr(nullptr, nullptr);
    QByteArray out;
    QCOMPARE(fr.makeFrame(block, out), result);
    // When makeFrame fails, the contents of out are not checked.
    if (result == 1)
        QCOMPARE(out, frame);
}

// The password becomes four little-endian bytes, so 1234 (0x04D2) gives D2 04 00 00. Text that is
// not a whole number, or an empty string, still returns true and appends four zero bytes.
void TestShtrihLink::appendPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("30") << "30" << hex("1E 00 00 00");
    QTest::newRow("four digits") << "1234" << hex("D2 04 00 00");
    QTest::newRow("not a number") << "3O" << hex("00 00 00 00");
    QTest::newRow("empty") << "" << hex("00 00 00 00");
}

void TestShtrihLink::appendPassword()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, bytes);
    Fr1 fr(nullptr, nullptr);
    QByteArray block = hex("02 00 10");
    QVERIFY(fr.appendPassword(password, block));
    QCOMPARE(block, hex("02 00 10") + bytes);
}

// With nothing pending on the register, one ENQ (0x05) and the register's reply are enough for
// waitReady to return 1.
void TestShtrihLink::readyRegisterTakesOneEnq()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    COMPARE_RESULT(rig.fr->waitReady(), 1);
    const QByteArray bytes = hex("05");
    QCOMPARE(rig.written(), bytes);
    QVERIFY(rig.logText().contains(QString::fromUtf8("]: ОК фр ожидает очередной команды\r\n")));
}

// setPendingAnswer makes the register hold an unread answer, so waitReady must take and
// acknowledge it before it asks again.
void TestShtrihLink::pendingAnswerIsTakenOffTheRegister()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.setPendingAnswer(0x10, 0, ShortStateData);
    QElapsedTimer clock;
    clock.start();
    COMPARE_RESULT(rig.fr->waitReady(), 1);
    // ENQ, ACK for the answer, a pause, ENQ again.
    const QByteArray bytes = hex("05 06 05");
    QCOMPARE(rig.written(), bytes);
    // The lower bound is the logged 1000 ms sleep between the two ENQs; the test machine gets 800
    // ms of slack on top.
    QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 1800, qPrintable(QString::number(clock.elapsed())));
    const QString log = rig.logText();
    QVERIFY(log.contains(QString::fromUtf8("!  надо дать фр закончить какую-то предыдущую передачу и подтвердить ее")));
    QVERIFY(log.contains(QStringLiteral("_sleep_ 1000")));
}

// The byte 0x33 is not a reply that waitReady expects to its first ENQ. It sleeps 500 ms and sends
// a second ENQ, which the register then answers normally.
void TestShtrihLink::strayReplyToEnqIsAskedAgain()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueEnqReply(ShtrihSim::EnqGarbage, '\x33');
    QElapsedTimer clock;
    clock.start();
    COMPARE_RESULT(rig.fr->waitReady(), 1);
    const QByteArray bytes = hex("05 05");
    QCOMPARE(rig.written(), bytes);
    QVERIFY2(clock.elapsed() >= 500 && clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(rig.logText().contains(QStringLiteral(" ... непонятный ответ in waitReady")));
    QVERIFY(rig.logText().contains(QStringLiteral("_sleep_ 500")));
}

// The return codes checked here are 1 when the frame is acknowledged and its answer read, and 0
// for NAK or an unknown byte. A missing ACK gives 2, and a bad check byte or an answer that never
// follows the ACK gives -1.
void TestShtrihLink::replyAfterFrame_data()
{
    QTest::addColumn<ShtrihSim::FrameReply>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("written"); // by the driver after its frame
    QTest::addColumn<QString>("logLine");
    QTest::newRow("ACK and answer") << ShtrihSim::Answer << 1 << hex("06")
                                    << QString::fromUtf8("фр корректно принял команду , сейчас будет отвечать..");
    QTest::newRow("NAK") << ShtrihSim::Nak << 0 << QByteArray()
                         << QString::fromUtf8("фр не корректно принял команду ????");
    QTest::newRow("garbage") << ShtrihSim::Garbage << 0 << hex("04")
                             << QString::fromUtf8(" ERROR (Ждем ACK ... Непонятный байт ответа) in WaitEndOfCommand ");
    QTest::newRow("silence") << ShtrihSim::Silent << 2 << QByteArray()
                             << QString::fromUtf8(" ERROR ждем ACK (readBytes !=1) in WaitEndOfCommand ");
    QTest::newRow("wrong check byte") << ShtrihSim::BadCheck << -1 << hex("15")
                                      << QString::fromUtf8(" Контрольная сумма ответа ФР ???? ");
    QTest::newRow("ACK, answer lost") << ShtrihSim::AckOnly << -1 << QByteArray()
                                      << QString::fromUtf8("TIMEOUT ожидания 400ms истек");
}

// The frame is written directly, with no ENQ before it, so written() holds only the frame and
// whatever the driver sends in reply. The 400 ms passed here also appears in the "answer lost" log
// line.
void TestShtrihLink::replyAfterFrame()
{
    QFETCH(ShtrihSim::FrameReply, reply);
    QFETCH(int, result);
    QFETCH(QByteArray, written);
    QFETCH(QString, logLine);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueReply(0x10, ShtrihSim::Reply::of(reply));
    const QByteArray frame = ShtrihSim::commandFrame(0x10);
    rig.fr->write_bytes(frame);
    QCOMPARE(rig.fr->WaitEndOfCommand(400), result);
    const QByteArray bytes = frame + written;
    QCOMPARE(rig.written(), bytes);
    QVERIFY2(rig.logText().contains(logLine), qPrintable(rig.logText().right(600)));
}

void TestShtrihLink::brokenAnswer_data()
{
    QTest::addColumn<QByteArray>("reply"); // what the register sends after the frame
    QTest::addColumn<QByteArray>("written");
    // LEN promises six more bytes, two come: the read inside the frame
    // gives up after its 1000 ms.
    QTest::newRow("cut short") << hex("06 02 05 10 00") << QByteArray();
    // 0x33 stands where the start of a frame is expected, and the driver writes nothing more.
    QTest::newRow("not a frame") << hex("06 33") << QByteArray();
    // An answer with LEN 0 is refused, as makeFrame refuses an empty block, and the driver replies
    // with 0x15.
    QTest::newRow("LEN 0") << hex("06 02 00 01") << hex("15");
}

// Each broken reply makes get_shortState return -1, after the usual ENQ and the command 0x10
// frame.
void TestShtrihLink::brokenAnswer()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, written);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    ShtrihSim::Reply broken = ShtrihSim::Reply::of(ShtrihSim::Garbage);
    broken.garbage = reply;
    rig.sim.queueReply(0x10, broken);
    COMPARE_RESULT(rig.fr->get_shortState(), -1);
    const QByteArray bytes = hex("05") + ShtrihSim::commandFrame(0x10) + written;
    QCOMPARE(rig.written(), bytes);
}

void TestShtrihLink::longAnswerIsReadWhole()
{
    // LEN 0x90 is read unsigned: 145 further bytes after it.
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // withData's 142 bytes, plus the command byte and the error byte, give LEN 144 (0x90).
    // answerWithoutErrorPasses shows the same count as LEN 2 for no data.
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withData(QByteArray(142, '\x5A')));
    COMPARE_RESULT(rig.fr->getParamOfModel(), 1);
    const QByteArray bytes = hex("05 02 01 FC FD 06");
    QCOMPARE(rig.written(), bytes);
}

// The driver returns a map of the code and its text. For a code the driver does not know, the
// logged text is empty.
void TestShtrihLink::answerWithDeviceError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("0x8F") << 0x8F << QString::fromUtf8("Касса не фискализирована")
                          << QString::fromUtf8("Касса не фискализирована");
    // 0x80 has its high bit set, so a signed read of the error byte would turn negative and miss
    // its text.
    QTest::newRow("0x80 is not negative") << 0x80 << QString::fromUtf8("Ошибка связи с ФП")
                                          << QString::fromUtf8("Ошибка связи с ФП");
    QTest::newRow("0xC8") << 0xC8 << QString::fromUtf8("Отсутствуют импульсы от таходатчика")
                          << QString::fromUtf8("Отсутствуют импульсы от таходатчика");
    // An unknown code is reported by its decimal number, 250, and gets no text in the log.
    QTest::newRow("0xFA unknown") << 0xFA << QStringLiteral(" error unknown code = 250") << QString();
}

void TestShtrihLink::answerWithDeviceError()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    ShtrihRig rig;
    QVERIFY(rig.ready());
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withError(error));
    // A map of an int code and its text, nothing else.
    COMPARE_RESULT(rig.fr->getParamOfModel(), deviceError(error, text));
    // The answer was taken: ACK after it.
    const QByteArray bytes = hex("05 02 01 FC FD 06");
    QCOMPARE(rig.written(), bytes);
    // The log line prints the code in decimal, for example 143 for 0x8F.
    QVERIFY(rig.logText().contains(QString::fromUtf8("]: ответ принтера = ошибка № %1 = %2\r\n").arg(error).arg(logged)));
}

void TestShtrihLink::answerWithoutErrorPasses()
{
    ShtrihRig rig;
    QVERIFY(rig.ready());
    // 02 02 40 00 42: the X report answered with error code 0.
    rig.sim.queueReply(0x40, ShtrihSim::Reply::withData(QByteArray()));
    COMPARE_RESULT(rig.fr->X_Report(), 1);
    const QByteArray bytes = ShtrihSim::lineOf({ ShtrihSim::commandFrame(0x40) });
    QCOMPARE(rig.written(), bytes);
    // The check byte 42 is the XOR 02^40^00.
    QVERIFY(rig.logText().contains(QStringLiteral("        <-  02 02 40 00 42")));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestShtrihLink)
#include "tst_shtrihlink.moc"
