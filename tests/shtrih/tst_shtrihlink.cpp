// The link layer against the simulated register: the ENQ handshake, the
// register's acknowledgement and answer frame, and the device error check.

#include "shtrihrig.h"

#include <QElapsedTimer>

Q_DECLARE_METATYPE(ShtrihSim::FrameReply)

namespace {
const QByteArray ShortStateData = hex("1E 00 00 02 00 00 00 00 00 00 00 00 00 00");
}

class TestShtrihLink : public QObject
{
    Q_OBJECT
private slots:
    void readyRegisterTakesOneEnq();
    void pendingAnswerIsTakenOffTheRegister();
    void strayReplyToEnqIsAskedAgain();

    void replyAfterFrame_data();
    void replyAfterFrame();
    void brokenAnswer_data();
    void brokenAnswer();
    void longAnswerIsReadWhole();

    void deviceError_data();
    void deviceError();
    void unknownCodeKeepsItsTextAndTheTable();
    void answerWithoutErrorPasses();
};

void TestShtrihLink::readyRegisterTakesOneEnq()
{
    ShtrihRig rig;
    QVERIFY(rig.open());
    QCOMPARE(rig.fr->waitReady(), QVariant(1));
    const QByteArray bytes = hex("05");
    QCOMPARE(rig.line(bytes.size()), bytes);
    QVERIFY(rig.logText().contains(QString::fromUtf8("]: ОК фр ожидает очередной команды\r\n")));
}

void TestShtrihLink::pendingAnswerIsTakenOffTheRegister()
{
    ShtrihRig rig;
    QVERIFY(rig.open());
    rig.sim.setPendingAnswer(0x10, 0, ShortStateData);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(rig.fr->waitReady(), QVariant(1));
    // ENQ, ACK for the answer, a pause, ENQ again.
    const QByteArray bytes = hex("05 06 05");
    QCOMPARE(rig.line(bytes.size()), bytes);
    QVERIFY(clock.elapsed() >= 1000);
    const QString log = rig.logText();
    QVERIFY(log.contains(QString::fromUtf8("!  надо дать фр закончить какую-то предыдущую передачу и подтвердить ее")));
    QVERIFY(log.contains(QStringLiteral("_sleep_ 1000")));
}

void TestShtrihLink::strayReplyToEnqIsAskedAgain()
{
    ShtrihRig rig;
    QVERIFY(rig.open());
    rig.sim.queueEnqReply(ShtrihSim::EnqGarbage, '\x33');
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(rig.fr->waitReady(), QVariant(1));
    const QByteArray bytes = hex("05 05");
    QCOMPARE(rig.line(bytes.size()), bytes);
    QVERIFY(clock.elapsed() >= 500);
    QVERIFY(rig.logText().contains(QStringLiteral(" ... непонятный ответ in waitReady")));
    QVERIFY(rig.logText().contains(QStringLiteral("_sleep_ 500")));
}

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

void TestShtrihLink::replyAfterFrame()
{
    QFETCH(ShtrihSim::FrameReply, reply);
    QFETCH(int, result);
    QFETCH(QByteArray, written);
    QFETCH(QString, logLine);
    ShtrihRig rig;
    QVERIFY(rig.open());
    rig.sim.queueReply(0x10, ShtrihSim::Reply::of(reply));
    const QByteArray frame = commandFrame(0x10);
    rig.fr->write_bytes(frame);
    QCOMPARE(rig.fr->WaitEndOfCommand(400), result);
    const QByteArray bytes = frame + written;
    QCOMPARE(rig.line(bytes.size()), bytes);
    QVERIFY2(rig.logText().contains(logLine), qPrintable(rig.logText().right(600)));
}

void TestShtrihLink::brokenAnswer_data()
{
    QTest::addColumn<QByteArray>("reply"); // what the register sends after the frame
    QTest::addColumn<QByteArray>("written");
    // LEN promises six more bytes, two come: the read inside the frame
    // gives up after its 1000 ms.
    QTest::newRow("cut short") << hex("06 02 05 10 00") << QByteArray();
    QTest::newRow("not a frame") << hex("06 33") << QByteArray();
    QTest::newRow("LEN 0") << hex("06 02 00 01") << hex("15");
}

void TestShtrihLink::brokenAnswer()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, written);
    ShtrihRig rig;
    QVERIFY(rig.open());
    ShtrihSim::Reply broken = ShtrihSim::Reply::of(ShtrihSim::Garbage);
    broken.garbage = reply;
    rig.sim.queueReply(0x10, broken);
    QCOMPARE(rig.fr->get_shortState(), QVariant(-1));
    const QByteArray bytes = hex("05") + commandFrame(0x10) + written;
    QCOMPARE(rig.line(bytes.size()), bytes);
}

void TestShtrihLink::longAnswerIsReadWhole()
{
    // LEN 0x90 is read unsigned: 145 further bytes after it.
    ShtrihRig rig;
    QVERIFY(rig.open());
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withData(QByteArray(142, '\x5A')));
    QCOMPARE(rig.fr->getParamOfModel(), QVariant(1));
    const QByteArray bytes = hex("05 02 01 FC FD 06");
    QCOMPARE(rig.line(bytes.size()), bytes);
}

void TestShtrihLink::deviceError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("0x8F") << 0x8F << QString::fromUtf8("Касса не фискализирована")
                          << QString::fromUtf8("Касса не фискализирована");
    QTest::newRow("0x80 is not negative") << 0x80 << QString::fromUtf8("Ошибка связи с ФП")
                                          << QString::fromUtf8("Ошибка связи с ФП");
    QTest::newRow("0xC8") << 0xC8 << QString::fromUtf8("Отсутствуют импульсы от таходатчика")
                          << QString::fromUtf8("Отсутствуют импульсы от таходатчика");
    QTest::newRow("0xFA unknown") << 0xFA << QStringLiteral(" error unknown code = 250") << QString();
}

void TestShtrihLink::deviceError()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    ShtrihRig rig;
    QVERIFY(rig.open());
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withError(error));
    QVariantMap expected;
    expected.insert(QStringLiteral("code"), error);
    expected.insert(QStringLiteral("text"), text);
    const QVariant r = rig.fr->getParamOfModel();
    QCOMPARE(r.userType(), int(QMetaType::QVariantMap));
    QCOMPARE(r.toMap(), expected);
    QCOMPARE(r.toMap().value(QStringLiteral("code")).userType(), int(QMetaType::Int));
    // The answer was taken: ACK after it.
    const QByteArray bytes = hex("05 02 01 FC FD 06");
    QCOMPARE(rig.line(bytes.size()), bytes);
    QVERIFY(rig.logText().contains(QString::fromUtf8("]: ответ принтера = ошибка № %1 = %2\r\n").arg(error).arg(logged)));
}

void TestShtrihLink::unknownCodeKeepsItsTextAndTheTable()
{
    // Looking a code up for the log line adds nothing to the table, so the
    // same unknown code is reported with its text again.
    ShtrihRig rig;
    QVERIFY(rig.open());
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withError(0xFA));
    rig.sim.queueReply(0xFC, ShtrihSim::Reply::withError(0xFA));
    const QString text = QStringLiteral(" error unknown code = 250");
    QCOMPARE(rig.fr->getParamOfModel().toMap().value(QStringLiteral("text")).toString(), text);
    QCOMPARE(rig.fr->getParamOfModel().toMap().value(QStringLiteral("text")).toString(), text);
    QCOMPARE(rig.fr->errorTable().size(), 161);
    QVERIFY(!rig.fr->errorTable().contains(250));
}

void TestShtrihLink::answerWithoutErrorPasses()
{
    ShtrihRig rig;
    QVERIFY(rig.open());
    // 02 02 40 00 42: the X report answered with error code 0.
    rig.sim.queueReply(0x40, ShtrihSim::Reply::withData(QByteArray()));
    QCOMPARE(rig.fr->X_Report(), QVariant(1));
    const QByteArray bytes = hex("05") + commandFrame(0x40) + hex("06");
    QCOMPARE(rig.line(bytes.size()), bytes);
    QVERIFY(rig.logText().contains(QStringLiteral("        <-  02 02 40 00 42")));
}

SHTRIH_TEST_MAIN(TestShtrihLink)
#include "tst_shtrihlink.moc"
