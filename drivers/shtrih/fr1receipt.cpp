// The receipt half of Fr1: the state check before a receipt, sale lines,
// printed text, closing and cancelling a receipt, and the number fields of
// these commands.

#include "drivers/shtrih/fr1.h"

#include "common/commandresult.h"
#include "common/conversions.h"
#include "drivers/shtrih/fr1protocol.h"


using namespace Fr1Protocol;

namespace {

// The width used when neither the command nor the register tells one.
const int FallbackLineWidth = 20;

} // namespace

// Converts value to an integer in units of 10^-decimals with variant_to_int and writes it into out
// as n little-endian bytes; out is cleared first, so on a failed conversion it stays empty and the
// failure result is returned unchanged.
QVariant Fr1::appendNumberParam(const QVariant &value, int decimals, QByteArray &out, int n)
{
    out.clear();
    int v = 0;
    const QVariant r = variant_to_int(value, decimals, v);
    if (!resultIsSuccess(r))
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

// Reads the short state first and decides by its mode: 0, 2 and 4 let the receipt start at once, 8
// is cancelled and re-read, and any other mode comes back as a text naming the mode, the sub-mode
// and their meaning.
QVariant Fr1::startCheck(QVariantMap)
{
    QVariant r = get_shortState();
    if (!resultIsSuccess(r))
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
        // The state is read again after cancelling, so _shortState shows the register after the
        // cancel; its new mode is not checked.
        r = rejectCheck(QVariantMap());
        if (!resultIsSuccess(r))
            return r;
        r = get_shortState();
        if (!resultIsSuccess(r))
            return r;
        return 1;
    }
    // Used when _modeTable lacks either the mode or that mode's sub-mode.
    QString modeText = QStringLiteral("unknown mode + submode");
    if (_modeTable.contains(mode) && _modeTable.value(mode).contains(_shortState.submode))
        modeText = _modeTable.value(mode).value(_shortState.submode);
    return tr("_shortState.mode=%1 _shortState.submode=%2").arg(mode).arg(_shortState.submode)
        + QStringLiteral(" ") + modeText;
}

// Builds the 55 parameter bytes: a 5-byte quantity (one unit when absent), a 5-byte price (0 when
// absent), a section byte (1 when absent), four zero tax-group bytes and 40 zero text bytes.
QVariant Fr1::sale(QVariantMap vv)
{
    logHeader(Sale);
    QByteArray params;
    QByteArray field;
    QVariant r = appendQuantityParam(vv, QStringLiteral("kol"), field, 5);
    if (!resultIsSuccess(r))
        return r;
    params.append(field);
    r = appendMoneyParam(vv, QStringLiteral("pr"), field, 5);
    if (!resultIsSuccess(r))
        return r;
    params.append(field);
    // A sect value that is not a number reads as 0 through toInt and is refused below.
    const int section = vv.contains(QStringLiteral("sect")) ? vv.value(QStringLiteral("sect")).toInt() : 1;
    // Returns 0 without sending anything, since the section must fit in one byte from 1 to 255.
    if (section < 1 || section > 255)
        return 0;
    params.append(char(section));
    params.append(QByteArray(4, '\0'));  // tax groups
    params.append(QByteArray(40, '\0')); // text of the line
    return sendCommand(Sale, params);
}

// Takes the first width that is set: the forced _stringLength, then the symbol count from the font
// parameters, then 20.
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
    return FallbackLineWidth;
}

QVariant Fr1::printString(QString text_, QString act)
{
    writeToLog(tr("------------------  printString ---------------------"));
    // The text goes to the shared printSlices in Windows-1251; each slice printSlice receives is
    // sent as one print-line command.
    return printSlices(text_, act, "Windows-1251");
}

QVariant Fr1::printSlice(const QByteArray &slice)
{
    return printLine(slice);
}

// Builds 66 parameter bytes: the four 5-byte payment sums sum1 to sum4 (each 0 when absent), six
// zero discount and tax bytes, then 40 zero text bytes.
QVariant Fr1::finishCheck(QVariantMap vv)
{
    logHeader(CloseReceipt);
    QByteArray params;
    const char *const keys[] = { "sum1", "sum2", "sum3", "sum4" };
    for (const char *key : keys) {
        QByteArray field;
        const QVariant r = appendMoneyParam(vv, QLatin1String(key), field, 5);
        if (!resultIsSuccess(r))
            return r;
        params.append(field);
    }
    params.append(QByteArray(6, '\0'));  // discount and tax groups
    params.append(QByteArray(40, '\0')); // text
    return sendCommand(CloseReceipt, params);
}

QVariant Fr1::rejectCheck(QVariantMap)
{
    logHeader(CancelReceipt);
    // The map is ignored: the cancel carries no parameters beyond the code and the operator
    // password that CancelReceipt declares.
    return sendCommand(CancelReceipt, QByteArray());
}
