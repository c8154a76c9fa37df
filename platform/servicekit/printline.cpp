/*
 * Writes each user-facing line with a trailing newline, converted with toLocal8Bit; a failure line
 * joins the caller's text, the error's code and its meaning, and any cause after a space.
 */
#include "platform/servicekit/printline.h"

#include "platform/servicemanager/servicemanager.h"

#include "platform/servicemanager/servicecodes.h"
void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

void printFailure(const QString &failed, const ServiceError &error)
{
    QString line =
        QStringLiteral("%1 (error %2: %3)").arg(failed).arg(error.code()).arg(serviceErrorText(error));
    const QString cause = error.cause();
    if (!cause.isEmpty())
        line += QLatin1Char(' ') + cause;
    printLine(stderr, line);
}
