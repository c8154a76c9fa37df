#include "fr1.h"

#include "commandresult.h"
#include "conversions.h"
#include "controlbytes.h"
#include "servicesettings.h"
#include "shtrihtables.h"

#include <QElapsedTimer>
#include <QScopedPointer>
#include <QSettings>
#include <QTextCodec>

namespace {

using namespace ControlBytes;

// The operator password lives in the service's settings; a register leaves
// the factory with this one.
const char PasswordSetting[] = "shtrihOperatorPassword";
const char FactoryPassword[] = "30";

// How long the handshake keeps asking a register that is not ready.
const int HandshakeMs = 3000;
// The text field of a printed line.
const int LineFieldBytes = 40;
// The width used when neither the command nor the register tells one.
const int FallbackWidth = 20;

const char FinishCheckFailure[] = "error finishCheck";
const char WaitFailureLine[] = " WaitEndOfCommand !=1   76984568754675";

} // namespace

// One register command: its log header, code, whether the operator password
// goes with it, the wait for its answer, and how it ends when the ACK or the
// answer frame did not come right.
struct ShtrihCommand
{
    enum WaitFailure {
        ReturnCode,       // the exchange code itself
        LogAndReturnCode, // a log line, then the exchange code
        FinishCheckText   // the text "error finishCheck"
    };

    const char *header;
    char code;
    bool password;
    int timeout; // ms for the ACK and for the first byte of the answer
    WaitFailure failure;
};

namespace {

const ShtrihCommand GetParamOfModel = {
    "------------------ getParamOfModel ---------------------", char(0xFC), false, 5000, ShtrihCommand::ReturnCode
};
const ShtrihCommand ReadFontParameters = {
    "------------------  readFontParameters ---------------------", 0x26, true, 20000, ShtrihCommand::FinishCheckText
};
const ShtrihCommand GetShortState = {
    "------------------  get_shortState ---------------------", 0x10, true, 10000, ShtrihCommand::LogAndReturnCode
};
const ShtrihCommand PrintLine = {
    "------------------  printString ---------------------", 0x17, true, 10000, ShtrihCommand::LogAndReturnCode
};
const ShtrihCommand XReport = {
    "------------------  X_Report ---------------------", 0x40, true, 10000, ShtrihCommand::LogAndReturnCode
};
// The end-of-shift report logs the same header as the shift report.
const ShtrihCommand ZReport = {
    "------------------  X_Report ---------------------", 0x41, true, 10000, ShtrihCommand::LogAndReturnCode
};
const ShtrihCommand Sale = {
    "------------------ sale ---------------------", char(0x80), true, 10000, ShtrihCommand::LogAndReturnCode
};
const ShtrihCommand FinishCheck = {
    "------------------  FinishCheck ---------------------", char(0x85), true, 20000, ShtrihCommand::FinishCheckText
};
const ShtrihCommand RejectCheck = {
    "------------------  аннулирование чека ---------------------", char(0x88), true, 20000, ShtrihCommand::FinishCheckText
};

QString operatorPassword()
{
    QScopedPointer<QSettings> settings(openServiceSettings());
    return settings->value(QLatin1String(PasswordSetting), QLatin1String(FactoryPassword)).toString();
}

} // namespace

Fr1::Fr1(QObject *parent, PLog *log)
    : P_Abstract_FR(parent, log)
    , _pwAccess(operatorPassword())
{
    writeToLog(tr("создаем Fr1"));
    initTables();
    _byteTimeout = 500;
}

Fr1::~Fr1()
{
    writeToLog(tr("удаляем Fr1"));
}

void Fr1::initTables()
{
    for (int i = 0; i < ShtrihErrorTextCount; ++i)
        _errorTable.insert(ShtrihErrorTexts[i].code, tr(ShtrihErrorTexts[i].text));
    for (int i = 0; i < ShtrihModeTextCount; ++i)
        _modeTable[ShtrihModeTexts[i].mode].insert(ShtrihModeTexts[i].variant, tr(ShtrihModeTexts[i].text));
}

QObject *Fr1::obj()
{
    return this;
}

bool Fr1::setAccessPassWord(QString pwAccess)
{
    _pwAccess = pwAccess;
    return true;
}

// ---------------------------------------------------------------- link layer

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
    _byteTimeout = 1000;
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
            readAnswer(15000);
            busySleep(_byteTimeout);
            continue;
        }
        writeToLog(tr(" ... непонятный ответ in waitReady"));
        busySleep(500);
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
    const int code = static_cast<unsigned char>(_answerBuffer.at(3));
    // value(), not the index operator: looking a code up must not add an
    // empty text for it, or the same unknown code would later be reported
    // without any text.
    const QString known = _errorTable.value(code);
    QVariantMap error;
    error.insert(QStringLiteral("code"), code);
    error.insert(QStringLiteral("text"),
                 _errorTable.contains(code) ? known : tr(" error unknown code = %1").arg(code));
    writeToLog(tr("ответ принтера = ошибка № ") + QString::number(code) + QStringLiteral(" = ") + known);
    return error;
}

// ------------------------------------------------------- the command exchange

QByteArray Fr1::commandBlock(const ShtrihCommand &command)
{
    writeToLog(tr(command.header));
    QByteArray block;
    block.append(STX);
    block.append('\0'); // LEN, set by makeFrame
    block.append(command.code);
    if (command.password)
        appendPassword(_pwAccess, block);
    return block;
}

QVariant Fr1::exchange(const ShtrihCommand &command, const QByteArray &block)
{
    _sendBuffer.clear();
    if (!makeFrame(block, _sendBuffer))
        return 0;
    QVariant r = waitReady();
    if (!result_is_success(r))
        return r;
    writeToLog(QStringLiteral(" -> ") + raw_to_hex(_sendBuffer.constData(), 0, _sendBuffer.size(), QStringLiteral(" "), 10));
    r = write_bytes(_sendBuffer);
    if (!result_is_success(r))
        return r;
    const int c = WaitEndOfCommand(command.timeout);
    if (c != 1) {
        switch (command.failure) {
        case ShtrihCommand::ReturnCode:
            return c;
        case ShtrihCommand::LogAndReturnCode:
            writeToLog(tr(WaitFailureLine));
            return c;
        case ShtrihCommand::FinishCheckText:
            return tr(FinishCheckFailure);
        }
    }
    return checkAnswer();
}

// ------------------------------------------------------- device commands

QVariant Fr1::getParamOfModel()
{
    return exchange(GetParamOfModel, commandBlock(GetParamOfModel));
}

QVariant Fr1::readFontParameters(char font)
{
    QByteArray block = commandBlock(ReadFontParameters);
    block.append(font);
    const QVariant r = exchange(ReadFontParameters, block);
    if (!result_is_success(r))
        return r;
    if (_answerBuffer.size() >= 7 && _answerBuffer.at(6) != 0) {
        const int areaDots = static_cast<unsigned char>(_answerBuffer.at(4))
            + 256 * static_cast<unsigned char>(_answerBuffer.at(5));
        _readFontParameters_NumberOfsymbols = areaDots / static_cast<unsigned char>(_answerBuffer.at(6));
    }
    return 1;
}

QVariant Fr1::get_shortState()
{
    const QVariant r = exchange(GetShortState, commandBlock(GetShortState));
    if (!result_is_success(r))
        return r;
    auto answerByte = [this](int position) {
        return position < _answerBuffer.size() ? static_cast<unsigned char>(_answerBuffer.at(position)) : 0;
    };
    _shortState.flags1 = answerByte(5) & 0x01;
    _shortState.mode = answerByte(7);
    _shortState.submode = answerByte(8);
    return 1;
}

QVariant Fr1::printLine(QByteArray text)
{
    QByteArray block = commandBlock(PrintLine);
    block.append(char(0x03)); // receipt tape and control tape
    if (text.size() > LineFieldBytes)
        return tr(" строка не может превышать 40 байт)");
    block.append(text.leftJustified(LineFieldBytes, ' '));
    return exchange(PrintLine, block);
}

QVariant Fr1::connectFR()
{
    writeToLog(tr("connectFR ...."));
    QVariant r = getParamOfModel();
    if (!result_is_success(r))
        return r;
    _readFontParameters_NumberOfsymbols = 0;
    r = readFontParameters(1);
    if (!result_is_success(r))
        return r;
    if (_readFontParameters_NumberOfsymbols == 0)
        writeToLog(tr("не удалось определить количество символов в строке"));
    return 1;
}

QVariant Fr1::X_Report(QVariantMap)
{
    return exchange(XReport, commandBlock(XReport));
}

QVariant Fr1::Z_Report(QVariantMap)
{
    return exchange(ZReport, commandBlock(ZReport));
}

// ------------------------------------------------------- receipt flow

QVariant Fr1::appendNumberParam(const QVariant &value, int decimals, QByteArray &out, int n)
{
    out.clear();
    int v = 0;
    const QVariant r = variant_to_int(value, decimals, v);
    if (!result_is_success(r))
        return r;
    int_to_le_ba(v, out, n);
    return 1;
}

QVariant Fr1::appendMoneyParam(QVariantMap map, QString key, QByteArray &out, int n)
{
    // Kopecks; an amount not given is 0.
    return appendNumberParam(map.contains(key) ? map.value(key) : QVariant(0), 2, out, n);
}

QVariant Fr1::appendQuantityParam(QVariantMap map, QString key, QByteArray &out, int n)
{
    // Thousandths; a quantity not given is one unit.
    return appendNumberParam(map.contains(key) ? map.value(key) : QVariant(1), 3, out, n);
}

QVariant Fr1::sale(QVariantMap vv)
{
    QByteArray block = commandBlock(Sale);
    QByteArray field;
    QVariant r = appendQuantityParam(vv, QStringLiteral("kol"), field, 5);
    if (!result_is_success(r))
        return r;
    block.append(field);
    r = appendMoneyParam(vv, QStringLiteral("pr"), field, 5);
    if (!result_is_success(r))
        return r;
    block.append(field);
    const int section = vv.contains(QStringLiteral("sect")) ? vv.value(QStringLiteral("sect")).toInt() : 1;
    if (section < 1 || section > 255)
        return 0;
    block.append(char(section));
    block.append(QByteArray(4, '\0'));  // tax groups
    block.append(QByteArray(40, '\0')); // text of the line
    return exchange(Sale, block);
}

QVariant Fr1::finishCheck(QVariantMap vv)
{
    QByteArray block = commandBlock(FinishCheck);
    const char *const keys[] = { "sum1", "sum2", "sum3", "sum4" };
    for (const char *key : keys) {
        QByteArray field;
        const QVariant r = appendMoneyParam(vv, QLatin1String(key), field, 5);
        if (!result_is_success(r))
            return r;
        block.append(field);
    }
    block.append(QByteArray(6, '\0'));  // discount and tax groups
    block.append(QByteArray(40, '\0')); // text
    return exchange(FinishCheck, block);
}

QVariant Fr1::rejectCheck(QVariantMap)
{
    return exchange(RejectCheck, commandBlock(RejectCheck));
}

int Fr1::lineWidth()
{
    if (_stringLength > 0) {
        writeToLog(tr("_stringLength длина строки была задана принудительно (через принятый параметр WideOfString) = %1")
                       .arg(_stringLength));
        return _stringLength;
    }
    if (_readFontParameters_NumberOfsymbols != 0) {
        writeToLog(tr("_readFontParameters_NumberOfsymbols предварительно были получены параметры устройства "
                      "readFontParameters и вычислена длина строки = %1")
                       .arg(_readFontParameters_NumberOfsymbols));
        return _readFontParameters_NumberOfsymbols;
    }
    return FallbackWidth;
}

QVariant Fr1::printString(QString text_, QString act)
{
    writeToLog(tr("------------------  printString ---------------------"));
    writeToLog(tr(" ----------печать строки---------------"));
    writeToLog(text_);
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    const QByteArray bytes = codec ? codec->fromUnicode(text_) : text_.toLatin1();
    const QList<QByteArray> slices = line_slices(bytes, lineWidth(), act == QLatin1String("fill"));
    for (const QByteArray &slice : slices) {
        const QVariant r = printLine(slice);
        if (!result_is_success(r))
            return r;
    }
    return 1;
}

QVariant Fr1::startCheck(QVariantMap)
{
    QVariant r = get_shortState();
    if (!result_is_success(r))
        return r;
    writeToLog(tr("_shortState.mode=%1").arg(_shortState.mode));
    writeToLog(tr("_shortState.submode=%1").arg(_shortState.submode));
    writeToLog(tr("_shortState.flags1=%1").arg(_shortState.flags1));
    const int mode = _shortState.mode;
    if (mode == 0 || mode == 2 || mode == 4)
        return 1;
    if (mode == 8) {
        // A sale receipt that an earlier command left open: mark it on the
        // tape and cancel it, so the new receipt starts clean.
        writeToLog(tr("пытаемся отменить зависший чек"));
        printString(QStringLiteral("-------------------------------"), QString());
        printString(QStringLiteral("--отмена ранее зависшего чека--"), QString());
        printString(QStringLiteral("-------------------------------"), QString());
        r = rejectCheck(QVariantMap());
        if (!result_is_success(r))
            return r;
        r = get_shortState();
        if (!result_is_success(r))
            return r;
        return 1;
    }
    QString modeText = QStringLiteral("unknown mode + submode");
    if (_modeTable.contains(mode) && _modeTable.value(mode).contains(_shortState.submode))
        modeText = _modeTable.value(mode).value(_shortState.submode);
    return tr("_shortState.mode=%1 _shortState.submode=%2").arg(mode).arg(_shortState.submode)
        + QStringLiteral(" ") + modeText;
}
