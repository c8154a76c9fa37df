/*
 * Asks the kernel for the calling thread's id on every call.
 */
#include "threadid.h"

#include <sys/syscall.h>
#include <unistd.h>

long current_thread_id()
{
    return static_cast<long>(::syscall(SYS_gettid));
}
