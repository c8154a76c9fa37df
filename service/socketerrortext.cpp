/*
 * Turns a socket error into a log line. Remote close, host not found and refused connection get
 * fixed texts, and any other error gets a text carrying the socket's own description, all
 * translated in the QObject context.
 */
#include "socketerrortext.h"

#include <QObject>

QString socket_error_text(QAbstractSocket::SocketError error, const QString &errorString)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return QObject::tr("RemoteHostClosedError");
    case QAbstractSocket::HostNotFoundError:
        return QObject::tr("The host was not found. Please check the host name and port settings.");
    case QAbstractSocket::ConnectionRefusedError:
        return QObject::tr("The connection was refused by the peer. Make sure the fortune server is running, "
                           "and check that the host name and port settings are correct.");
    default:
        return QObject::tr("The following error occurred: %1.").arg(errorString);
    }
}
