#ifndef COMMANDRESULT_H
#define COMMANDRESULT_H

#include <QString>
#include <QVariant>

// A command result is a QVariant: int 1 success, int 0 plain failure, other
// ints a failed serial exchange, a QString an error text, a QVariantMap with
// "code" and "text" a device error, a QByteArray the log read back.

// The one success test of the system. QVariant's own equality converts
// between types (true, 1.0 and "1" all equal 1), so it must not be used.
bool resultIsSuccess(const QVariant &result);

// The reply line for a result.
QString result_to_text(const QVariant &result);

#endif // COMMANDRESULT_H
