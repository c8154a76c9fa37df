#ifndef SERVICETESTCASE_H
#define SERVICETESTCASE_H

#include "programrun.h"
#include "testserviceevents.h"

#include <QObject>
#include <QScopedPointer>
#include <QStringList>
#include <QTemporaryDir>

struct passwd;

// What the manager's tests share: a private manager folder for each case,
// the stand-in service program (tvtestservice) run as the user would run it,
// and the events it notes. Every service process a case started has ended
// when the case is over.
class ServiceTestCase : public QObject
{
    Q_OBJECT

protected:
    static const QString ServiceName;

    // The test service with these arguments, to its end.
    ProgramRun kit(const QStringList &arguments) const;
    void install(const QString &program = TestServiceEvents::program()) const;
    // The manager's state of the service; 0 when the query fails.
    quint32 state() const;
    quint32 runningPid() const;

    // The events the service noted, without its "pid" lines.
    QStringList events() const { return _events.events(); }
    bool waitForEvent(const QString &prefix, int ms = 5000) const { return _events.waitFor(prefix, ms); }

    // The account nobody, for a case that runs the service as another
    // account, with the case's folder open for everyone to pass, as /run
    // is. Where the account cannot reach the test service in the build
    // tree, program() is from then on a copy in the case's folder. Only
    // root can run a service so: for anyone else, and where the account is
    // missing, the case is skipped and this is null.
    const passwd *otherAccount() const;

    // The stand-in service program that kit() runs: its build unless
    // otherAccount() has put a copy in its place.
    QString program() const { return _program; }

    QString folder() const { return _dir->path(); }
    QString eventsFile() const { return _events.file(); }

private slots:
    void init();
    void cleanup();

private:
    QScopedPointer<QTemporaryDir> _dir;
    TestServiceEvents _events;
    mutable QString _program;
};

#endif // SERVICETESTCASE_H
