/*
 * Builds ServiceError values and their text. Each system() keeps the errno with the step. cause()
 * adds the system's message only when there is both a step and a nonzero errno. toString gives
 * QtTest the code with the cause in parentheses.
 */
#include "platform/servicemanager/serviceerror.h"

#include <cerrno>

ServiceError ServiceError::system(quint32 code, const char *doing, const QString &path)
{
    // errno is copied first, before any other call can change it.
    const int errorNumber = errno;
    return system(code, doing, path, errorNumber);
}

ServiceError ServiceError::system(quint32 code, const char *doing, const QString &path, int errorNumber)
{
    QString step = QLatin1String(doing);
    if (!path.isEmpty())
        step += QLatin1Char(' ') + path;
    ServiceError error(code, step);
    error._errorNumber = errorNumber;
    return error;
}

QString ServiceError::cause() const
{
    if (_step.isEmpty() || !_errorNumber)
        return _step;
    return _step + QStringLiteral(": ") + qt_error_string(_errorNumber);
}

char *toString(const ServiceError &error)
{
    const QString cause = error.cause();
    const QString text = cause.isEmpty() ? QString::number(error.code())
                                         : QStringLiteral("%1 (%2)").arg(error.code()).arg(cause);
    return qstrdup(text.toLocal8Bit().constData());
}
