/*
 * Installs a umask for the guard's lifetime, restoring the previous mask afterwards.
 */
#include "platform/posix/scopedumask.h"

#include <sys/stat.h>

ScopedUmask::ScopedUmask(mode_t mask)
    : _previous(::umask(mask))
{
}

ScopedUmask::~ScopedUmask()
{
    ::umask(_previous);
}
