#include "fr2.h"

#include "commandresult.h"
#include "conversions.h"
#include "fr2protocol.h"
#include "fr2tables.h"
#include "servicesettings.h"

#include <QScopedPointer>

namespace {

// The register passwords are values of the service's settings key; a value
// that is absent falls back to the registers' factory setting.
const char AccessPasswordKey[] = "atolAccessPassword";
const char ReportPasswordKey[] = "atolReportPassword";
const char CashierPasswordKey[] = "atolCashierPassword";
const char FactoryAccessPassword[] = "00";
const char FactoryReportPassword[] = "30";
const char FactoryCashierPassword[] = "30";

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
    const QScopedPointer<QSettings> settings(openServiceSettings());
    _pwAccess = passwordSetting(*settings, AccessPasswordKey, FactoryAccessPassword);
    _pwReportMode = passwordSetting(*settings, ReportPasswordKey, FactoryReportPassword);
    _pwCashierMode = passwordSetting(*settings, CashierPasswordKey, FactoryCashierPassword);
    connect(this, &Fr2::signal1, this, &Fr2::connectFR);
    connect(this, &Fr2::signal2, this, &Fr2::slot2);
}

Fr2::~Fr2()
{
    writeToLog(tr("удаляем Fr2"));
}

void Fr2::initErrorAndModelTables()
{
    for (int i = 0; i < Fr2ErrorRowCount; ++i)
        _errorTable.insert(Fr2ErrorRows[i].code, tr(Fr2ErrorRows[i].text));
    for (int i = 0; i < Fr2ModelRowCount; ++i) {
        const Fr2ModelRow &row = Fr2ModelRows[i];
        _modelTable.insert(row.code, qMakePair(tr(row.name), row.charactersPerLine));
    }
}

QObject *Fr2::obj()
{
    return this;
}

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

QString Fr2::frameDump() const
{
    return raw_to_hex(_sendBuffer.constData(), 0, _sendBuffer.size(), QStringLiteral(" "), 10);
}

bool Fr2::appendBcd(const QString &digits, int count, QByteArray &params)
{
    QByteArray bcd;
    if (!StringToBCDBytes(digits, bcd, count, 0x00, 1))
        return false;
    params.append(bcd);
    return true;
}

QVariant Fr2::sendCommand(unsigned char code, const QByteArray &params, int timeout, int replyCheck,
                          bool *replyFailed)
{
    if (replyFailed)
        *replyFailed = false;
    QByteArray block(1, char(Fr2Protocol::STX));
    if (!appendAccessPassword(_pwAccess, block))
        return 0;
    block.append(char(code));
    block.append(params);

    _sendBuffer.clear();
    MaskBufferToSend(block, _sendBuffer);

    const QVariant ready = waitReady();
    if (!result_is_success(ready))
        return ready;
    writeToLog(QStringLiteral(" -> ") + frameDump());
    const QVariant written = write_bytes(_sendBuffer);
    if (!result_is_success(written))
        return written;

    const int c = WaitEndOfCommand(timeout);
    if (c != 1) {
        if (replyFailed)
            *replyFailed = true;
        return c;
    }
    if (replyCheck < 0)
        return 1;
    return checkAnswer(replyCheck);
}

QVariant Fr2::GetParamOfModel()
{
    writeToLog(QStringLiteral("------------------  GetParamOfModel ---------------------"));
    const QVariant r = sendCommand(Fr2Protocol::GetModel, QByteArray(), Fr2Protocol::ShortWait, 1);
    if (!result_is_success(r))
        return r;
    _modelCode = _answerBuffer.size() >= 5 ? static_cast<unsigned char>(_answerBuffer.at(4)) : 0;
    return 1;
}

QVariant Fr2::getStateCode()
{
    writeToLog(QStringLiteral("------------------  getStateCode ---------------------"));
    const QVariant r = sendCommand(Fr2Protocol::GetStateCode, QByteArray(), Fr2Protocol::ShortWait, -1);
    if (!result_is_success(r))
        return r;
    _stateCode = static_cast<unsigned char>(_answerBuffer.at(2));
    return 1;
}

QVariant Fr2::getState()
{
    writeToLog(QStringLiteral("------------------ getState ---------------------"));
    return sendCommand(Fr2Protocol::GetState, QByteArray(), Fr2Protocol::ShortWait, 0);
}

QVariant Fr2::ExitFromMode()
{
    writeToLog(QStringLiteral("------------------  ExitFromMode ---------------------"));
    const QVariant r = sendCommand(Fr2Protocol::ExitMode, QByteArray(), Fr2Protocol::ModeWait, 0);
    if (!result_is_success(r))
        return r;
    const QVariant state = getStateCode();
    if (!result_is_success(state))
        return state;
    if (_stateCode != 0x00)
        return tr("Do not exit from the mode");
    return 1;
}

QVariant Fr2::EnterInMode(char mode, QString password)
{
    const QVariant left = ExitFromMode();
    if (!result_is_success(left))
        return left;
    writeToLog(QStringLiteral("------------------  EnterInMode ---------------------"));
    QByteArray params(1, mode);
    if (!appendBcd(password, 4, params))
        return 0;
    bool replyFailed = false;
    const QVariant r = sendCommand(Fr2Protocol::EnterMode, params, Fr2Protocol::ModeWait, 0, &replyFailed);
    if (replyFailed)
        writeToLog(tr(" -> команда write(") + frameDump() + tr(") не прошла"));
    return r;
}

QVariant Fr2::connectFR()
{
    writeToLog(tr("is connecting ...."));
    return GetParamOfModel();
}

QVariant Fr2::X_Report(QVariantMap)
{
    return printReport(Fr2Protocol::XReportMode, QStringLiteral("------------------  X_Report ---------------------"),
                       Fr2Protocol::XReport, QByteArray(1, char(0x01)));
}

QVariant Fr2::Z_Report(QVariantMap)
{
    return printReport(Fr2Protocol::ZReportMode, QStringLiteral("------------------  fr2_Z_report ---------------------"),
                       Fr2Protocol::ZReport, QByteArray());
}

// A report switches to its mode first; it stays there until the next
// command switches again.
QVariant Fr2::printReport(char mode, const QString &header, unsigned char code, const QByteArray &params)
{
    const QVariant entered = EnterInMode(mode, _pwReportMode);
    if (!result_is_success(entered))
        return entered;
    writeToLog(header);
    bool replyFailed = false;
    const QVariant r = sendCommand(code, params, Fr2Protocol::ModeWait, 0, &replyFailed);
    if (replyFailed)
        writeToLog(QStringLiteral(" WaitEndOfCommand !=1   78767565 "));
    return r;
}

QVariant Fr2::fiscal(QString rn, QString inn, QString pw)
{
    writeToLog(QStringLiteral("------------------  fiscalisation ---------------------"));
    QByteArray params;
    if (!appendBcd(rn, 5, params) || !appendBcd(inn, 6, params) || !appendBcd(pw, 4, params))
        return 0;
    return sendCommand(Fr2Protocol::Fiscalise, params, Fr2Protocol::ShortWait, 1);
}
