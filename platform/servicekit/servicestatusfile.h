#ifndef SERVICESTATUSFILE_H
#define SERVICESTATUSFILE_H

#include "platform/posix/uniquefd.h"

#include <QtGlobal>

struct ServiceState;

// The service's side of its status file: the state it last reported, which
// the manager answers status queries from without asking the service,
// however busy it is. The starter makes the file and hands it to the
// service open, so the service writes it even as an account that cannot
// open it; each report goes in place, through that descriptor.
class ServiceStatusFile
{
public:
    // In the service process: takes the descriptor the starter handed down;
    // ERROR_INVALID_HANDLE unless it is a regular file open for writing.
    quint32 take(int descriptor);
    // Nothing without a file (a service run as an ordinary program).
    void report(const ServiceState &state);

private:
    UniqueFd _fd;
};

#endif // SERVICESTATUSFILE_H
