#ifndef PLOG_H
#define PLOG_H

#include <QFile>
#include <QMutex>
#include <QString>
#include <QVariant>

// The log file of a program: UTF-8 lines with a local time stamp, CR LF on
// disk, every line flushed before the call returns.
class PLog : public QFile
{
    Q_OBJECT
public:
    explicit PLog(const QString &fileName, QObject *parent = nullptr,
                  const QString &folder = QString(), const QString &logType = QString());
    ~PLog() override;

    bool openLog();
    QVariant readContent(QByteArray &out);
    void writeHeader();

public slots:
    void setLogFileName(QString logfilename);
    void writeLog(QString logtext, bool addtimestamp);
    void writeLog(QString logtext);
    void writeLog_ba(QByteArray ba, bool addtimestamp);
    void writeLog_ba(QByteArray ba);
    void clearLog();

private:
    bool isHtml() const;
    QByteArray stamp() const;
    void writeLine(const QByteArray &line, const QString &failureText);

    QString _logType;
    QString _fileName;
    QMutex _mutex;
    mutable qint64 _stampSecond = -1;
    mutable QByteArray _stampText;
};

#endif // PLOG_H
