/*
 * A socket that writes to the shared log when it is made and when it is deleted; slotReceived only
 * stores the text it is given.
 */
#include "service/core/p_tcpsocket.h"

#include "common/log/plog.h"

P_TcpSocket::P_TcpSocket(QObject *parent, PLog *log)
    : QTcpSocket(parent)
    , _log(log)
{
    writeToLog(tr(" создаем сокет "));
}

P_TcpSocket::~P_TcpSocket()
{
    writeToLog(tr("удаляем сокет ") + tr(" socketID=%1").arg(socketDescriptor()));
}

void P_TcpSocket::writeToLog(const QString &text)
{
    logLine(_log, text);
}

void P_TcpSocket::slotReceived(QString s)
{
    _receivedText = s;
}
