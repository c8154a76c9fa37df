#ifndef SERVICESTATUSFILE_H
#define SERVICESTATUSFILE_H

#include <QString>
#include <QtGlobal>

struct ServiceState;

// What the manager knows of a service between controls: the state the
// service last reported, kept in a file in the service's own folder, and a
// lock on a second file there that the service process holds for as long
// as it lives. A status query reads both and never waits for the service,
// however busy it is; a service that ended, cleanly or not, has let go of
// its lock and is stopped.
class ServiceStatusFile
{
public:
    ServiceStatusFile() = default;
    ~ServiceStatusFile();
    ServiceStatusFile(const ServiceStatusFile &) = delete;
    ServiceStatusFile &operator=(const ServiceStatusFile &) = delete;

    // In the manager, before it launches the service: the service's folder
    // and its lock, owned by the account the service runs as and closed to
    // everyone else; a report left by an earlier run is dropped.
    static quint32 prepare(const QString &name, uint uid, uint gid);

    // In the manager. *reported is false while the service process lives
    // but has not yet reported a state (it is then start pending).
    static quint32 read(const QString &name, ServiceState *state, bool *reported = nullptr);

    // In the service process: takes the lock for the life of the process.
    // False when another process holds it, or the folder cannot be used.
    bool claim(const QString &name, QString *error);
    // Replaces the report in one step, so a reader sees the old one or the
    // new; nothing without the lock (a service run as an ordinary program).
    void report(const ServiceState &state);

private:
    QString _name;
    int _lock = -1;
};

#endif // SERVICESTATUSFILE_H
