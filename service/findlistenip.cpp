/*
 * Picks the address to listen on from the host's address list or from a given one, and logs the
 * choice.
 */
#include "service/findlistenip.h"

#include "common/log/plog.h"

#include <QCoreApplication>
#include <QNetworkInterface>

QString findListenIp(PLog *log)
{
    return findListenIp(QNetworkInterface::allAddresses(), log);
}

QString findListenIp(const QList<QHostAddress> &addresses, PLog *log)
{
    for (const QHostAddress &address : addresses) {
        // IPv6 addresses are passed over, and among IPv4 addresses so is 127.0.0.1.
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address == QHostAddress(QHostAddress::LocalHost))
            continue;
        const QString ip = address.toString();
        logLine(log, QCoreApplication::translate("main",
            "определили прослушиваемый IP (ip4 не localhost) автоматически = %1").arg(ip));
        return ip;
    }
    // Nothing is logged when no address qualifies.
    return QStringLiteral("?????");
}
