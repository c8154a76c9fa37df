#ifndef PRINTLINE_H
#define PRINTLINE_H

#include "platform/servicemanager/serviceerror.h"

#include <QString>

#include <cstdio>

// The lines the kit's programs print for their user, in the locale's
// encoding.
void printLine(FILE *stream, const QString &text);
// "<failed> (error <code>: <what the code means>)" on the standard error,
// followed by the cause where the failure has one: "... (error 5: Access
// is denied.) making /x/run: Not a directory".
void printFailure(const QString &failed, const ServiceError &error);

#endif // PRINTLINE_H
