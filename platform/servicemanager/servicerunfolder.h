#ifndef SERVICERUNFOLDER_H
#define SERVICERUNFOLDER_H

#include "platform/posix/uniquefd.h"
#include "platform/servicemanager/serviceerror.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

struct ServiceState;
struct sockaddr_un;

// A service's folder in the manager's runtime folder, run/<name>/ (mode
// 0755). The manager's caller (root, or the one user of a private manager)
// owns the runtime folder and everything in it, so the account a service
// runs as can neither rename, replace nor plant an entry there:
//   process     the service process the starter launched, "pid start-time
//               uid": while that very process lives, the service runs
//   status      what the service last reported, written by the service
//               through the descriptor the starter opened for it
//   control     the service's control socket (0600), bound by the starter
//   start.lock  (0600) held by whoever starts the service, installs or
//               removes it
// What stood at a folder's place and was not the caller's folder is moved
// into the runtime folder's folder \aside (0700), which no service name
// can name, and removed from there as far as it can be.
// A reader, any user, opens nothing that can block, follows no link, takes
// nothing but a regular file of the folder's owner and reads a few hundred
// bytes at most.
class ServiceRunFolder
{
public:
    // The process the starter launched as the service.
    struct Process
    {
        qint64 pid = 0;
        quint64 startTime = 0;
        uint uid = 0;
    };

    explicit ServiceRunFolder(const QString &name);
    ~ServiceRunFolder();
    ServiceRunFolder(const ServiceRunFolder &) = delete;
    ServiceRunFolder &operator=(const ServiceRunFolder &) = delete;

    // For any user: the folder as the caller's manager made it;
    // ERROR_SERVICE_NOT_ACTIVE when there is none (the service does not
    // run), another code when it cannot be looked at.
    ServiceError open();
    // The recorded process, while that very process lives.
    bool runningProcess(Process *process = nullptr) const;
    // What the service last reported; false before its first report.
    bool reportedState(ServiceState *state) const;
    // The control socket's path, when that entry is a socket of the owner.
    bool controlSocket(QByteArray *path) const;

    // For the manager's caller: the folder, made afresh where it is missing
    // or is not one the caller made, with its start lock held. Waits at
    // most ms for another holder; one starting the service gives up at once
    // with ERROR_SERVICE_ALREADY_RUNNING when the service runs meanwhile.
    ServiceError lock(int ms, bool refuseWhileRunning);
    // ERROR_INVALID_NAME when the control socket's path is too long for a
    // socket: a service whose socket cannot be bound can never start.
    ServiceError checkControlPath() const;
    // Under the lock: a fresh status file and control socket for the
    // process about to be launched, held open until the folder is closed.
    ServiceError prepareLaunch();
    int statusDescriptor() const { return _status.get(); }
    int controlDescriptor() const { return _control.get(); }
    ServiceError recordProcess(const Process &process);
    void dropProcess();
    // Under the lock, as the last step of an install or a removal of the
    // service: the folder of a service that does not run removed, and the
    // lock with it. One that runs keeps its folder; the lock ends anyway.
    void remove();

private:
    ServiceError openRuntime(bool create);
    ServiceError make();
    ServiceError openAside(UniqueFd *aside) const;
    ServiceError moveAside();
    ServiceError tryLock(bool *busy);
    ServiceError controlAddress(struct sockaddr_un *address) const;
    bool isSound(const struct stat &folder) const;
    bool readEntry(const char *entry, QByteArray *content) const;
    QByteArray entryPath(const char *entry) const;
    // What a system call on the folder (the runtime or the service's) or on
    // an entry of it failed with, errno as the call left it.
    ServiceError failed(const char *doing, const QString &folder, const char *entry = nullptr) const;
    ServiceError foreignOwner(const QString &path, uid_t owner) const;
    void close();

    QString _name;
    QByteArray _encodedName;
    QString _runtimePath;
    QString _folderPath;
    uid_t _owner = 0;
    UniqueFd _runtime;
    UniqueFd _folder;
    UniqueFd _lock;
    UniqueFd _status;
    UniqueFd _control;
};

#endif // SERVICERUNFOLDER_H
