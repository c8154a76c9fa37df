#ifndef PLOG_H
#define PLOG_H

#include "platform/posix/uniquefd.h"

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
    // The full path of the log. The file is opened through a descriptor of
    // its own, which leaves QFile without the name.
    QString fileName() const override;
    // The file with LF line ends: all of it, or with a maxSize its newest
    // lines that fit in that many bytes, read from the end of the file.
    QVariant readContent(QByteArray &out, int maxSize = -1);
    void writeHeader();

    // The newest lines of a log text that fit in maxSize bytes: the whole
    // text when it fits, otherwise its tail from the start of a line.
    static QByteArray newestLines(const QByteArray &text, int maxSize);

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
    static UniqueFd openOwnFile(const QString &path, QString *reason);
    static QString refusal(int fd);

    QString _logType;
    QString _fileName;
    QString _path;
    QMutex _mutex;
    mutable qint64 _stampSecond = -1;
    mutable QByteArray _stampText;
};

// Writes text to log as a stamped line; without a log, nothing. The log
// wrappers of the classes that log come here.
void logLine(PLog *log, const QString &text);

#endif // PLOG_H
