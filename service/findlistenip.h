#ifndef FINDLISTENIP_H
#define FINDLISTENIP_H

#include <QHostAddress>
#include <QList>
#include <QString>

class PLog;

// The address the debug modes listen on: the first IPv4 address of the
// host other than 127.0.0.1, or "?????" when there is none.
QString findListenIp(PLog *log);

// The same choice made from a given address list, in its order.
QString findListenIp(const QList<QHostAddress> &addresses, PLog *log);

#endif // FINDLISTENIP_H
