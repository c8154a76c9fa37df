/*
 * Drives one COM line through SerialLine. openComPort opens the line, saves the settings it had,
 * and has initialize set binary 8N1 with no flow control at the given speed, fixed time-outs,
 * buffers and the event mask. If that fails, the line is restored and closed again. write_bytes
 * and read_bytes move bytes under time-outs derived from the stored timeouts, and closePort
 * restores and closes the line. _portHandle is -1 whenever no line is held, and _line lives as
 * long as the object.
 */
#include "common/p_serial_port.h"

#include "common/commandresult.h"
#include "common/conversions.h"
#include "common/log/plog.h"
#include "platform/serialline/serialline.h"

#include <QElapsedTimer>

namespace {
// The wait result a failing line reports (WAIT_FAILED).
const unsigned WaitFailed = 0xFFFFFFFFu;
// Received character, transmitter empty, line error.
const unsigned EventMask = 0x85;
// The size of both the input and the output queue passed to setupBuffers.
const int BufferSize = 1024;

// What a refused open adds to its text after the port name.
const struct {
    SerialLine::OpenRefusal refusal;
    const char *reason;
} RefusalReasons[] = {
    { SerialLine::ControlCharacterName, QT_TRANSLATE_NOOP("P_Serial_port", ": имя порта содержит управляющий символ") },
    { SerialLine::SessionTerminal,
      QT_TRANSLATE_NOOP("P_Serial_port", ": терминал сеанса пользователя, не линия регистратора") },
};

// Linear lookup in RefusalReasons. A refusal with no row, such as OpenFailed, adds no text, so the
// message ends at the port name.
QString refusalReason(SerialLine::OpenRefusal refusal)
{
    for (const auto &entry : RefusalReasons) {
        if (entry.refusal == refusal)
            return P_Serial_port::tr(entry.reason);
    }
    return QString();
}
}

// The line's settings as the port last set them, and the records of its
// last read and write.
struct P_Serial_port::Line
{
    QByteArray settingsBeforeOpen;
    SerialLineSettings currentDcb;
    SerialLineTimeouts timeouts;
    SerialCompletion readCompletionOverlapped;
    SerialCompletion writeCompletionOverlapped;
};

P_Serial_port::P_Serial_port(QObject *parent, PLog *log)
    : QObject(parent)
    , _log(log)
    , _line(std::make_unique<Line>())
{
    writeToLog(tr("создаем P_Serial_port"));
}

P_Serial_port::~P_Serial_port()
{
    writeToLog(tr("удаляем P_Serial_port"));
}

void P_Serial_port::writeToLog(QString text)
{
    logLine(_log, text);
}

QVariant P_Serial_port::openComPort(QString port_name, QString speed)
{
    // A second open while a handle is held leaves the open line untouched and returns the text as
    // the command's result.
    if (_portHandle >= 0) {
        const QString text = tr("порт уже открыт предыдущей командой handle=");
        writeToLog(text);
        return text;
    }
    // Starts as OpenFailed, which has no row in RefusalReasons, so unless open reports another
    // refusal no reason is appended.
    SerialLine::OpenRefusal refusal = SerialLine::OpenFailed;
    const int handle = SerialLine::open(port_name, refusal);
    if (handle < 0) {
        const QString text = tr("ошибка открытия порта ") + printablePortName(port_name) + refusalReason(refusal);
        writeToLog(text);
        return text;
    }
    _portHandle = handle;
    // Saved before initialize changes anything, so that releaseLine can give the line back what it
    // had.
    _line->settingsBeforeOpen = SerialLine::saveLine(handle);
    writeToLog(tr("открыли COM порт ") + port_name + tr(" c дескриптором = %1").arg(handle));
    const QVariant init = initialize(handle, speed);
    if (resultIsSuccess(init))
        return 1;
    // releaseLine still needs _portHandle, so the handle is cleared only after the line is
    // restored and closed.
    closeEvents();
    releaseLine();
    _portHandle = -1;
    const QString text = tr("initialize com port error ") + QStringLiteral(" ") + init.toString();
    writeToLog(text);
    return text;
}

// Returns 1, or 0 at the first system step that fails. The settings read by getState are the base,
// so any field not set here keeps the line's own value.
QVariant P_Serial_port::initialize(int port, QString speed)
{
    SerialLineSettings dcb;
    if (!SerialLine::getState(port, dcb)) {
        writeToLog(tr("ошибка вызова GetCommState для дескриптора ") + QString::number(port));
        return 0;
    }
    _line->currentDcb = dcb;
    _line->currentDcb.binary = true;
    _line->currentDcb.outX = false;
    _line->currentDcb.inX = false;
    _line->currentDcb.errorChar = false;
    _line->currentDcb.null = false;
    _line->currentDcb.abortOnError = false;
    // toInt gives 0 for a speed that is not a decimal number, e.g. "9600bps", and that 0 baud goes
    // to setState as it is.
    _line->currentDcb.baudRate = speed.toInt(nullptr, 10);
    writeToLog(tr("_currentDcb.BaudRate = %1").arg(_line->currentDcb.baudRate));
    _line->currentDcb.byteSize = 8;
    _line->currentDcb.parity = SerialLineSettings::NoParity;
    _line->currentDcb.stopBits = SerialLineSettings::OneStopBit;
    _line->currentDcb.rtsControl = SerialLineSettings::ControlDisable;
    _line->currentDcb.dtrControl = SerialLineSettings::ControlDisable;
    if (!SerialLine::setState(port, _line->currentDcb)) {
        writeToLog(tr("ошибка SetCommState"));
        return 0;
    }
    if (!SerialLine::getTimeouts(port, _line->timeouts))
        return 0;
    _line->timeouts.readInterval = 0;
    _line->timeouts.readTotalMultiplier = 0;
    // With a zero multiplier, a read's system limit is 10000 ms for any count. A write's limit is
    // 1000 + 100 per byte, e.g. 10 bytes give 2000 ms.
    _line->timeouts.readTotalConstant = 10000;
    _line->timeouts.writeTotalMultiplier = 100;
    _line->timeouts.writeTotalConstant = 1000;
    if (!SerialLine::setTimeouts(port, _line->timeouts)) {
        writeToLog(tr("ошибка SetCommState"));
        return 0;
    }
    if (!SerialLine::setupBuffers(port, BufferSize, BufferSize)) {
        writeToLog(tr("ошибка SetupComm"));
        return 0;
    }
    if (!SerialLine::setEventMask(port, EventMask)) {
        writeToLog(tr("ошибка SetCommMask"));
        return 0;
    }
    // Fresh records, so no transferred count from an earlier open carries over.
    _line->readCompletionOverlapped = SerialCompletion();
    _line->writeCompletionOverlapped = SerialCompletion();
    _line->readCompletionOverlapped.event = true;
    _line->writeCompletionOverlapped.event = true;
    writeToLog(tr("inizialize OK"));
    return 1;
}

QVariant P_Serial_port::write_bytes(QByteArray bytes)
{
    _line->writeCompletionOverlapped.transferred = 0;
    // The same limit the line was given: for a 5-byte frame, 1000 + 100 × 5 = 1500 ms.
    const int timeout = _line->timeouts.writeTotalConstant + _line->timeouts.writeTotalMultiplier * bytes.size();
    const SerialLine::WriteOutcome outcome = SerialLine::write(_portHandle, bytes, timeout);
    if (outcome != SerialLine::WriteAtOnce)
        writeToLog(tr("P_Serial_port::write_bytes WriteFile false"));
    // The result is 1 whatever the outcome; only the log shows a write that did not complete at
    // once.
    return 1;
}

void P_Serial_port::write_byte(char c)
{
    write_bytes(QByteArray(1, c));
    writeToLog(QStringLiteral(" -> ") + raw_to_hex(&c, 0, 1, QStringLiteral(" "), 10));
}

int P_Serial_port::read_bytes(QByteArray &out, int count, int ms)
{
    const int r = readBytesUndumped(out, count, ms);
    if (r == 1)
        writeToLog(QStringLiteral("        <- ") + ba_to_hex(out, 0, out.size(), QStringLiteral(" "), 10));
    return r;
}

int P_Serial_port::readBytesUndumped(QByteArray &out, int count, int ms)
{
    // The bytes land in a scratch buffer first, so out grows only on a full read and is left
    // unchanged on an error or a time-out.
    QByteArray buffer(count, '\0');
    const int systemTimeout = _line->timeouts.readTotalConstant + _line->timeouts.readTotalMultiplier * count;
    int transferred = 0;
    const SerialLine::ReadOutcome outcome =
        SerialLine::read(_portHandle, buffer.data(), count, ms, systemTimeout, transferred);
    _line->readCompletionOverlapped.transferred = transferred;
    switch (outcome) {
    case SerialLine::ReadFailed:
        writeToLog(tr(" WaitForSingleObject непонятный ответ"));
        return 0;
    case SerialLine::ReadWaitFailed:
        writeToLog(tr("WaitForSingleObject непонятный ответ = %1").arg(WaitFailed));
        return 0;
    case SerialLine::ReadWaitTimeout:
        writeToLog(tr("TIMEOUT ожидания %1ms истек").arg(ms));
        return 2;
    case SerialLine::ReadDone:
        break;
    }
    // A completed read that brought fewer bytes is reported like a time-out: asking for 5 and
    // getting 3 returns 2 and appends nothing.
    if (transferred < count) {
        writeToLog(tr("TIMEOUT ожидания %1ms истек").arg(ms));
        return 2;
    }
    out.append(buffer);
    return 1;
}

void P_Serial_port::closeEvents()
{
    _line->readCompletionOverlapped.event = false;
    _line->writeCompletionOverlapped.event = false;
}

int P_Serial_port::closePort()
{
    // The event flags are cleared even when no line is open. The result is 0 either way.
    closeEvents();
    if (_portHandle < 0)
        return 0;
    releaseLine();
    writeToLog(tr("успешно закрыли COM порт с дескриптором = %1").arg(_portHandle));
    _portHandle = -1;
    return 0;
}

void P_Serial_port::releaseLine()
{
    // The saved settings go back before the handle is closed, and are then dropped so they cannot
    // be restored twice.
    SerialLine::restoreLine(_portHandle, _line->settingsBeforeOpen);
    _line->settingsBeforeOpen.clear();
    SerialLine::close(_portHandle);
}

QString P_Serial_port::printablePortName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        if (SerialLine::isControlCharacter(c))
            shown += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

void P_Serial_port::busySleep(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Spins the calling thread for the whole wait, so nothing else runs on it meanwhile.
    while (timer.elapsed() < ms) {
    }
    writeToLog(tr("_sleep_ %1").arg(ms));
}

bool P_Serial_port::setLog(QString file_name)
{
    // The new log is a child of this port under Qt's parent ownership, so it lives until the port
    // is destroyed.
    _log = new PLog(file_name, this, QString(), QString());
    return true;
}
