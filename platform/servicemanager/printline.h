#ifndef PRINTLINE_H
#define PRINTLINE_H

#include <QString>
#include <QtGlobal>

#include <cstdio>

// The lines the kit's programs print for their user, in the locale's
// encoding.
void printLine(FILE *stream, const QString &text);
// "<failed> (error <code>: <what the code means>)" on the standard error.
void printFailure(const QString &failed, quint32 error);

#endif // PRINTLINE_H
