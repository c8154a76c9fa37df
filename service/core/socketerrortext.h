#ifndef SOCKETERRORTEXT_H
#define SOCKETERRORTEXT_H

#include <QAbstractSocket>
#include <QString>

// The log line for a socket error, as the server and the forwarding client
// write it; errorString is the socket's own description.
QString socketErrorText(QAbstractSocket::SocketError error, const QString &errorString);

#endif // SOCKETERRORTEXT_H
