#ifndef THREADID_H
#define THREADID_H

// The system's id of the calling thread, as the log lines show it.
long current_thread_id();

#endif // THREADID_H
