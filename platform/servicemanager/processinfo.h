#ifndef PROCESSINFO_H
#define PROCESSINFO_H

#include <QtGlobal>

// What the system tells of a process by its id. An id is given to another
// process once the first has ended, so a process is known by its id and its
// start time together.
namespace ProcessInfo {

// When the process started, in clock ticks since boot; 0 for one that has
// ended, also a zombie nobody has reaped yet.
quint64 startTime(qint64 pid);
bool isRunning(qint64 pid);

} // namespace ProcessInfo

#endif // PROCESSINFO_H
