#ifndef SERVICECONTROLCLIENT_H
#define SERVICECONTROLCLIENT_H

#include "platform/posix/uniquefd.h"
#include "platform/servicemanager/serviceerror.h"
#include "platform/servicemanager/servicerunfolder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QtGlobal>

struct ServiceState;

// The manager's side of one request on a running service's control
// socket. It connects without blocking, takes the peer only when it is the
// recorded service process under the service's account, and reads one
// reply line of a few hundred bytes at most within the request time-out.
class ServiceControlClient
{
public:
    ServiceControlClient(const QByteArray &socketPath, const ServiceRunFolder::Process &service);

    // The failure of the request, none on success with the service's
    // state in *state.
    ServiceError exchange(quint32 control, ServiceState *state);

private:
    ServiceError connectToService();
    ServiceError send(const QByteArray &request);
    ServiceError readReply(quint32 control, ServiceState *state);
    ServiceError failed(quint32 code, const char *doing, int errorNumber) const;
    int remainingMs() const;

    QByteArray _path;
    ServiceRunFolder::Process _service;
    UniqueFd _fd;
    QElapsedTimer _clock;
};

#endif // SERVICECONTROLCLIENT_H
