#ifndef SERVICECONTROLPROTOCOL_H
#define SERVICECONTROLPROTOCOL_H

#include <QByteArray>
#include <QtGlobal>

struct ServiceState;
struct sockaddr_un;

// The lines spoken on a service's control socket, and the line of its
// status file. A client sends "control <code>"; the service answers
// "status <state> <accepted> <waitHint> <pid> <checkPoint>" or
// "error <code>", and closes. The status file holds a status line padded
// to a fixed size.
namespace ServiceControlProtocol {

QByteArray request(quint32 control);
// The address of the socket at the path; false when the path is too long
// for one.
bool socketAddress(const QByteArray &path, struct sockaddr_un *address);

// The control code of a request line; false when the line is not one.
bool parseRequest(const QByteArray &line, quint32 *control);

QByteArray statusReply(const ServiceState &state);
QByteArray errorReply(quint32 error);
// False when the line is no reply. Otherwise *error is the code of an
// error reply, or 0 for a status, which fills *state.
bool parseReply(const QByteArray &line, ServiceState *state, quint32 *error);

// Bytes of every status report: one line, padded with spaces, so that each
// report written in place overwrites the whole of the last and the file
// never shrinks.
const int StatusReportSize = 64;
QByteArray statusReport(const ServiceState &state);
// The report that a status file's content holds; false when it holds
// none. Only the states of a running service count: a stopped service has
// no process to report it.
bool parseStatusReport(const QByteArray &content, ServiceState *state);

} // namespace ServiceControlProtocol

#endif // SERVICECONTROLPROTOCOL_H
