/*
 * A base fixture for the service manager's tests. Each case gets a fresh temporary folder, and
 * environment variables point both the manager's root and the test service's event file into it,
 * so that every child process inherits them. kit() runs the service program and waits for it to
 * end. state() and runningPid() query the manager. The event file is read back: "pid" lines are
 * split off for cleanup(), and the rest go to the case. A case that needs another account must
 * call otherAccount() before kit(), since it may swap the program path.
 */
#include "servicetestcase.h"

#include "accountprogram.h"
#include "servicecontrolmanager.h"
#include "servicemanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

const QString ServiceTestCase::ServiceName = QStringLiteral("TestService");

void ServiceTestCase::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    _events = _dir->filePath(QStringLiteral("events.txt"));
    _program = QString::fromLatin1(TESTSERVICE_PATH);
    qputenv("TELLVANE_SERVICE_ROOT", _dir->filePath(QStringLiteral("manager")).toLocal8Bit());
    qputenv("TESTSERVICE_EVENTS", _events.toLocal8Bit());
    // These variables are process-wide, so they are cleared here to keep one case's service
    // options out of the next case.
    qunsetenv("TESTSERVICE_SUSPENDABLE");
    qunsetenv("TESTSERVICE_BUSY_MS");
    qunsetenv("TESTSERVICE_END_IN_START");
}

// A service left running by a failed case is ended by its own id.
void ServiceTestCase::cleanup()
{
    // Each pid the service noted gets up to 5000 ms to end by itself, and is then sent SIGKILL
    // whatever the outcome.
    for (const qint64 pid : servicePids()) {
        QElapsedTimer timer;
        timer.start();
        while (ServiceManager::processRunning(pid) && timer.elapsed() < 5000)
            QThread::msleep(20);
        ::kill(pid_t(pid), SIGKILL);
    }
    // The folder is removed only after its service processes have been given their end.
    _dir.reset();
}

ServiceTestCase::KitRun ServiceTestCase::kit(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(_program, arguments);
    KitRun run;
    // If the program has not ended after 40000 ms, it is killed and the run keeps exitCode -1 and
    // empty output.
    if (!process.waitForFinished(40000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAll());
    return run;
}

void ServiceTestCase::install(const QString &program) const
{
    ServiceRecord record;
    record.name = ServiceName;
    record.program = program;
    record.startType = SERVICE_AUTO_START;
    QCOMPARE(ServiceManager::createService(record), quint32(ERROR_SUCCESS));
}

quint32 ServiceTestCase::state() const
{
    ServiceState s;
    if (ServiceManager::queryStatus(ServiceName, &s) != 0)
        return 0;
    return s.currentState;
}

quint32 ServiceTestCase::runningPid() const
{
    ServiceState s;
    ServiceManager::queryStatus(ServiceName, &s);
    return s.processId;
}

QStringList ServiceTestCase::allEvents() const
{
    QFile file(_events);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    // SkipEmptyParts drops the empty piece left after the final newline.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ServiceTestCase::events() const
{
    QStringList lines = allEvents();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) { return line.startsWith(QLatin1String("pid ")); }),
                lines.end());
    return lines;
}

QList<qint64> ServiceTestCase::servicePids() const
{
    QList<qint64> pids;
    for (const QString &line : allEvents()) {
        if (line.startsWith(QLatin1String("pid ")))
            pids << line.mid(4).toLongLong();
    }
    return pids;
}

const passwd *ServiceTestCase::otherAccount() const
{
    if (::geteuid() != 0) {
        QTest::qSkip("only root can run a service as another account", __FILE__, __LINE__);
        return nullptr;
    }
    const struct passwd *nobody = ::getpwnam("nobody");
    if (!nobody) {
        QTest::qSkip("no account nobody on this system", __FILE__, __LINE__);
        return nullptr;
    }
    // In Qt's permission flags, 0x7755 is owner rwx, group r-x and other r-x, the same as mode
    // 0755.
    if (!QFile::setPermissions(folder(), QFileDevice::Permissions(0x7755))) {
        QTest::qFail("cannot open the case's folder to the account", __FILE__, __LINE__);
        return nullptr;
    }
    // _program is mutable so this const method can replace it; from here on, kit() and program()
    // use the path the account can run.
    _program = programForAccount(_program, nobody, folder());
    if (_program.isEmpty()) {
        QTest::qFail("the account can run the test service neither in the build tree nor copied",
                     __FILE__, __LINE__);
        return nullptr;
    }
    return nobody;
}

bool ServiceTestCase::waitForEvent(const QString &prefix, int ms) const
{
    QElapsedTimer timer;
    timer.start();
    // The do-while scans at least once, even when ms is 0.
    do {
        for (const QString &line : events()) {
            if (line.startsWith(prefix))
                return true;
        }
        QThread::msleep(20);
    } while (timer.elapsed() < ms);
    return false;
}
