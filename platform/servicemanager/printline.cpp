/*
 * Prints one line per message in the locale's 8-bit encoding, and failures with their code and
 * ServiceManager's text for it.
 */
#include "printline.h"

#include "servicemanager/servicemanager.h"

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

void printFailure(const QString &failed, quint32 error)
{
    printLine(stderr,
              QStringLiteral("%1 (error %2: %3)").arg(failed).arg(error).arg(ServiceManager::errorText(error)));
}
