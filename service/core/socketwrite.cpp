#include "service/core/socketwrite.h"

#include <QElapsedTimer>

#include <poll.h>

bool waitUntilWritten(QAbstractSocket *socket, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A failed write aborts the socket, and an aborted socket holds
        // nothing more to write.
        socket->flush();
        if (socket->state() != QAbstractSocket::ConnectedState)
            return false;
        if (socket->bytesToWrite() == 0)
            return true;
        const int rest = ms - static_cast<int>(timer.elapsed());
        if (rest <= 0)
            return false;
        pollfd room { static_cast<int>(socket->socketDescriptor()), POLLOUT, 0 };
        ::poll(&room, 1, rest);
    }
}
