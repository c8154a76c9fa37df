/*
 * Tests a command result for success and turns it into the text of the reply line, going by the
 * QVariant's exact type rather than by conversion.
 */
#include "common/commandresult.h"

#include <QVariantMap>

bool resultIsSuccess(const QVariant &result)
{
    // Only an int 1 succeeds: a double 1.0, a bool true or the text "1" all fail.
    return result.userType() == QMetaType::Int && result.toInt() == 1;
}

QString result_to_text(const QVariant &result)
{
    switch (result.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = result.toMap();
        if (!map.contains(QStringLiteral("code")) || !map.contains(QStringLiteral("text")))
            return QStringLiteral("код ошибки = QVariantMap не корректен");
        return QStringLiteral("код ошибки = ") + map.value(QStringLiteral("code")).toString()
            + QStringLiteral("  = ") + map.value(QStringLiteral("text")).toString();
    }
    case QMetaType::QString:
        return result.toString();
    case QMetaType::Int:
        if (result.toInt() == 0)
            return QStringLiteral("ошибка без доп.информации");
        if (result.toInt() == 1)
            return QStringLiteral("OK");
        // Ints other than 0 and 1 give an empty text, as do types not handled here.
        return QString();
    default:
        return QString();
    }
}
