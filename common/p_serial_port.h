#ifndef P_SERIAL_PORT_H
#define P_SERIAL_PORT_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class PLog;

// A COM port: open with line settings, write, read with a time-out, close.
// Every step and every byte on the line goes to the log.
class P_Serial_port : public QObject
{
    Q_OBJECT
public:
    P_Serial_port(QObject *parent, PLog *log);
    ~P_Serial_port() override;

    QVariant initialize(int port, QString speed);
    QVariant write_bytes(QByteArray bytes);
    void write_byte(char c);
    // 1 = count bytes read and appended to out, 2 = time-out, 0 = error.
    // The whole of out is dumped to the log after a read.
    int read_bytes(QByteArray &out, int count, int ms);
    // The same read without the dump, for a caller that logs the bytes its
    // own way.
    int readBytesUndumped(QByteArray &out, int count, int ms);
    void busySleep(int ms);
    void writeToLog(QString text);

    bool isPortOpen() const { return _portHandle >= 0; }

    // The port name as logs and replies show it: a control character as
    // \xHH, so that no name can break a line of either.
    static QString printablePortName(const QString &name);

public slots:
    QVariant openComPort(QString port_name, QString speed);
    int closePort();
    bool setLog(QString file_name);

protected:
    int _portHandle = -1;
    PLog *_log = nullptr;
    QByteArray _sendBuffer;   // the frame of the command being sent
    QByteArray _answerBuffer; // the last answer frame, exactly as received

private:
    // The line's settings and transfer records, which only the port reads.
    struct Line;

    void closeEvents();
    // Gives the line back the settings it had before the open, and closes it.
    void releaseLine();

    std::unique_ptr<Line> _line;
};

#endif // P_SERIAL_PORT_H
