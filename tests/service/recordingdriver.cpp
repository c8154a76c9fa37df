/*
 * Implements a driver that records instead of printing. Each slot renders its call as one text
 * line, using mapText for maps, and hands it to answer, which appends the line to calls and
 * returns the result preset under the operation name, or int 1. sale also keeps its raw map in
 * saleMaps, and finishCheck keeps the last map in payments.
 */
#include "recordingdriver.h"

#include "conversions.h"

RecordingDriver::RecordingDriver(QObject *parent)
    : P_Abstract_FR(parent, nullptr)
{
}

QString mapText(const QVariantMap &map)
{
    QStringList parts;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QVariant &v = it.value();
        // Only int and double get a tag of their own, so a test can tell 1 from 1.0 by i: versus
        // d:; every other type is marked ?:.
        const QString kind = v.userType() == QMetaType::Int ? QStringLiteral("i:")
            : v.userType() == QMetaType::Double             ? QStringLiteral("d:")
                                                            : QStringLiteral("?:");
        parts << it.key() + QLatin1Char('=') + kind + number_to_text(v);
    }
    return parts.join(QLatin1Char(' '));
}

QVariant RecordingDriver::answer(const QString &operation, const QString &call)
{
    calls << call;
    // A preset result applies to every call of that operation.
    return results.value(operation, 1);
}

QVariant RecordingDriver::connectFR()
{
    return answer(QStringLiteral("connectFR"), QStringLiteral("connectFR"));
}

QVariant RecordingDriver::X_Report(QVariantMap vv)
{
    return answer(QStringLiteral("X_Report"), QStringLiteral("X_Report ") + mapText(vv));
}

QVariant RecordingDriver::Z_Report(QVariantMap vv)
{
    return answer(QStringLiteral("Z_Report"), QStringLiteral("Z_Report ") + mapText(vv));
}

QVariant RecordingDriver::startCheck(QVariantMap vv)
{
    return answer(QStringLiteral("startCheck"), QStringLiteral("startCheck ") + mapText(vv));
}

QVariant RecordingDriver::sale(QVariantMap vv)
{
    saleMaps << vv;
    return answer(QStringLiteral("sale"), QStringLiteral("sale ") + mapText(vv));
}

QVariant RecordingDriver::printString(QString text_, QString act)
{
    return answer(QStringLiteral("printString"), QStringLiteral("printString ") + text_ + QLatin1Char('|') + act);
}

QVariant RecordingDriver::finishCheck(QVariantMap vv)
{
    payments = vv;
    return answer(QStringLiteral("finishCheck"), QStringLiteral("finishCheck ") + mapText(vv));
}

QVariant RecordingDriver::rejectCheck(QVariantMap vv)
{
    return answer(QStringLiteral("rejectCheck"), QStringLiteral("rejectCheck ") + mapText(vv));
}
