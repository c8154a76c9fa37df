/*
 * Builds and parses the one-line messages of the control socket and the status file. The parsers
 * trim the line, split it on single spaces and want the exact word count, so a doubled space makes
 * a line invalid. A status report is a status reply padded with spaces to StatusReportSize, with
 * the newline last.
 */
#include "platform/servicemanager/servicecontrolprotocol.h"

#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicestate.h"

#include <QList>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace ServiceControlProtocol {

bool socketAddress(const QByteArray &path, struct sockaddr_un *address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the memset already put in place, so a
    // path as long as sun_path fails.
    if (size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

QByteArray request(quint32 control)
{
    return "control " + QByteArray::number(control) + '\n';
}

bool parseRequest(const QByteArray &line, quint32 *control)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 2 || words.at(0) != "control")
        return false;
    bool ok = false;
    *control = words.at(1).toUInt(&ok);
    return ok;
}

QByteArray statusReply(const ServiceState &state)
{
    return "status " + QByteArray::number(state.currentState) + ' '
        + QByteArray::number(state.controlsAccepted) + ' '
        + QByteArray::number(state.waitHint) + ' '
        + QByteArray::number(state.processId) + ' '
        + QByteArray::number(state.checkPoint) + '\n';
}

QByteArray errorReply(quint32 error)
{
    return "error " + QByteArray::number(error) + '\n';
}

bool parseReply(const QByteArray &line, ServiceState *state, quint32 *error)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() == 2 && words.at(0) == "error") {
        bool ok = false;
        *error = words.at(1).toUInt(&ok);
        // An error reply with code 0 is no reply, since a 0 error would read as a status.
        return ok && *error;
    }
    const int count = 5;
    if (words.size() != count + 1 || words.at(0) != "status")
        return false;
    quint32 values[count];
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = words.at(i + 1).toUInt(&ok);
        if (!ok)
            return false;
    }
    state->currentState = values[0];
    state->controlsAccepted = values[1];
    state->waitHint = values[2];
    state->processId = values[3];
    state->checkPoint = values[4];
    *error = ERROR_SUCCESS;
    return true;
}

QByteArray statusReport(const ServiceState &state)
{
    QByteArray line = statusReply(state);
    line.chop(1);
    // Truncating keeps every report at exactly StatusReportSize bytes, and five numbers always
    // fit: "status" and five ten-digit values with their spaces make 61 bytes, plus the newline.
    return line.leftJustified(StatusReportSize - 1, ' ', true) + '\n';
}

bool parseStatusReport(const QByteArray &content, ServiceState *state)
{
    const int end = content.indexOf('\n');
    if (end < 0)
        return false;
    ServiceState reported;
    quint32 error = ERROR_SUCCESS;
    // An error line counts as no report, and only states from SERVICE_START_PENDING through
    // SERVICE_PAUSED pass.
    if (!parseReply(content.left(end), &reported, &error) || error
        || reported.currentState < SERVICE_START_PENDING || reported.currentState > SERVICE_PAUSED)
        return false;
    *state = reported;
    return true;
}

} // namespace ServiceControlProtocol
