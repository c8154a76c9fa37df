#include "platform/servicemanager/processinfo.h"

#include "platform/posix/uniquefd.h"

#include <QByteArray>
#include <QList>

#include <fcntl.h>
#include <unistd.h>

namespace {

// More than a line of /proc/<pid>/stat ever holds.
const int MaxStatBytes = 1024;

} // namespace

namespace ProcessInfo {

quint64 startTime(qint64 pid)
{
    if (pid <= 0)
        return 0;
    const UniqueFd stat(::open(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData(),
                               O_RDONLY | O_CLOEXEC));
    if (!stat.isValid())
        return 0;
    char buffer[MaxStatBytes];
    const ssize_t size = ::read(stat.get(), buffer, sizeof buffer);
    if (size <= 0)
        return 0;
    // After the name in parentheses: the state (field 3), then on to the
    // start time (field 22).
    const QByteArray line(buffer, int(size));
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X")
        return 0;
    return fields.at(19).toULongLong();
}

bool isRunning(qint64 pid)
{
    return startTime(pid) != 0;
}

} // namespace ProcessInfo
