#include "platform/posix/uniquefd.h"

#include <cerrno>
#include <unistd.h>

// errno is left as it was: an owner is often reset right after a call
// whose failure the caller still has to read.
void UniqueFd::reset(int fd)
{
    if (_fd >= 0 && _fd != fd) {
        const int saved = errno;
        ::close(_fd);
        errno = saved;
    }
    _fd = fd;
}
