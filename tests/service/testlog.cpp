/*
 * Gives a test a PLog writing test-log.txt in its own temporary folder, and rereads that file on
 * every query.
 */
#include "testlog.h"

#include "plog.h"

#include <QFile>
#include <QStringList>

// _dir is declared before _log, so the folder exists when PLog is made.
TestLog::TestLog()
    : _log(new PLog(QStringLiteral("test-log.txt"), nullptr, _dir.path() + QStringLiteral("/")))
{
}

TestLog::~TestLog() = default;

QByteArray TestLog::bytes() const
{
    QFile file(_dir.path() + QStringLiteral("/test-log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().replace('\r', QByteArray());
}

QString TestLog::text() const
{
    return QString::fromUtf8(bytes());
}

bool TestLog::hasInOrder(const QStringList &lines) const
{
    const QString all = text();
    int from = 0;
    for (const QString &line : lines) {
        const int at = all.indexOf(line, from);
        if (at < 0)
            return false;
        // Searching resumes after each match, so the lines must appear in order without
        // overlapping.
        from = at + line.size();
    }
    return true;
}

QString TestLog::lastLine() const
{
    const QString line = text().trimmed().section(QLatin1Char('\n'), -1);
    const int stamp = line.indexOf(QStringLiteral("]: "));
    return stamp < 0 ? line : line.mid(stamp + 3);
}
