#ifndef P_TCPSERVER_H
#define P_TCPSERVER_H

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class PLog;

// The service's command server: on every connection it greets with "READY",
// reads one framed XML command, runs it and sends one framed reply. Each
// request is served to its end inside the accept handler, so connections are
// served one at a time, in the order they were accepted.
class P_TcpServer : public QTcpServer
{
    Q_OBJECT
public:
    P_TcpServer(QObject *parent, QString ip, QString port, PLog *log);
    ~P_TcpServer() override;

    QString readFromClient(QTcpSocket *socket, QString &command, int ms);
    QString sendToClient(QTcpSocket *socket, QByteArray data, int ms);
    QString sendTextToClient(QTcpSocket *socket, QString text, int ms);
    QString closeSocket(QTcpSocket *socket);
    QString threadIdText() const;
    void writeToLog(QString text);

signals:
    void error(QTcpSocket::SocketError socketError);

public slots:
    void newConnection_();
    void slotReadClient();
    void _disconnected();
    void _error(QAbstractSocket::SocketError error);

protected:
    void incomingConnection(qintptr handle) override;

private:
    bool startListening(bool portIsNumber);
    static QString replyForLog(const QString &text, const QByteArray &data);

    PLog *_log = nullptr;
    int _connectionCount = 0;
    QHostAddress _address;
    int _port = 0;
    quint16 _nNextBlockSize = 0;
};

#endif // P_TCPSERVER_H
