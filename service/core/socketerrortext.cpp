/*
 * Turns a socket error into the log line that the server and the forwarding client write. Three
 * errors get fixed texts, and any other error gets a text carrying the socket's own description.
 * The helper class gives tr() its translation context.
 */
#include "service/core/socketerrortext.h"

#include <QCoreApplication>

namespace {

// The translation context of the texts below.
class SocketErrorText
{
    Q_DECLARE_TR_FUNCTIONS(SocketErrorText)
};

} // namespace

QString socketErrorText(QAbstractSocket::SocketError error, const QString &errorString)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return SocketErrorText::tr("RemoteHostClosedError");
    case QAbstractSocket::HostNotFoundError:
        return SocketErrorText::tr("The host was not found. Please check the host name and port settings.");
    case QAbstractSocket::ConnectionRefusedError:
        return SocketErrorText::tr("The connection was refused by the peer. Make sure the fortune server is running, "
                                   "and check that the host name and port settings are correct.");
    default:
        return SocketErrorText::tr("The following error occurred: %1.").arg(errorString);
    }
}
