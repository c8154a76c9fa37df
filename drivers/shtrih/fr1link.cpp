// The link layer of Fr1: framing, the ENQ handshake before a command, the
// register's acknowledgement and answer frame, and the device error check
// of an answer.

#include "drivers/shtrih/fr1.h"

#include "common/conversions.h"
#include "drivers/shtrih/fr1protocol.h"

#include <QElapsedTimer>

using namespace Fr1Protocol;

namespace {

// How long the handshake keeps asking a register that is not ready.
const int HandshakeMs = 3000;
// The wait for each byte of the handshake and inside an answer frame.
const int AnswerByteWait = 1000;
// The wait for an answer of an earlier exchange that the register still
// holds, and the pause after a reply to ENQ that means nothing.
const int PendingAnswerWait = 15000;
const int StrayReplyPause = 500;

} // namespace

bool Fr1::appendPassword(QString password, QByteArray &block)
{
    QByteArray bytes;
    int_to_le_ba(password.toInt(), bytes, 4);
    block.append(bytes);
    return true;
}

int Fr1::makeFrame(QByteArray block, QByteArray &frame)
{
    frame = block;
    const int len = block.size() - 2;
    if (len < 1 || len > 127)
        return 0;
    frame[1] = char(len);
    frame.append(char(xor_sum(frame, 2, len + 1)));
    return 1;
}

QVariant Fr1::waitReady()
{
    _byteTimeout = AnswerByteWait;
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 1;; ++attempt) {
        write_byte(ENQ);
        if (clock.elapsed() > HandshakeMs)
            return tr("принтер не отвечает %1 мс  попыток сделано %2").arg(HandshakeMs).arg(attempt);
        QByteArray reply;
        if (read_bytes(reply, 1, _byteTimeout) != 1) {
            busySleep(_byteTimeout);
            continue;
        }
        if (reply.at(0) == NAK) {
            writeToLog(tr("ОК фр ожидает очередной команды"));
            return 1;
        }
        if (reply.at(0) == ACK) {
            // The register still holds the answer of an earlier exchange:
            // take it off its hands before asking again.
            writeToLog(tr("!  надо дать фр закончить какую-то предыдущую передачу и подтвердить ее"));
            readAnswer(PendingAnswerWait);
            busySleep(_byteTimeout);
            continue;
        }
        writeToLog(tr(" ... непонятный ответ in waitReady"));
        busySleep(StrayReplyPause);
    }
}

int Fr1::WaitEndOfCommand(int T)
{
    QByteArray reply;
    const int r = read_bytes(reply, 1, T);
    if (r != 1) {
        writeToLog(tr(" ERROR ждем ACK (readBytes !=1) in WaitEndOfCommand "));
        return r;
    }
    if (reply.at(0) == ACK) {
        writeToLog(tr("фр корректно принял команду , сейчас будет отвечать.."));
        return readAnswer(T) == 1 ? 1 : -1;
    }
    if (reply.at(0) == NAK) {
        writeToLog(tr("фр не корректно принял команду ????"));
        return 0;
    }
    writeToLog(tr(" ERROR (Ждем ACK ... Непонятный байт ответа) in WaitEndOfCommand "));
    write_byte(EOT);
    return 0;
}

int Fr1::readAnswer(int T)
{
    _answerBuffer.clear();
    int r = read_bytes(_answerBuffer, 1, T);
    if (r != 1)
        return r;
    if (_answerBuffer.at(0) != STX)
        return 0;
    r = read_bytes(_answerBuffer, 1, _byteTimeout);
    if (r != 1)
        return r;
    const int len = static_cast<unsigned char>(_answerBuffer.at(1));
    r = read_bytes(_answerBuffer, len + 1, _byteTimeout);
    if (r != 1)
        return r;
    if (xor_sum(_answerBuffer, 2, _answerBuffer.size() - 2) == static_cast<unsigned char>(_answerBuffer.back())) {
        write_byte(ACK);
        return 1;
    }
    writeToLog(tr(" Контрольная сумма ответа ФР ???? "));
    write_byte(NAK);
    return 0;
}

QVariant Fr1::checkAnswer()
{
    if (_answerBuffer.size() < 4 || _answerBuffer.at(3) == 0)
        return 1;
    return errorCodeResult(static_cast<unsigned char>(_answerBuffer.at(3)));
}
