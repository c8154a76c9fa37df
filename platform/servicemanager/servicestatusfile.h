#ifndef SERVICESTATUSFILE_H
#define SERVICESTATUSFILE_H

#include <QByteArray>
#include <QtGlobal>

struct ServiceState;

// The status file of a running service: the state it last reported, which
// the manager answers status queries from without asking the service,
// however busy it is. The starter makes the file in the service's folder
// and hands it to the service open; the service, which may run as an
// account that cannot open the file, writes each report through that
// descriptor, in place.
class ServiceStatusFile
{
public:
    // Bytes of every report: one line, padded with spaces, so that each
    // report overwrites the whole of the last and the file never shrinks.
    static const int ReportSize = 64;

    ServiceStatusFile() = default;
    ~ServiceStatusFile();
    ServiceStatusFile(const ServiceStatusFile &) = delete;
    ServiceStatusFile &operator=(const ServiceStatusFile &) = delete;

    // In the service process: takes the descriptor the starter handed down;
    // ERROR_INVALID_HANDLE unless it is a regular file open for writing.
    quint32 take(int descriptor);
    // Nothing without a file (a service run as an ordinary program).
    void report(const ServiceState &state);

    // The report that a status file's content holds; false when it holds
    // none.
    static bool parse(const QByteArray &content, ServiceState *state);

private:
    int _fd = -1;
};

#endif // SERVICESTATUSFILE_H
