#include "common/p_abstract_fr.h"

#include "common/commandresult.h"
#include "common/conversions.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextCodec>
#include <QtGlobal>
#include <limits>

namespace {

const char ConversionError[] = "84658436584 ошибка преобразования variant в  int";

// The shared code's own texts. driverTr translates each in the context of
// the driver that runs the code, so each is marked once for every driver's
// context, where a translator finds it with that driver's other texts. All
// marks of a text name the same text; the code takes the first.
const char *const UnknownCodeText[] = {
    QT_TRANSLATE_NOOP("Fr1", " error unknown code = %1"),
    QT_TRANSLATE_NOOP("Fr2", " error unknown code = %1"),
};
const char *const ErrorCodeLine[] = {
    QT_TRANSLATE_NOOP("Fr1", "ответ принтера = ошибка № "),
    QT_TRANSLATE_NOOP("Fr2", "ответ принтера = ошибка № "),
};
const char *const PrintBanner[] = {
    QT_TRANSLATE_NOOP("Fr1", " ----------печать строки---------------"),
    QT_TRANSLATE_NOOP("Fr2", " ----------печать строки---------------"),
};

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

QString P_Abstract_FR::driverTr(const char *text) const
{
    return QCoreApplication::translate(metaObject()->className(), text);
}

// ------------------------------------------------------- the command exchange

void P_Abstract_FR::logHeader(const Command &command)
{
    writeToLog(driverTr(command.header));
}

// After the command's header line: frame, handshake, the frame in the log
// and on the line, the reply, and its check. Each step that fails ends the
// command with its result; one that fails before the handshake has sent
// nothing.
QVariant P_Abstract_FR::sendCommand(const Command &command, const QByteArray &params)
{
    _sendBuffer.clear();
    if (!frameCommand(command, params, _sendBuffer))
        return 0;
    QVariant r = waitReady();
    if (!resultIsSuccess(r))
        return r;
    writeToLog(QStringLiteral(" -> ") + frameDump());
    r = write_bytes(_sendBuffer);
    if (!resultIsSuccess(r))
        return r;
    const int c = WaitEndOfCommand(command.timeout);
    if (c != 1)
        return replyFailure(command, c);
    if (command.check == Command::NoCheck)
        return 1;
    return checkReply(command);
}

QVariant P_Abstract_FR::replyFailure(const Command &command, int code)
{
    switch (command.failure) {
    case Command::ReturnCode:
        break;
    case Command::LogAndReturnCode:
        writeToLog(driverTr(command.failureText));
        break;
    case Command::LogFrameAndReturnCode:
        writeToLog(driverTr(command.failureText).arg(frameDump()));
        break;
    case Command::LogAndReturnZero:
        writeToLog(driverTr(command.failureText));
        return 0;
    case Command::ReturnText:
        return driverTr(command.failureText);
    }
    return code;
}

QString P_Abstract_FR::frameDump() const
{
    return raw_to_hex(_sendBuffer.constData(), 0, _sendBuffer.size(), QStringLiteral(" "), 10);
}

bool P_Abstract_FR::frameCommand(const Command &, const QByteArray &, QByteArray &)
{
    return false;
}

QVariant P_Abstract_FR::waitReady()
{
    return 0;
}

int P_Abstract_FR::WaitEndOfCommand(int)
{
    return 0;
}

QVariant P_Abstract_FR::checkReply(const Command &)
{
    return 0;
}

QVariant P_Abstract_FR::errorCodeResult(int code)
{
    QVariant result = 1;
    // value(), not the index operator: looking a code up must not add an
    // empty text for it, or the same unknown code would later be reported
    // without any text.
    const QString known = _errorTable.value(code);
    if (code != 0) {
        QVariantMap error;
        error.insert(QStringLiteral("code"), code);
        error.insert(QStringLiteral("text"),
                     _errorTable.contains(code) ? known : driverTr(UnknownCodeText[0]).arg(code));
        result = error;
    }
    writeToLog(driverTr(ErrorCodeLine[0]) + QString::number(code) + QStringLiteral(" = ") + known);
    return result;
}

void P_Abstract_FR::loadErrorTable(const ErrorRow *rows, int count)
{
    for (int i = 0; i < count; ++i)
        _errorTable.insert(rows[i].code, driverTr(rows[i].text));
}

// ------------------------------------------------------- printed text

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
    writeToLog(driverTr(PrintBanner[0]));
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
