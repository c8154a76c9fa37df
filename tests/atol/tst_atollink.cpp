// The ATOL link layer against the simulated register: frames, the
// handshake before a command and the two-way reply exchange with each of
// the ways it fails (those that wait out a real time-out are in
// tst_atoltimeouts).

#include "common/conversions.h"
#include "tests/atol/atolrig.h"

#include <QElapsedTimer>
#include <QtTest>

// Lets AtolSim::Fault serve as a QTest data column type.
Q_DECLARE_METATYPE(AtolSim::Fault)

namespace {

const QByteArray Enq = hex("05");
// getState (0x3F) with the factory access password, as it goes on the line.
const QByteArray GetStateFrame = hex("02 00 00 3F 03 3C");
// The simulator's default reply to getState as it comes on the line: STX, the data 55 00, ETX,
// check byte.
const QByteArray CleanReply = hex("02 55 00 03 56");

} // namespace

class TestAtolLink : public QObject
{
    Q_OBJECT
private slots:
    void frame_data();
    void frame();
    void accessPassword_data();
    void accessPassword();
    void cleanExchange();
    void replyLoggedAsItGrows_data();
    void replyLoggedAsItGrows();
    void handshakeRetries();
    void replyFaults_data();
    void replyFaults();
    void replyEndings_data();
    void replyEndings();
    void slowRegister_data();
    void slowRegister();
    void checkAnswer_data();
    void checkAnswer();
};

void TestAtolLink::frame_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("frame");
    // Each 10 and 03 in the data gets a 10 in front. In every row the check byte is the XOR of the
    // unstuffed bytes after STX together with the ETX: 41^10^03^03 = 51.
    QTest::newRow("DLE and ETX stuffed") << hex("02 41 10 03") << hex("02 41 10 10 10 03 03 51");
    // 41^42^03 gives the check byte 00, which goes out as it is.
    QTest::newRow("check byte 00 unstuffed") << hex("02 41 42") << hex("02 41 42 03 00");
    QTest::newRow("check byte 03 unstuffed") << hex("02 00 00 48") << hex("02 00 00 48 03 4B");
    // The mode byte 03 in the data goes out as 10 03.
    QTest::newRow("mode 3") << hex("02 00 00 56 03 00 00 00 30") << hex("02 00 00 56 10 03 00 00 00 30 03 76");
}

void TestAtolLink::frame()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, frame);
    // Only builds bytes, so a driver with no port and no log is enough.
    Fr2Probe fr(nullptr, nullptr);
    QByteArray out;
    QCOMPARE(fr.MaskBufferToSend(block, out), 1);
    QCOMPARE(out.toHex(' '), frame.toHex(' '));
}

void TestAtolLink::accessPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("packed"); // empty: refused
    // One or two digits fill the first byte and the second is 00; four digits fill both bytes.
    QTest::newRow("one digit") << "5" << hex("05 00");
    QTest::newRow("two digits") << "30" << hex("30 00");
    QTest::newRow("four digits") << "1234" << hex("12 34");
    // Five digits do not fit in two bytes; an empty password and one that starts with a letter are
    // refused as well.
    QTest::newRow("five digits") << "12345" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("letter first") << "a1" << QByteArray();
}

// The password goes in front of every command; one that cannot be packed
// stops the command before a single byte is sent.
void TestAtolLink::accessPassword()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, packed);
    AtolRig rig;
    QVERIFY(rig.ready());

    QByteArray block("\x02");
    // On refusal the block stays as it was; on success the packed bytes are appended.
    QCOMPARE(rig.fr->appendAccessPassword(password, block), !packed.isEmpty());
    QCOMPARE(block, QByteArray("\x02") + packed);

    bool set = false;
    QVERIFY(QMetaObject::invokeMethod(rig.fr, "setAccessPassWord", Q_RETURN_ARG(bool, set),
                                      Q_ARG(QString, password)));
    // The setter accepts even a password that cannot be packed; the refusal comes only when a
    // command is built.
    QVERIFY(set);
    const QVariant r = rig.fr->getState();
    if (packed.isEmpty()) {
        // Nothing at all may reach the line, not even the ENQ.
        COMPARE_RESULT(r, 0);
        QCOMPARE(rig.written(), QByteArray());
        return;
    }
    COMPARE_RESULT(r, 1);
    QCOMPARE(rig.sim.commands().size(), 1);
    // The password bytes, then code 3F.
    QCOMPARE(rig.sim.commands().first().toHex(' '), (packed + hex("3F")).toHex(' '));
}

// ENQ/ACK, the frame, ACK, EOT, ENQ/ACK, the reply, ACK, EOT.
void TestAtolLink::cleanExchange()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    COMPARE_RESULT(rig.fr->getState(), 1);
    // The whole line the driver wrote matches what lineOf gives for this one frame.
    QCOMPARE(rig.written().toHex(' '), AtolSim::lineOf({ GetStateFrame }).toHex(' '));
    QCOMPARE(rig.fr->answerBuffer().toHex(' '), CleanReply.toHex(' '));
    // Checking the kept reply again gives the same result as the exchange did.
    COMPARE_RESULT(rig.fr->checkAnswer(0), 1);
    QVERIFY(rig.logLines().contains(QStringLiteral(" -> ") + QStringLiteral(" 02 00 00 3F 03 3C")));
}

void TestAtolLink::replyLoggedAsItGrows_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("short reply") << hex("55 00");
    // 125 bytes on the line: longer than any reply a register sends.
    QTest::newRow("every data byte stuffed") << hex("55 00") + QByteArray(60, char(0x10));
}

// Each byte of a reply is followed by the dump of the whole reply so far.
void TestAtolLink::replyLoggedAsItGrows()
{
    QFETCH(QByteArray, data);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setReply(0x3F, data);
    COMPARE_RESULT(rig.fr->getState(), 1);
    // The reply as the simulator frames and stuffs it, the bytes the driver must have kept.
    const QByteArray reply = AtolSim::frame(data);
    QCOMPARE(rig.fr->answerBuffer().toHex(' '), reply.toHex(' '));
    QStringList dumps;
    for (int size = 1; size <= reply.size(); ++size)
        dumps << QStringLiteral("        <- ") + ba_to_hex(reply, 0, size, QStringLiteral(" "), 10);
    const QStringList lines = rig.logLines();
    const int first = lines.indexOf(dumps.first());
    // Greater than 0: some line is logged before the dumps begin.
    QVERIFY(first > 0);
    QCOMPARE(lines.mid(first, dumps.size()), dumps);
}

// A register busy with its own transmission (ENQ) or answering nonsense is
// asked again after a pause.
void TestAtolLink::handshakeRetries()
{
    AtolRig rig;
    QVERIFY(rig.ready());
    // The register answers the first ENQ with ENQ and the second with 41 before it acknowledges.
    rig.sim.setHandshakeAnswers(hex("05 41"));
    QElapsedTimer clock;
    clock.start();
    COMPARE_RESULT(rig.fr->getState(), 1);
    // Two pauses of about 500 ms each.
    QVERIFY(clock.elapsed() >= 1000);
    // Three ENQs, then the frame once the third is acknowledged.
    QVERIFY(rig.sim.received().startsWith(hex("05 05 05") + GetStateFrame));
    // Only the 41 is logged as nonsense; the busy ENQ is not.
    QCOMPARE(rig.logLines().count(QStringLiteral(" ... непонятный ответ in waitReady")), 1);
    const QList<qint64> gaps = handshakeGaps(rig.sim);
    // Three ENQs give two gaps.
    QCOMPARE(gaps.size(), 2);
    const QString outOfRange = handshakeGapsOutOfRange(gaps);
    QVERIFY2(outOfRange.isEmpty(), qPrintable(outOfRange));
}

void TestAtolLink::replyFaults_data()
{
    QTest::addColumn<AtolSim::Fault>("fault");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArray>("afterFrame"); // what the driver sends after its frame
    QTest::addColumn<QString>("logLine");

    // After a NAK the driver logs and goes on with EOT, ACK and ACK as in a clean exchange, and
    // the result stays 1.
    QTest::newRow("command NAKed, not sent again")
        << AtolSim::NakCommand << QVariant(1) << hex("04 06 06")
        << " ERROR (Ждем ACK ... Пришел NAC - неверная  контрольная сумма?) in WaitEndOfCommand ";
    // The driver NAKs (15) a reply with a bad check byte, receives it again, and then ACKs it.
    QTest::newRow("bad check byte once") << AtolSim::BadCheckOnce << QVariant(1) << hex("04 06 15 06")
                                         << "error - пытаемся принять ответ заново. Попытка %d";
    // A second bad check byte ends the exchange with 0 after two NAKs.
    QTest::newRow("bad check byte twice") << AtolSim::BadCheckTwice << QVariant(0) << hex("04 06 15 15")
                                          << " Контрольная сумма ответа ФР ???? ";
    // A repeated reply gets one more ACK and still counts as success.
    QTest::newRow("reply repeated instead of EOT")
        << AtolSim::RepeatReply << QVariant(1) << hex("04 06 06 06")
        << " не получили завершающего EOT (иногда может быть : ФР тупо повторяет команду заново)   02";
    // A byte other than EOT after the reply gives 0, with the byte in the log.
    QTest::newRow("stray byte instead of EOT") << AtolSim::StrayByte << QVariant(0) << hex("04 06 06")
                                               << " ??? неверный байт завершения от ФР (не EOT) b= 41";
    // Silence where the EOT should be gives 2.
    QTest::newRow("silence instead of EOT") << AtolSim::NoEot << QVariant(2) << hex("04 06 06")
                                            << " .... not завершающего EOT от ФР repeat=2";
}

void TestAtolLink::replyFaults()
{
    QFETCH(AtolSim::Fault, fault);
    QFETCH(QVariant, result);
    QFETCH(QByteArray, afterFrame);
    QFETCH(QString, logLine);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setFault(0x3F, fault);

    const QVariant r = rig.fr->getState();
    COMPARE_RESULT(r, result);
    QCOMPARE(rig.written().toHex(' '), (Enq + GetStateFrame + afterFrame).toHex(' '));
    QVERIFY2(rig.logLines().contains(logLine), qPrintable(logLine));
    // The kept reply is checked only when the exchange succeeded.
    if (resultIsSuccess(result))
        QCOMPARE(rig.fr->answerBuffer().toHex(' '), CleanReply.toHex(' '));
}

void TestAtolLink::replyEndings_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVariant>("result");
    // The check byte 03 is no ETX; a stuffed 03 is data; a stuffed DLE
    // right before the ETX is data too, so that ETX ends the frame.
    QTest::newRow("check byte 03") << hex("55 00 00 05") << QVariant(1);
    QTest::newRow("data end with 03") << hex("55 00 03") << QVariant(1);
    QTest::newRow("data end with 10 03") << hex("55 00 10 03") << QVariant(1);
    // The error byte 10 comes stuffed as 10 10 and reads as 16, its decimal value.
    QTest::newRow("error code 10 ends the data")
        << hex("55 10") << deviceError(16, QStringLiteral("Скидка/надбавка на предыдущую операцию невозможна"));
}

void TestAtolLink::replyEndings()
{
    QFETCH(QByteArray, data);
    QFETCH(QVariant, result);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setReply(0x3F, data);
    COMPARE_RESULT(rig.fr->getState(), result);
    QCOMPARE(rig.fr->answerBuffer().toHex(' '), AtolSim::frame(data).toHex(' '));
    // Every row ends as a clean exchange does: EOT, ACK to the ENQ, ACK to the reply.
    QVERIFY(rig.sim.received().endsWith(hex("04 06 06")));
}

void TestAtolLink::slowRegister_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QByteArray>("afterFrame"); // what the driver sends after its frame
    // The driver waits 500 ms for each next byte of a reply and for its EOT.
    QTest::newRow("350 ms between bytes") << 350 << QVariant(1) << hex("04 06 06");
    // 700 ms runs past the wait: the driver gives up after acknowledging the ENQ, sends no ACK to
    // the reply, and returns 2.
    QTest::newRow("700 ms between bytes") << 700 << QVariant(2) << hex("04 06");
}

// A register that sends its reply and the EOT after it a byte at a time.
void TestAtolLink::slowRegister()
{
    QFETCH(int, gap);
    QFETCH(QVariant, result);
    QFETCH(QByteArray, afterFrame);
    AtolRig rig;
    QVERIFY(rig.ready());
    rig.sim.setReplyByteGap(gap);
    COMPARE_RESULT(rig.fr->getState(), result);
    QCOMPARE(rig.written().toHex(' '), (Enq + GetStateFrame + afterFrame).toHex(' '));
    if (resultIsSuccess(result))
        QCOMPARE(rig.fr->answerBuffer().toHex(' '), CleanReply.toHex(' '));
}

void TestAtolLink::checkAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("logLine"); // empty: no line

    // Error 0 is still logged, with its own text.
    QTest::newRow("U, no error") << CleanReply << 0 << QVariant(1)
                                 << "ответ принтера = ошибка № 0 = Ошибок нет";
    // A reply without U returns a text and logs no error line.
    QTest::newRow("not U") << hex("02 44 00 03 47") << 0 << QVariant(QStringLiteral("12345678")) << "";
    // With pos 1 the byte right after STX is read as the error code; with pos 0 that byte is the U
    // and the code follows it.
    QTest::newRow("error first, none") << hex("02 00 03 03") << 1 << QVariant(1)
                                       << "ответ принтера = ошибка № 0 = Ошибок нет";
    // 0x89 is read unsigned as 137, not as -119.
    QTest::newRow("code 89 is 137, not negative")
        << hex("02 55 89 03 DF") << 0 << deviceError(137, QStringLiteral("Открыт чек продажи ) операция невозможна"))
        << "ответ принтера = ошибка № 137 = Открыт чек продажи ) операция невозможна";
    // With pos 1, AE right after STX is error 174.
    QTest::newRow("code AE first") << hex("02 AE 03 AD") << 1
                                   << deviceError(174, QStringLiteral("Некорректный код или номер кода защиты ККМ"))
                                   << "ответ принтера = ошибка № 174 = Некорректный код или номер кода защиты ККМ";
    // Any nonzero code is returned as an error map, whatever its text says.
    QTest::newRow("code 1 is an error") << hex("02 55 01 03 57") << 0
                                        << deviceError(1, QStringLiteral("Контрольная лента обработана без ошибок"))
                                        << "ответ принтера = ошибка № 1 = Контрольная лента обработана без ошибок";
    // An unknown code gets a made-up text in the result, while the log line ends after the code.
    QTest::newRow("unknown code") << hex("02 55 02 03 54") << 0
                                  << deviceError(2, QStringLiteral(" error unknown code = 2"))
                                  << "ответ принтера = ошибка № 2 = ";
}

void TestAtolLink::checkAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, pos);
    QFETCH(QVariant, result);
    QFETCH(QString, logLine);
    AtolRig rig;
    QVERIFY(rig.ready());
    // The reply is placed straight into the buffer, so no line traffic takes part.
    rig.fr->answerBuffer() = answer;
    COMPARE_RESULT(rig.fr->checkAnswer(pos), result);
    const QStringList lines = rig.logLines();
    if (logLine.isEmpty())
        QVERIFY(lines.filter(QStringLiteral("ответ принтера")).isEmpty());
    else
        QVERIFY(lines.contains(logLine));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestAtolLink)
#include "tst_atollink.moc"
