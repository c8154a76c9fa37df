// The link layer of Fr2: framing, the handshake before a command, the
// two-way reply exchange and the device error check of a reply.

#include "drivers/atol/fr2.h"

#include "common/conversions.h"
#include "drivers/atol/fr2protocol.h"

#include <QElapsedTimer>

using namespace Fr2Protocol;

namespace {

const int HandshakeAttempts = 4;
const int HandshakeWait = 500;
const int ReplyStartWait = 20000;
const int FirstReplyByteWait = 10000;
const int NextReplyByteWait = 500;
const int ClosingEotWait = 500;

// A reply is dumped whole after each of its bytes while it is no longer
// than this, which no reply of a register reaches even with every data byte
// stuffed. Past it only the new bytes are dumped, this many a line, so that
// a reply that never ends grows the log with its bytes, not their square.
const int WholeReplyDumpLimit = 128;
const int RunawayBytesPerLine = 100;

unsigned char byteAt(const QByteArray &bytes, int pos)
{
    return pos >= 0 && pos < bytes.size() ? static_cast<unsigned char>(bytes.at(pos)) : 0;
}

// A reply frame is complete when its closing ETX and the check byte have
// arrived. An ETX is frame data when it was stuffed, that is when an odd
// number of DLE bytes stands right before it: an even run is stuffed DLE
// data (a reply whose data end with 0x10 is sent as ... 10 10 03 check).
bool frameComplete(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    const int etx = frame.size() - 2;
    if (byteAt(frame, etx) != ETX)
        return false;
    int dles = 0;
    for (int i = etx - 1; i >= 1 && byteAt(frame, i) == DLE; --i)
        ++dles;
    return dles % 2 == 0;
}

bool checkByteMatches(const QByteArray &frame)
{
    return xor_sum(frame, 2, frame.size() - 2) == byteAt(frame, frame.size() - 1);
}

QString byteDump(unsigned char byte)
{
    const char c = char(byte);
    return raw_to_hex(&c, 0, 1, QStringLiteral(" "), 10);
}

} // namespace

bool Fr2::appendAccessPassword(QString password, QByteArray &block)
{
    QByteArray bcd;
    if (!StringToBCDBytes(password, bcd, 2, 0x00, 2))
        return false;
    block.append(bcd);
    return true;
}

int Fr2::MaskBufferToSend(QByteArray block, QByteArray &frame)
{
    for (const char byte : block) {
        const unsigned char b = static_cast<unsigned char>(byte);
        if (b == DLE || b == ETX)
            frame.append(char(DLE));
        frame.append(byte);
    }
    frame.append(char(ETX));
    frame.append(char(xor_sum(frame, 2, frame.size() - 1)));
    return 1;
}

QVariant Fr2::waitReady()
{
    for (int attempt = 0; attempt < HandshakeAttempts; ++attempt) {
        write_byte(char(ENQ));
        QByteArray answer;
        const int r = read_bytes(answer, 1, HandshakeWait);
        if (r == 2)
            continue;
        if (r == 1 && byteAt(answer, 0) == ACK)
            return 1;
        if (r == 1 && byteAt(answer, 0) != ENQ)
            writeToLog(tr(" ... непонятный ответ in waitReady"));
        busySleep(HandshakeWait);
    }
    writeToLog(tr(" ... timeout ожидания in waitReady"));
    write_byte(char(EOT));
    // The count names one attempt more than were made; clients know the text.
    return tr("принтер не отвечает, попыток сделано %1").arg(5);
}

int Fr2::WaitEndOfCommand(int T)
{
    QElapsedTimer clock;
    clock.start();

    QByteArray answer;
    int r = read_bytes(answer, 1, T);
    if (r != 1) {
        writeToLog(tr(" ERROR ждем ACK (readBytes !=1) in WaitEndOfCommand "));
        return r;
    }
    if (byteAt(answer, 0) == NAK)
        writeToLog(tr(" ERROR (Ждем ACK ... Пришел NAC - неверная  контрольная сумма?) in WaitEndOfCommand "));
    else if (byteAt(answer, 0) != ACK)
        writeToLog(tr(" ERROR (Ждем ACK ... Непонятный байт ответа) in WaitEndOfCommand "));

    write_byte(char(EOT));
    answer.clear();
    r = read_bytes(answer, 1, ReplyStartWait);
    if (r != 1)
        return r;
    if (byteAt(answer, 0) == ENQ)
        write_byte(char(ACK));

    _answerBuffer.clear();
    bool retryLeft = true;
    int wait = FirstReplyByteWait;
    for (;;) {
        if (clock.elapsed() >= T) {
            dumpRunawayTail();
            writeToLog(QStringLiteral(" timeout "));
            return 0;
        }
        r = readReplyByte(wait);
        if (r != 1) {
            dumpRunawayTail();
            return r;
        }
        wait = NextReplyByteWait;
        if (!frameComplete(_answerBuffer))
            continue;
        dumpRunawayTail();

        if (!checkByteMatches(_answerBuffer)) {
            writeToLog(tr(" Контрольная сумма ответа ФР ???? "));
            write_byte(char(NAK));
            if (!retryLeft)
                return 0;
            writeToLog(tr("error - пытаемся принять ответ заново. Попытка %d"));
            retryLeft = false;
            _answerBuffer.clear();
            continue;
        }

        write_byte(char(ACK));
        QByteArray closing;
        r = read_bytes(closing, 1, ClosingEotWait);
        if (r == 2) {
            writeToLog(tr(" .... not завершающего EOT от ФР repeat=%1").arg(2));
            return 2;
        }
        if (r != 1)
            return 0;
        const unsigned char last = byteAt(closing, 0);
        if (last == EOT)
            return 1;
        if (last != STX) {
            writeToLog(tr(" ??? неверный байт завершения от ФР (не EOT) b=%1").arg(byteDump(last)));
            return 0;
        }
        // Some registers send the whole reply again instead of EOT.
        writeToLog(tr(" не получили завершающего EOT (иногда может быть : ФР тупо повторяет команду заново)  ")
                   + byteDump(last));
        _answerBuffer = QByteArray(1, char(STX));
        wait = FirstReplyByteWait;
    }
}

int Fr2::readReplyByte(int wait)
{
    if (_answerBuffer.size() < WholeReplyDumpLimit)
        return read_bytes(_answerBuffer, 1, wait);
    const int r = readBytesUndumped(_answerBuffer, 1, wait);
    if (r != 1)
        return r;
    const int past = _answerBuffer.size() - WholeReplyDumpLimit;
    if (past == 1)
        writeToLog(tr("ответ ФР длиннее %1 байт, дальше пишем только новые байты").arg(WholeReplyDumpLimit));
    if (past % RunawayBytesPerLine == 0)
        dumpLastReplyBytes(RunawayBytesPerLine);
    return 1;
}

void Fr2::dumpRunawayTail()
{
    const int past = _answerBuffer.size() - WholeReplyDumpLimit;
    if (past > 0)
        dumpLastReplyBytes(past % RunawayBytesPerLine);
}

void Fr2::dumpLastReplyBytes(int count)
{
    if (count <= 0)
        return;
    writeToLog(QStringLiteral("        <- + ")
               + ba_to_hex(_answerBuffer, _answerBuffer.size() - count, count, QStringLiteral(" "), 10));
}

QVariant Fr2::checkAnswer(int pos)
{
    int code = 0;
    if (pos != 0) {
        code = byteAt(_answerBuffer, pos);
    } else {
        if (byteAt(_answerBuffer, 1) != ReplyMark)
            return QStringLiteral("12345678");
        code = byteAt(_answerBuffer, 2);
    }
    return errorCodeResult(code);
}
