/*
 * Builds the driver for ATOL-family registers and runs its identifying, mode and report commands.
 * The constructor loads the error and model tables and reads the three register passwords from the
 * service settings. Each command is a Command constant passed to sendCommand. This driver supplies
 * frameCommand to build the frame and checkReply to read the error code. The reply is left in
 * _answerBuffer, where GetParamOfModel and getStateCode pick out their bytes. EnterInMode always
 * exits the current mode first, and that exit is confirmed only by reading the state code.
 */
#include "drivers/atol/fr2.h"

#include "common/commandresult.h"
#include "common/conversions.h"
#include "common/settings/servicesettings.h"
#include "drivers/atol/fr2protocol.h"
#include "drivers/atol/fr2tables.h"

#include <QSettings>

#include <memory>

using namespace Fr2Protocol;

namespace {

// The register passwords are values of the service's settings key; a value
// that is absent falls back to the registers' factory setting.
const char AccessPasswordKey[] = "atolAccessPassword";
const char ReportPasswordKey[] = "atolReportPassword";
const char CashierPasswordKey[] = "atolCashierPassword";
const char FactoryAccessPassword[] = "00";
const char FactoryReportPassword[] = "30";
const char FactoryCashierPassword[] = "30";

// Returns the stored value as a string, or the factory value when the key is absent.
QString passwordSetting(const QSettings &settings, const char *key, const char *factoryValue)
{
    return settings.value(QLatin1String(key), QLatin1String(factoryValue)).toString();
}

} // namespace

Fr2::Fr2(QObject *parent, PLog *log)
    : P_Abstract_FR(parent, log)
{
    writeToLog(tr("создаем Fr2"));
    initErrorAndModelTables();
    // The settings object is opened once for all three passwords and released when the constructor
    // ends.
    const std::unique_ptr<QSettings> settings = openServiceSettings();
    _pwAccess = passwordSetting(*settings, AccessPasswordKey, FactoryAccessPassword);
    _pwReportMode = passwordSetting(*settings, ReportPasswordKey, FactoryReportPassword);
    _pwCashierMode = passwordSetting(*settings, CashierPasswordKey, FactoryCashierPassword);
    // signal1 starts connectFR; signal2 reaches slot2, which does nothing.
    connect(this, &Fr2::signal1, this, &Fr2::connectFR);
    connect(this, &Fr2::signal2, this, &Fr2::slot2);
}

Fr2::~Fr2()
{
    writeToLog(tr("удаляем Fr2"));
}

void Fr2::initErrorAndModelTables()
{
    loadErrorTable(Fr2ErrorRows, Fr2ErrorRowCount);
    for (int i = 0; i < Fr2ModelRowCount; ++i) {
        const Fr2ModelRow &row = Fr2ModelRows[i];
        // Maps model code to translated name and characters per line, which lineWidth uses when no
        // string length is set; a repeated code keeps the last row, since QMap::insert replaces.
        _modelTable.insert(row.code, qMakePair(tr(row.name), row.charactersPerLine));
    }
}

QObject *Fr2::obj()
{
    return this;
}

// Always returns true; the new password goes into the frame of every later command that carries
// one.
bool Fr2::setAccessPassWord(QString pwAccess)
{
    _pwAccess = pwAccess;
    return true;
}

void Fr2::ggg()
{
}

void Fr2::slot2(int)
{
}

bool Fr2::appendBcd(const QString &digits, int count, QByteArray &params)
{
    QByteArray bcd;
    // bcd is appended only on success, so params is left unchanged when the digits cannot be
    // packed into count bytes.
    if (!StringToBCDBytes(digits, bcd, count, 0x00, 1))
        return false;
    params.append(bcd);
    return true;
}

bool Fr2::frameCommand(const Command &command, const QByteArray &params, QByteArray &frame)
{
    // MaskBufferToSend appends to frame rather than replacing it, so frame is expected to arrive
    // empty.
    QByteArray block(1, char(STX));
    // The access password goes between STX and the command code, and only for commands flagged to
    // carry it.
    if (command.password && !appendAccessPassword(_pwAccess, block))
        return false;
    block.append(char(command.code));
    block.append(params);
    return MaskBufferToSend(block, frame) == 1;
}

QVariant Fr2::checkReply(const Command &command)
{
    // ErrorCodeFirst reads the code right after STX; any other check expects "U" at byte 1 and the
    // code at byte 2.
    return checkAnswer(command.check == Command::ErrorCodeFirst ? 1 : 0);
}

QVariant Fr2::GetParamOfModel()
{
    logHeader(GetModel);
    const QVariant r = sendCommand(GetModel, QByteArray());
    if (!resultIsSuccess(r))
        return r;
    // The model code is reply byte 4, or 0 for a reply shorter than 5 bytes; lineWidth then uses
    // the fallback width unless a table row has code 0.
    _modelCode = _answerBuffer.size() >= 5 ? static_cast<unsigned char>(_answerBuffer.at(4)) : 0;
    return 1;
}

QVariant Fr2::getStateCode()
{
    logHeader(GetStateCode);
    const QVariant r = sendCommand(GetStateCode, QByteArray());
    if (!resultIsSuccess(r))
        return r;
    // The state code is mode plus 16 times sub-mode, so 0x41 is mode 1, sub-mode 4.
    _stateCode = static_cast<unsigned char>(_answerBuffer.at(2));
    return 1;
}

QVariant Fr2::getState()
{
    logHeader(GetState);
    return sendCommand(GetState, QByteArray());
}

QVariant Fr2::ExitFromMode()
{
    logHeader(ExitMode);
    const QVariant r = sendCommand(ExitMode, QByteArray());
    if (!resultIsSuccess(r))
        return r;
    const QVariant state = getStateCode();
    if (!resultIsSuccess(state))
        return state;
    // Any state other than 0x00 means the register is still in a mode.
    if (_stateCode != 0x00)
        return tr("Do not exit from the mode");
    return 1;
}

QVariant Fr2::EnterInMode(char mode, QString password)
{
    const QVariant left = ExitFromMode();
    if (!resultIsSuccess(left))
        return left;
    logHeader(EnterMode);
    // The parameters are the mode byte, then the password packed into 4 BCD bytes; if packing
    // fails, 0 is returned and nothing is sent.
    QByteArray params(1, mode);
    if (!appendBcd(password, 4, params))
        return 0;
    return sendCommand(EnterMode, params);
}

QVariant Fr2::connectFR()
{
    writeToLog(tr("is connecting ...."));
    return GetParamOfModel();
}

QVariant Fr2::X_Report(QVariantMap)
{
    return printReport(XReportMode, XReport, QByteArray(1, char(0x01)));
}

QVariant Fr2::Z_Report(QVariantMap)
{
    return printReport(ZReportMode, ZReport, QByteArray());
}

// A report switches to its mode first; it stays there until the next
// command switches again.
QVariant Fr2::printReport(char mode, const Command &report, const QByteArray &params)
{
    // X and Z reports both enter their mode with the report password.
    const QVariant entered = EnterInMode(mode, _pwReportMode);
    if (!resultIsSuccess(entered))
        return entered;
    logHeader(report);
    return sendCommand(report, params);
}

QVariant Fr2::fiscal(QString rn, QString inn, QString pw)
{
    logHeader(Fiscalise);
    QByteArray params;
    // The registration number takes 5 bytes, the INN 6 and the password 4. Fiscalising enters no
    // mode first.
    if (!appendBcd(rn, 5, params) || !appendBcd(inn, 6, params) || !appendBcd(pw, 4, params))
        return 0;
    return sendCommand(Fiscalise, params);
}
