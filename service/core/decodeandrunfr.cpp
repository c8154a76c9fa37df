#include "service/core/decodeandrunfr.h"

#include "common/commandresult.h"
#include "common/conversions.h"
#include "common/log/plog.h"
#include "common/p_abstract_fr.h"
#include "drivers/atol/fr2.h"
#include "drivers/shtrih/fr1.h"

#include <QtMath>

#include <algorithm>

namespace {

const char *const BaudRates[] = { "1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200" };

bool isKnownBaudRate(const QString &rate)
{
    for (const char *known : BaudRates) {
        if (rate == QLatin1String(known))
            return true;
    }
    return false;
}

// A number of the command, "." as the decimal point. A value that does not
// read as one is reported, not taken as 0: a price or a payment of 0 would
// be printed on a fiscal receipt.
bool readDecimal(const QString &value, double &number)
{
    bool ok = false;
    number = value.toDouble(&ok);
    return ok && qIsFinite(number);
}

QString notANumberText(const QString &attribute, const QString &value)
{
    return decodeAndRunFr::tr("ERROR %1=%2 не является десятичным числом (дробная часть отделяется точкой)")
        .arg(attribute, value);
}

// The number rounded to the nearest whole one (a half up) lies in [low, high].
bool roundsInto(double number, qint64 low, qint64 high)
{
    if (number < double(low) - 1.0 || number > double(high) + 1.0)
        return false;
    const qint64 rounded = qRound64(number);
    return rounded >= low && rounded <= high;
}

// A price or quantity is judged by what the register is sent: the number
// cut to hundredths or thousandths. Rounded, that amount lies in [low,
// high] as the number does; but a number that rounds to 0 may still go out
// negative (-0.4 as -40 kopecks), which no range of a sale line allows.
bool sentAmountInto(double number, int decimals, qint64 low, qint64 high)
{
    if (!roundsInto(number, low, high))
        return false;
    qint64 sent = 0;
    return P_Abstract_FR::decimalUnits(number, decimals, sent) && sent >= 0;
}

bool isAllDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; });
}

// The width a WideOfString that begins with a digit forces: the number it
// reads as, or 0 (not forced) when it does not read completely as one, as
// "5x". False for a width wider than any line, also for digits too many
// to read as an int.
bool forcedWidth(const QString &value, int &width)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (!ok) {
        if (isAllDigits(value))
            return false;
        width = 0;
        return true;
    }
    if (number > P_Abstract_FR::MaxStringLength)
        return false;
    width = number;
    return true;
}

} // namespace

decodeAndRunFr::decodeAndRunFr(const QDomElement &root, const QString &xml, QObject *parent, PLog *log)
    : QObject(parent)
    , _log(log)
    , _command(root)
    , _xml(xml)
{
    writeLog(tr("создаем decodeAndRunFr"));
}

decodeAndRunFr::~decodeAndRunFr()
{
    writeLog(tr("удаляем decodeAndRunFr"));
}

bool decodeAndRunFr::writeLog(QString s)
{
    logLine(_log, s);
    return _log != nullptr;
}

QVariant decodeAndRunFr::run()
{
    const QString type = _command.attribute(QStringLiteral("type"));
    if (type.isEmpty())
        return tr("не указан type в <command ..>");

    const QString baudRate = _command.attribute(QStringLiteral("BaudRate"));
    if (baudRate.isEmpty())
        return tr("ERROR parameter BaudRate ? ") + baudRate;
    if (!starts_with_digit(baudRate))
        return tr("ERROR parametr BaudRate ?? ") + baudRate;
    if (!isKnownBaudRate(baudRate))
        return tr("ERROR parameter BaudRate ??? ") + baudRate + tr(" != (2400|4800|9600|19200|38400|57600|115200)");

    const QString port = _command.attribute(QStringLiteral("Port"));
    if (port.isEmpty())
        return tr("не передан параметр com port ");

    P_Abstract_FR *driver = nullptr;
    const QVariant created = createDriver(_command.attribute(QStringLiteral("DRV")), &driver);
    if (!resultIsSuccess(created))
        return created;

    const QVariant opened = driver->openComPort(port, baudRate);
    if (!resultIsSuccess(opened)) {
        const QString text = tr("не удается открыть com порт ") + P_Serial_port::printablePortName(port)
            + QStringLiteral(" ") + opened.toString();
        writeLog(text);
        return text;
    }
    const QVariant result = runCommand(driver, type);
    driver->closePort();
    delete driver;
    return result_to_text(result);
}

QVariant decodeAndRunFr::createDriver(const QString &drv, P_Abstract_FR **driver)
{
    if (drv.isEmpty())
        return tr("ERROR parameter drv ?= %1").arg(drv);
    if (!starts_with_digit(drv))
        return tr("ERROR parameter drv ??");
    // The driver is the runner's child, and the log shows when it goes: run()
    // deletes a driver that ran its command as soon as the port is closed,
    // before the reply; one whose port did not open is left to the runner
    // and logs its deletion after the runner's last line.
    switch (drv.toInt(nullptr, 10)) {
    case 1:
        *driver = new Fr1(this, _log);
        return 1;
    case 2:
        *driver = new Fr2(this, _log);
        return 1;
    case 3:
        return tr("ошибка - номер драйвера ФР");
    default:
        return tr("ERROR parametr drv=") + drv + tr(" (0<drv<=2)");
    }
}

QVariant decodeAndRunFr::runCommand(P_Abstract_FR *driver, const QString &type)
{
    const QString command = type.toUpper();
    if (command == QLatin1String("CONNECTFR"))
        return driver->connectFR();
    if (command == QLatin1String("Z-REPORT"))
        return driver->Z_Report(QVariantMap());
    if (command == QLatin1String("X-REPORT"))
        return driver->X_Report(QVariantMap());
    if (command == QLatin1String("CHECK"))
        return runCheck(driver, _command);
    return tr("ERROR unknown command ") + command;
}

QString decodeAndRunFr::missingSection(const QString &name)
{
    const QString text = tr("нет раздела <%1>").arg(name);
    writeLog(text);
    return text;
}

QVariant decodeAndRunFr::runCheck(P_Abstract_FR *driver, const QDomElement &command)
{
    const QString width = command.attribute(QStringLiteral("WideOfString"));
    if (!width.isEmpty()) {
        if (!starts_with_digit(width))
            return tr("ERROR undefined ?? WideOfString");
        // A wider line than any register prints would only build text of
        // that size, up to gigabytes with a filled line.
        if (!forcedWidth(width, driver->_stringLength)) {
            return tr("ERROR parameter WideOfString=%1 (0<=WideOfString<=%2)")
                .arg(width, QString::number(P_Abstract_FR::MaxStringLength));
        }
    }

    const QDomElement parameters = command.firstChildElement(QStringLiteral("parameters"));
    if (parameters.isNull())
        return missingSection(QStringLiteral("parameters"));
    if (parameters.attribute(QStringLiteral("Typ")).isEmpty())
        return tr("ERROR undefined ? Typ");

    const QDomElement summs = command.firstChildElement(QStringLiteral("summs"));
    if (summs.isNull())
        return missingSection(QStringLiteral("summs"));
    QVariantMap payments;
    const QVariant paid = readPayments(summs, payments);
    if (!resultIsSuccess(paid))
        return paid;

    QVariant r = driver->connectFR();
    if (!resultIsSuccess(r))
        return r;
    r = driver->startCheck(QVariantMap());
    if (!resultIsSuccess(r))
        return r;

    const QDomElement sales = command.firstChildElement(QStringLiteral("sales"));
    if (sales.isNull())
        return missingSection(QStringLiteral("sales"));
    for (QDomElement line = sales.firstChildElement(); !line.isNull(); line = line.nextSiblingElement()) {
        if (line.tagName() == QLatin1String("Str")) {
            r = driver->printString(line.text(), line.attribute(QStringLiteral("act")));
        } else if (line.tagName() == QLatin1String("sale")) {
            QVariantMap saleMap;
            r = checkSale(line, saleMap);
            if (resultIsSuccess(r))
                r = driver->sale(saleMap);
        } else {
            continue;
        }
        if (!resultIsSuccess(r))
            return r;
    }

    r = driver->finishCheck(payments);
    if (resultIsSuccess(r))
        return 1;

    // The receipt cannot be closed: mark it on the paper and cancel it.
    const QString text = result_to_text(r);
    driver->printString(QStringLiteral("-"), QStringLiteral("fill"));
    driver->printString(tr("--- чек некорректный --"), QString());
    driver->printString(text, QString());
    driver->printString(tr("--- отменяем --"), QString());
    driver->rejectCheck(QVariantMap());
    driver->printString(QStringLiteral("-----------------------"), QString());
    writeLog(text);
    return text;
}

QVariant decodeAndRunFr::readPayments(const QDomElement &summs, QVariantMap &payments)
{
    for (int n = 1; n <= 4; ++n) {
        const QString attribute = QStringLiteral("Summ%1").arg(n);
        const QString value = summs.attribute(attribute);
        double amount = 0;
        if (!value.isEmpty() && !readDecimal(value, amount))
            return notANumberText(attribute, value);
        if (amount > 0)
            payments.insert(QStringLiteral("sum%1").arg(n), amount);
    }
    return 1;
}

QVariant decodeAndRunFr::checkSale(const QDomElement &sale, QVariantMap &saleMap)
{
    QVariant kol = 1;
    if (sale.hasAttribute(QStringLiteral("kol"))) {
        const QString value = sale.attribute(QStringLiteral("kol"));
        double quantity = 0;
        if (!readDecimal(value, quantity))
            return notANumberText(QStringLiteral("kol"), value);
        kol = quantity;
    }
    if (!sentAmountInto(kol.toDouble(), 3, 1, 999999))
        return tr("ERROR kol=") + numberToText(kol);

    if (!sale.hasAttribute(QStringLiteral("pr")))
        return tr("<sale pr=??\?> не задан параметр pr!");
    const QString priceText = sale.attribute(QStringLiteral("pr"));
    double price = 0;
    if (!readDecimal(priceText, price))
        return notANumberText(QStringLiteral("pr"), priceText);
    if (!sentAmountInto(price, 2, 0, 999999999))
        return tr("ERROR kol=") + numberToText(price);

    const QString section = sale.hasAttribute(QStringLiteral("section")) ? sale.attribute(QStringLiteral("section"))
                                                                           : QStringLiteral("1");
    if (section.isEmpty())
        return tr("<sale section=\"\"> пустое значение параметр section!");
    const int sect = section.toInt(nullptr, 10);
    if (sect < 1 || sect > 255)
        return tr("<sale section=??\?> параметр section (1..255) ? ");

    saleMap.insert(QStringLiteral("kol"), kol);
    saleMap.insert(QStringLiteral("pr"), price);
    saleMap.insert(QStringLiteral("sect"), sect);
    return 1;
}
