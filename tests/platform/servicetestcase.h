#ifndef SERVICETESTCASE_H
#define SERVICETESTCASE_H

#include <QObject>
#include <QScopedPointer>
#include <QStringList>
#include <QTemporaryDir>

struct passwd;

// What the manager's tests share: a private manager folder for each case,
// the test service program (tvtestservice) run as the user would run it,
// and the events it notes. Every service process a case started has ended
// when the case is over.
class ServiceTestCase : public QObject
{
    Q_OBJECT

protected:
    struct KitRun {
        int exitCode = -1;
        QString out;
    };

    static const QString ServiceName;

    // The test service with these arguments, to its end.
    KitRun kit(const QStringList &arguments) const;
    void install(const QString &program = QString::fromLatin1(TESTSERVICE_PATH)) const;
    // The manager's state of the service; 0 when the query fails.
    quint32 state() const;
    quint32 runningPid() const;

    // The events the service noted, without its "pid" lines.
    QStringList events() const;
    bool waitForEvent(const QString &prefix, int ms = 5000) const;

    // The account nobody, for a case that runs the service as another
    // account, with the case's folder open for everyone to pass, as /run
    // is. Where the account cannot reach the test service in the build
    // tree, program() is from then on a copy in the case's folder. Only
    // root can run a service so: for anyone else, and where the account is
    // missing, the case is skipped and this is null.
    const passwd *otherAccount() const;

    // The test service program that kit() runs: TESTSERVICE_PATH unless
    // otherAccount() has put a copy in its place.
    QString program() const { return _program; }

    QString folder() const { return _dir->path(); }
    QString eventsFile() const { return _events; }

private slots:
    void init();
    void cleanup();

private:
    QStringList allEvents() const;
    QList<qint64> servicePids() const;

    QScopedPointer<QTemporaryDir> _dir;
    QString _events;
    mutable QString _program;
};

#endif // SERVICETESTCASE_H
