#include "p_abstract_fr.h"

#include "commandresult.h"
#include "conversions.h"

#include <QLocale>
#include <QTextCodec>
#include <QtGlobal>
#include <limits>

namespace {

const char ConversionError[] = "84658436584 ошибка преобразования variant в  int";

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

} // namespace

P_Abstract_FR::P_Abstract_FR(QObject *parent, PLog *log)
    : P_Serial_port(parent, log)
{
}

// The whole units of a double's shortest decimal form, that is of the number
// as the command wrote it, so 2.675 kopecks-scaled is 267, not 267.49999.
bool P_Abstract_FR::decimalUnits(double value, int decimals, qint64 &units)
{
    if (!qIsFinite(value))
        return false;
    const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    const int point = digits.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    fraction = fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    const QString all = whole + fraction;
    if (all.size() > 18)
        return false;
    bool ok = false;
    units = all.toLongLong(&ok);
    if (!ok)
        return false;
    if (negative)
        units = -units;
    return true;
}

QVariant P_Abstract_FR::variant_to_int(const QVariant &value, int decimals, int &out)
{
    int scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    qint64 units = 0;
    bool known = true;
    if (value.userType() == QMetaType::Double)
        known = decimalUnits(value.toDouble(), qMax(decimals, 0), units);
    else if (value.userType() == QMetaType::Int)
        units = qint64(value.toInt()) * scale;
    else {
        writeToLog(QString::fromUtf8(ConversionError));
        return QString::fromUtf8(ConversionError);
    }
    // An amount that does not fit the register's 32-bit field is refused
    // rather than wrapped into another amount.
    if (!known || !fitsInt(units)) {
        const QString text = tr("ошибка преобразования: число %1 не помещается в int")
                                 .arg(numberToText(value));
        writeToLog(text);
        return text;
    }
    out = int(units);
    return 1;
}

QVariant P_Abstract_FR::quantity_to_int(const QVariant &value, int &out)
{
    return variant_to_int(value, 3, out);
}

QVariant P_Abstract_FR::money_to_int(const QVariant &value, int &out)
{
    return variant_to_int(value, 2, out);
}

QList<QByteArray> P_Abstract_FR::lineSlices(QByteArray bytes, int width, bool fill)
{
    QList<QByteArray> slices;
    if (width <= 0)
        return slices;
    if (fill)
        bytes = bytes.repeated(bytes.size() < 2 ? width : width / bytes.size());
    for (int at = 0; at < bytes.size(); at += width)
        slices.append(bytes.mid(at, width));
    return slices;
}

QVariant P_Abstract_FR::printSlices(const QString &text_, const QString &act, const char *codecName)
{
    writeToLog(tr(" ----------печать строки---------------"));
    writeToLog(text_);
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    const QByteArray bytes = codec ? codec->fromUnicode(text_) : text_.toLatin1();
    const QList<QByteArray> slices = lineSlices(bytes, lineWidth(), act == QLatin1String("fill"));
    for (const QByteArray &slice : slices) {
        const QVariant r = printSlice(slice);
        if (!resultIsSuccess(r))
            return r;
    }
    return 1;
}

int P_Abstract_FR::lineWidth()
{
    return _stringLength;
}

QVariant P_Abstract_FR::printSlice(const QByteArray &)
{
    return 0;
}

QVariant P_Abstract_FR::connectFR() { return 0; }
QVariant P_Abstract_FR::X_Report(QVariantMap) { return 0; }
QVariant P_Abstract_FR::Z_Report(QVariantMap) { return 0; }
QVariant P_Abstract_FR::startCheck(QVariantMap) { return 0; }
QVariant P_Abstract_FR::sale(QVariantMap) { return 0; }
QVariant P_Abstract_FR::printString(QString, QString) { return 0; }
QVariant P_Abstract_FR::finishCheck(QVariantMap) { return 0; }
QVariant P_Abstract_FR::rejectCheck(QVariantMap) { return 0; }
