#ifndef SERVICELAUNCHER_H
#define SERVICELAUNCHER_H

#include "platform/posix/uniquefd.h"
#include "platform/servicemanager/serviceerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <sys/types.h>

// Starts a service program detached from its starter: in a session of its
// own, reaped by nobody but the system, from "/", with /dev/null for its
// standard streams, its status file and control socket as the descriptors
// ServiceManager::StatusDescriptor and ControlDescriptor and no other
// descriptor of the starter, an empty signal mask, every signal at its
// default disposition and umask 022. The process it forks waits, before it
// takes the account and runs the program, until go(): the starter records
// the process first, so that the record exists before the service can
// report. Everything is set up while the process is still the starter's;
// it takes the account last, right before the program runs, so that the
// account never holds anything of the starter's.
//
// A process launched and not released is ended when the launcher goes: a
// start that fails leaves no process that the service's record does not
// name.
class ServiceLauncher
{
public:
    // environment: "NAME=value" entries, all the program gets.
    ServiceLauncher(const QString &program, const QStringList &arguments, const QStringList &environment);
    ~ServiceLauncher();
    ServiceLauncher(const ServiceLauncher &) = delete;
    ServiceLauncher &operator=(const ServiceLauncher &) = delete;

    // Runs the program as the account, with its groups; without this call
    // as the starter. ERROR_SERVICE_LOGON_FAILED when the groups cannot be
    // looked up.
    ServiceError setAccount(const QByteArray &name, uid_t uid, gid_t gid);

    // Forks the service process: its id in *pid.
    ServiceError launch(int statusFd, int controlFd, qint64 *pid);
    // Lets it take the account and run the program: 0 once it runs it,
    // ERROR_FILE_NOT_FOUND when the program cannot be run as the account,
    // ERROR_SERVICE_LOGON_FAILED when the account cannot be taken. A
    // process never let go ends without running anything. The failure
    // carries the reason the forked process met.
    ServiceError go();
    // The service runs as recorded: the process is no longer the
    // launcher's to end.
    void release();
    // Kills the process launched and not released, and returns once it has
    // ended (or after a few seconds, for one the system cannot end).
    void end();

private:
    // What the forked processes tell the starter on the report pipe.
    enum Report : qint32 { ProcessId, ForkFailed, SetupFailed, AccountFailed, ExecFailed };

    enum ReadResult { Message, Closed, TimedOut };

    ServiceError forkService(int statusFd, int controlFd, int nullFd, qint64 *pid);
    // A message, or the pipe closed, or nothing within ms.
    ReadResult readReport(qint32 *kind, qint32 *value, int ms);
    [[noreturn]] void runIntermediate(int statusFd, int controlFd, int nullFd);
    [[noreturn]] void runService(int statusFd, int controlFd, int nullFd);
    void tell(qint32 kind, qint32 value);

    QByteArray _program;
    QList<QByteArray> _arguments;
    QList<QByteArray> _environment;
    QVector<char *> _argv;
    QVector<char *> _envp;
    bool _asAccount = false;
    QByteArray _account;
    uid_t _uid = 0;
    gid_t _gid = 0;
    QVector<gid_t> _groups;
    // The pipes' read and write ends: the forked processes report on one,
    // the starter lets the service process go on through the other.
    UniqueFd _report[2];
    UniqueFd _go[2];
    int _highestFd = 0;
    // The forked service process, by its id and start time; 0 once it is
    // released or ended.
    qint64 _pid = 0;
    quint64 _startTime = 0;
};

#endif // SERVICELAUNCHER_H
