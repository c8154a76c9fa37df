/*
 * The status file as the service writes it and a reader parses it: take() adopts the starter's
 * descriptor once checked, report() overwrites the file's start with one fixed-size line per
 * report, and parse() reads that first line back into a state.
 */
#include "servicestatusfile.h"

#include "servicecontrolmanager.h"
#include "servicecontrolprotocol.h"
#include "servicestate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ServiceStatusFile::~ServiceStatusFile()
{
    if (_fd >= 0)
        ::close(_fd);
}

quint32 ServiceStatusFile::take(int descriptor)
{
    struct stat file;
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Refuses a descriptor fcntl or fstat fails on, one open only for reading, or anything but a
    // regular file.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode))
        return ERROR_INVALID_HANDLE;
    // Nothing the service runs takes it along.
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    _fd = descriptor;
    return ERROR_SUCCESS;
}

void ServiceStatusFile::report(const ServiceState &state)
{
    if (_fd < 0)
        return;
    QByteArray line = ServiceControlProtocol::statusReply(state);
    line.chop(1);
    // A 40-byte reply loses its last byte, gets 24 spaces and a newline: 64 bytes, so each write
    // at offset 0 covers the last report whole.
    line = line.leftJustified(ReportSize - 1, ' ', true) + '\n';
    const ssize_t written = ::pwrite(_fd, line.constData(), size_t(line.size()), 0);
    (void)written;
}

// Only the states a running service reports: a stopped service has no
// process to report it.
bool ServiceStatusFile::parse(const QByteArray &content, ServiceState *state)
{
    const int end = content.indexOf('\n');
    if (end < 0)
        return false;
    ServiceState reported;
    quint32 error = ERROR_SUCCESS;
    // Refuses a reply carrying an error.
    if (!ServiceControlProtocol::parseReply(content.left(end), &reported, &error) || error
        || reported.currentState < SERVICE_START_PENDING || reported.currentState > SERVICE_PAUSED)
        return false;
    *state = reported;
    return true;
}
