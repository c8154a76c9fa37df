/*
 * Checks the status file descriptor the starter handed down and keeps it, then writes each state
 * report over the file from its start; a service without a kept descriptor reports nothing.
 */
#include "platform/servicekit/servicestatusfile.h"

#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicecontrolprotocol.h"
#include "platform/servicemanager/servicestate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

quint32 ServiceStatusFile::take(int descriptor)
{
    struct stat file;
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Only the access-mode bits are tested, so a write-only or read-write descriptor passes, and
    // it must refer to a regular file.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode))
        return ERROR_INVALID_HANDLE;
    // Nothing the service runs takes it along.
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    _fd.reset(descriptor);
    return ERROR_SUCCESS;
}

void ServiceStatusFile::report(const ServiceState &state)
{
    if (!_fd.isValid())
        return;
    const QByteArray line = ServiceControlProtocol::statusReport(state);
    // pwrite at offset 0 leaves the file offset alone, so every report starts at the file's first
    // byte; a failed write is ignored.
    const ssize_t written = ::pwrite(_fd.get(), line.constData(), size_t(line.size()), 0);
    (void)written;
}
