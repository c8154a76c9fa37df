#ifndef SCOPEDUMASK_H
#define SCOPEDUMASK_H

#include <sys/types.h>

// The process's file creation mask set for the guard's lifetime, around a
// file or folder that Qt or the system creates with a mode of its own
// choosing: what the manager makes must not follow the caller's umask.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t _previous;
};

#endif // SCOPEDUMASK_H
