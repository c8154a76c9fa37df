#include "runremote.h"

#include "remote.h"

#include <QDomDocument>

// Parses xml and runs one operation on a remote built on the stack from its root element.
QVariant runRemote(const QString &xml, bool escPos, PLog *log)
{
    QDomDocument document;
    document.setContent(xml);
    remote client(document.documentElement(), xml, nullptr, log);
    return escPos ? client.runEscPos() : client.runFr();
}
