// The receipt half of Fr2: opening, sale lines, text lines, payment and
// closing, and cancelling a receipt.

#include "drivers/atol/fr2.h"

#include "common/commandresult.h"
#include "common/conversions.h"
#include "drivers/atol/fr2protocol.h"

#include <QList>
#include <QPair>

#include <limits>

using namespace Fr2Protocol;

namespace {

// The width used when neither the command nor the model table tells one.
const int FallbackLineWidth = 20;
const int MinQuantity = 1;      // 0.001 units
const int MaxQuantity = 999999; // 999.999 units
const int AmountBytes = 5;
// The register's refusal while a sale receipt is still open.
const int SaleReceiptOpen = 137;

QByteArray noAmount()
{
    return QByteArray(AmountBytes, '\0');
}

// A non-negative amount or quantity in the register's five packed-BCD bytes.
bool amountToBcd(int value, QByteArray &bcd)
{
    return StringToBCDBytes(QString::number(value), bcd, AmountBytes, 0x00, 1);
}

QByteArray paymentParams(int type, const QByteArray &amount)
{
    QByteArray params;
    params.append(char(0x00));
    params.append(char(type));
    params.append(amount);
    return params;
}

} // namespace

QVariant Fr2::startCheck(QVariantMap)
{
    const QVariant r = EnterInMode(ReceiptMode, _pwCashierMode);
    if (resultIsSuccess(r))
        return 1;
    if (r.userType() != QMetaType::QVariantMap)
        return r;
    // The same words the client would see for this error.
    writeToLog(result_to_text(r));
    const QVariantMap error = r.toMap();
    if (!error.contains(QStringLiteral("code")) || !error.contains(QStringLiteral("text")))
        return r;
    if (error.value(QStringLiteral("code")).toInt() != SaleReceiptOpen)
        return r;
    // An earlier command left a receipt open: cancel it and go on.
    writeToLog(tr("попытаемся отменить зависший чек"));
    return rejectCheck(QVariantMap());
}

QVariant Fr2::sale(QVariantMap vv)
{
    logHeader(Sale);

    const QVariant kol = vv.contains(QStringLiteral("kol")) ? vv.value(QStringLiteral("kol")) : QVariant(1);
    int quantity = 0;
    QVariant r = quantity_to_int(kol, quantity);
    if (!resultIsSuccess(r))
        return r;
    if (quantity < MinQuantity || quantity > MaxQuantity)
        return tr("количество неверно указано = ") + numberToText(kol);

    if (!vv.contains(QStringLiteral("pr"))) {
        writeToLog(tr("sale(...) параметp цена = pr указан"));
        return 0;
    }
    int price = 0;
    r = money_to_int(vv.value(QStringLiteral("pr")), price);
    if (!resultIsSuccess(r))
        return r;

    const int section = vv.contains(QStringLiteral("sect")) ? vv.value(QStringLiteral("sect")).toInt() : 1;
    if (section < 1 || section > 255) {
        writeToLog(tr("sale(...) параметр секция (отдел) = sect не указан"));
        return 0;
    }

    QByteArray priceBcd;
    QByteArray quantityBcd;
    if (!amountToBcd(price, priceBcd) || !amountToBcd(quantity, quantityBcd))
        return 0;
    QByteArray params;
    params.append(char(0x00));
    params.append(priceBcd);
    params.append(quantityBcd);
    params.append(char(section));
    return sendCommand(Sale, params);
}

int Fr2::lineWidth()
{
    if (_stringLength != 0)
        return _stringLength;
    if (_modelTable.contains(_modelCode))
        return _modelTable.value(_modelCode).second;
    return FallbackLineWidth;
}

QVariant Fr2::printString(QString text_, QString act)
{
    return printSlices(text_, act, "IBM 866");
}

QVariant Fr2::printSlice(const QByteArray &slice)
{
    return print_String(slice);
}

QVariant Fr2::print_String(QByteArray line)
{
    logHeader(PrintLine);
    return sendCommand(PrintLine, line);
}

QVariant Fr2::checkPayments(QVariantMap vv, QByteArray &amount, int &type, int &total)
{
    QList<QPair<int, int>> payments;
    qint64 sum = 0;
    for (int n = 1; n <= 4; ++n) {
        const QString key = QStringLiteral("sum") + QString::number(n);
        if (!vv.contains(key) || vv.value(key).toDouble() <= 0)
            continue;
        int kopecks = 0;
        const QVariant r = money_to_int(vv.value(key), kopecks);
        if (!resultIsSuccess(r))
            return r;
        payments.append(qMakePair(n, kopecks));
        sum += kopecks;
    }
    // Up to four amounts that each fit an int: the sum is kept wide so that
    // large amounts cannot wrap round to "no payment".
    total = int(qBound<qint64>(std::numeric_limits<int>::min(), total + sum, std::numeric_limits<int>::max()));

    if (sum == 0) {
        type = 1;
        amount.append(noAmount());
        return 1;
    }
    if (payments.size() == 1) {
        QByteArray bcd;
        if (!amountToBcd(payments.first().second, bcd)) {
            writeToLog(QStringLiteral("CheckPaymentSumm(...) the Sum is incorrect"));
            return 0;
        }
        type = payments.first().first;
        amount.append(bcd);
        return 1;
    }
    for (const QPair<int, int> &payment : payments) {
        const QVariant r = CheckCalculation(payment.second, static_cast<unsigned char>(payment.first));
        if (!resultIsSuccess(r))
            return r;
    }
    return 1;
}

QVariant Fr2::CheckCalculation(int amount, unsigned char type)
{
    logHeader(Calculation);
    QByteArray bcd;
    if (!amountToBcd(amount, bcd)) {
        writeToLog(QStringLiteral("checkPayments(...) the Sum is incorrect"));
        return 0;
    }
    return sendCommand(Calculation, paymentParams(type, bcd));
}

QVariant Fr2::finishCheck(QVariantMap vv)
{
    logHeader(CloseReceipt);
    QByteArray amount;
    int type = 0;
    int total = 0;
    QVariant r = checkPayments(vv, amount, type, total);
    if (!resultIsSuccess(r))
        return r;

    r = getStateCode();
    if (!resultIsSuccess(r))
        return QStringLiteral("finishCheck + getStateCode ") + r.toString();
    writeToLog(QStringLiteral("--------------  getStateCode  ----------------"));

    if (_stateCode == ReceiptNoCalculation) {
        writeToLog(tr("------ код состояния 1.0 в данном чеке не использовалась команда Расчет по чеку --------"));
        // Several payments went out as calculations, yet the register reports
        // none: there is no single payment to close with, and closing with an
        // empty one would be a malformed command. The runner cancels.
        if (type == 0) {
            const QString text = tr("finishCheck: ККМ не учла оплату несколькими видами "
                                    "(код состояния 1.0), чек не закрыт");
            writeToLog(text);
            return text;
        }
    } else if (_stateCode == ReceiptAfterCalculation) {
        writeToLog(tr("------ в данном чеке использовалась команда Расчет по чеку --------"));
        type = 1;
        amount = noAmount();
    } else {
        writeToLog(QStringLiteral("CheckCalculation(...) 9476874589654"));
        return 0;
    }

    writeToLog(QStringLiteral("------------------  FinishCheck at last ---------------------"));
    writeToLog(QStringLiteral("typ=%1 Summ=").arg(type));
    return sendCommand(CloseReceipt, paymentParams(type, amount));
}

QVariant Fr2::rejectCheck(QVariantMap)
{
    logHeader(CancelReceipt);
    return sendCommand(CancelReceipt, QByteArray());
}
