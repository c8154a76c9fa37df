#ifndef P_TCPSOCKET_H
#define P_TCPSOCKET_H

#include <QString>
#include <QTcpSocket>

class PLog;

// A TCP client socket that logs its creation and deletion.
class P_TcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    P_TcpSocket(QObject *parent, PLog *log);
    ~P_TcpSocket() override;

public slots:
    void slotReceived(QString s);

protected:
    void writeToLog(const QString &text);

    PLog *_log = nullptr;

private:
    QString _receivedText;
};

#endif // P_TCPSOCKET_H
