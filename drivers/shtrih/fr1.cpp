// Fr1 itself: construction, its tables and settings, the command exchange
// every register command runs, and the commands that identify the register
// and print the reports.

#include "drivers/shtrih/fr1.h"

#include "common/commandresult.h"
#include "common/conversions.h"
#include "common/settings/servicesettings.h"
#include "drivers/shtrih/fr1protocol.h"
#include "drivers/shtrih/fr1tables.h"

#include <QSettings>

#include <memory>

using namespace Fr1Protocol;

namespace {

// The operator password lives in the service's settings; a register leaves
// the factory with this one.
const char PasswordSetting[] = "shtrihOperatorPassword";
const char FactoryPassword[] = "30";

// The text field of a printed line.
const int LineFieldBytes = 40;

// Opens the settings on each call and returns the stored operator password, or the factory one.
QString operatorPassword()
{
    const std::unique_ptr<QSettings> settings = openServiceSettings();
    return settings->value(QLatin1String(PasswordSetting), QLatin1String(FactoryPassword)).toString();
}

} // namespace

Fr1::Fr1(QObject *parent, PLog *log)
    : P_Abstract_FR(parent, log)
{
    _pwAccess = operatorPassword();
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
    loadErrorTable(Fr1ErrorRows, Fr1ErrorRowCount);
    // Builds a nested map of mode, then variant, then translated text. operator[] creates a mode's
    // inner map at its first row, and a repeated mode and variant pair keeps the last row.
    for (int i = 0; i < Fr1ModeRowCount; ++i)
        _modeTable[Fr1ModeRows[i].mode].insert(Fr1ModeRows[i].variant, tr(Fr1ModeRows[i].text));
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

// ------------------------------------------------------- the command exchange

bool Fr1::frameCommand(const Command &command, const QByteArray &params, QByteArray &frame)
{
    QByteArray block;
    block.append(STX);
    block.append('\0'); // LEN, set by makeFrame
    // Unlike Fr2, the password follows the command code here.
    block.append(char(command.code));
    if (command.password)
        appendPassword(_pwAccess, block);
    block.append(params);
    // Succeeds only when makeFrame returns 1.
    return makeFrame(block, frame) == 1;
}

// Every answer of this family carries its error code in the same place.
QVariant Fr1::checkReply(const Command &)
{
    return checkAnswer();
}

// ------------------------------------------------------- device commands

QVariant Fr1::getParamOfModel()
{
    logHeader(GetModel);
    return sendCommand(GetModel, QByteArray());
}

QVariant Fr1::readFontParameters(char font)
{
    logHeader(GetFontParameters);
    const QVariant r = sendCommand(GetFontParameters, QByteArray(1, font));
    if (!resultIsSuccess(r))
        return r;
    // Bytes 4 and 5 give the area in dots, low byte first, and byte 6 divides it. For example,
    // 0x40 and 0x02 give 576, and with byte 6 at 12 that makes 48 symbols. A short reply or a zero
    // in byte 6 leaves the count unchanged.
    if (_answerBuffer.size() >= 7 && _answerBuffer.at(6) != 0) {
        const int areaDots = static_cast<unsigned char>(_answerBuffer.at(4))
            + 256 * static_cast<unsigned char>(_answerBuffer.at(5));
        _readFontParameters_NumberOfsymbols = areaDots / static_cast<unsigned char>(_answerBuffer.at(6));
    }
    return 1;
}

QVariant Fr1::get_shortState()
{
    logHeader(GetShortState);
    const QVariant r = sendCommand(GetShortState, QByteArray());
    if (!resultIsSuccess(r))
        return r;
    // Positions past the end of the reply read as 0, so a short reply yields zeros instead of
    // failing.
    auto answerByte = [this](int position) {
        return position < _answerBuffer.size() ? static_cast<unsigned char>(_answerBuffer.at(position)) : 0;
    };
    // Only the lowest bit of byte 5 is kept.
    _shortState.flags1 = answerByte(5) & 0x01;
    _shortState.mode = answerByte(7);
    _shortState.submode = answerByte(8);
    return 1;
}

QVariant Fr1::printLine(QByteArray text)
{
    logHeader(PrintLine);
    // A longer line returns this text without sending anything. A shorter one is padded with
    // spaces to exactly 40 bytes, so a 12-byte line gets 28 spaces.
    if (text.size() > LineFieldBytes)
        return tr(" строка не может превышать 40 байт)");
    QByteArray params(1, char(0x03)); // receipt tape and control tape
    params.append(text.leftJustified(LineFieldBytes, ' '));
    return sendCommand(PrintLine, params);
}

QVariant Fr1::connectFR()
{
    writeToLog(tr("connectFR ...."));
    QVariant r = getParamOfModel();
    if (!resultIsSuccess(r))
        return r;
    // Reset here so that a font reply that sets nothing shows up as 0 and is logged; the
    // connection still succeeds.
    _readFontParameters_NumberOfsymbols = 0;
    r = readFontParameters(1);
    if (!resultIsSuccess(r))
        return r;
    if (_readFontParameters_NumberOfsymbols == 0)
        writeToLog(tr("не удалось определить количество символов в строке"));
    return 1;
}

QVariant Fr1::X_Report(QVariantMap)
{
    // Reports here are sent directly, with no mode switch first.
    logHeader(XReport);
    return sendCommand(XReport, QByteArray());
}

QVariant Fr1::Z_Report(QVariantMap)
{
    logHeader(ZReport);
    return sendCommand(ZReport, QByteArray());
}
