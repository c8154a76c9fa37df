/*
 * Reads the private manager's root folder from TELLVANE_SERVICE_ROOT, empty when unset, and names
 * the variable.
 */
#include "serviceroot.h"

namespace {
const char Variable[] = "TELLVANE_SERVICE_ROOT";
}

namespace ServiceRoot {

QString variableName()
{
    return QString::fromLatin1(Variable);
}

QString folder()
{
    return QString::fromLocal8Bit(qgetenv(Variable));
}

} // namespace ServiceRoot
