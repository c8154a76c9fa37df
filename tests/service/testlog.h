#ifndef TESTLOG_H
#define TESTLOG_H

#include <QString>
#include <QTemporaryDir>

#include <memory>

class PLog;

// A log file in a folder of its own, and what it holds so far.
class TestLog
{
public:
    TestLog();
    ~TestLog();

    PLog *log() const { return _log.get(); }
    // The file as it is on disk, CR bytes dropped.
    QString text() const;
    QByteArray bytes() const;
    // The position of needle in the log after from, or -1.
    int find(const QString &needle, int from = 0) const { return text().indexOf(needle, from); }
    // The text of the newest line, without its time stamp.
    QString lastLine() const;
    // True when every line appears, in this order.
    bool hasInOrder(const QStringList &lines) const;

private:
    QTemporaryDir _dir;
    std::unique_ptr<PLog> _log;
};

#endif // TESTLOG_H
