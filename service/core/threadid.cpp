#include "service/core/threadid.h"

#include <sys/syscall.h>
#include <unistd.h>

long systemThreadId()
{
    // A thread keeps its id for life; several log lines of every request
    // name it.
    thread_local const long id = static_cast<long>(::syscall(SYS_gettid));
    return id;
}
