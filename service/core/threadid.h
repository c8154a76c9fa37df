#ifndef THREADID_H
#define THREADID_H

// The system's id of the calling thread, as the log lines show it.
long systemThreadId();

#endif // THREADID_H
