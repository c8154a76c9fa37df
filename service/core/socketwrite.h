#ifndef SOCKETWRITE_H
#define SOCKETWRITE_H

#include <QAbstractSocket>

// Waits until every byte written to the connected socket is handed to the
// system, at most ms in all; false when the time runs out or the connection
// fails. QAbstractSocket::waitForBytesWritten() is not enough: it returns
// once some bytes have gone, and it reads the socket first, so a peer that
// has ended its input loses the connection there before its reply is out.
// This never reads.
bool waitUntilWritten(QAbstractSocket *socket, int ms);

#endif // SOCKETWRITE_H
