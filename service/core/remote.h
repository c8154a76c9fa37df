#ifndef REMOTE_H
#define REMOTE_H

#include <QDomElement>
#include <QString>
#include <QVariant>

#include "service/core/p_tcpsocket.h"

class PLog;

// The client side of one forwarded command: toward another command server of
// this kind (runFr), or toward a network receipt printer (runEscPos).
class remote : public P_TcpSocket
{
    Q_OBJECT
public:
    remote(const QDomElement &root, const QString &xml, QObject *parent, PLog *log);
    ~remote() override;

    QVariant runFr();
    QVariant runEscPos();
    QString sendToServerFromFile(const QString &text);
    QString receiveFromServer();
    QString disconnectFromServer();

    // The bounds of the waits, in ms; the failure texts name them.
    int waitForConnected = 10000;
    int waitForReadyRead = 30000;
    int waitForBytesWritten = 30000;
    int waitForDisconnected = 10000;

public slots:
    void slotConnected();
    void _disconnected();
    void _error(QAbstractSocket::SocketError e);

private:
    QVariant readTarget(QString *type);
    bool connectToTarget();
    quint16 targetPort() const;
    bool dataArrived();
    QVariant sendBytes();
    QString failure(const QString &text);
    QString failAndDisconnect(const QString &text);
    QString notConnectedText(const QString &peer);
    QString noGreetingText();

    QDomElement _command;
    quint16 _replyLength = 0;
    QString _xml;
    QVariant _ip;
    QVariant _tcpPort;
};

#endif // REMOTE_H
