// The local service manager and the service kit, with a real service
// program (tvtestservice) installed, started and controlled in a private
// manager folder.
#include "servicecontrolmanager.h"
#include "servicemanager.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString ServiceName = QStringLiteral("TestService");

struct KitRun {
    int exitCode = -1;
    QString out;
};

} // namespace

class TestServiceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installKeepsNoPassword();
    void kitLifecycle();
    void kitFailures_data();
    void kitFailures();
    void startHandsArguments();
    void windowsCalls();
    void handleAndArgumentErrors();
    void controlsNotAccepted();
    void startFailures_data();
    void startFailures();
    void terminationSignalStops();
    void controlWaitsForBusyMainThread();
    void execRunsWithoutManager();
    void runsUnderAccount();
    void helpAndVersion();

private:
    KitRun kit(const QStringList &arguments);
    QStringList allEvents() const;
    QStringList events() const;
    QList<qint64> servicePids() const;
    bool waitForEvent(const QString &prefix, int ms = 5000) const;
    quint32 state();
    quint32 runningPid();
    void install(const QString &program = QString::fromLatin1(TESTSERVICE_PATH));

    QScopedPointer<QTemporaryDir> _dir;
    QString _events;
};

void TestServiceManager::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    _events = _dir->filePath(QStringLiteral("events.txt"));
    qputenv("TELLVANE_SERVICE_ROOT", _dir->filePath(QStringLiteral("manager")).toLocal8Bit());
    qputenv("TESTSERVICE_EVENTS", _events.toLocal8Bit());
    qunsetenv("TESTSERVICE_SUSPENDABLE");
}

// Every service process a case started has ended before its folder goes;
// one left running by a failed case is ended by its own id.
void TestServiceManager::cleanup()
{
    for (const qint64 pid : servicePids()) {
        QElapsedTimer timer;
        timer.start();
        while (ServiceManager::processRunning(pid) && timer.elapsed() < 5000)
            QThread::msleep(20);
        ::kill(pid_t(pid), SIGKILL);
    }
    _dir.reset();
}

KitRun TestServiceManager::kit(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromLatin1(TESTSERVICE_PATH), arguments);
    KitRun run;
    if (!process.waitForFinished(40000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAll());
    return run;
}

QStringList TestServiceManager::allEvents() const
{
    QFile file(_events);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList TestServiceManager::events() const
{
    QStringList lines = allEvents();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) { return line.startsWith(QLatin1String("pid ")); }),
                lines.end());
    return lines;
}

QList<qint64> TestServiceManager::servicePids() const
{
    QList<qint64> pids;
    for (const QString &line : allEvents()) {
        if (line.startsWith(QLatin1String("pid ")))
            pids << line.mid(4).toLongLong();
    }
    return pids;
}

bool TestServiceManager::waitForEvent(const QString &prefix, int ms) const
{
    QElapsedTimer timer;
    timer.start();
    do {
        for (const QString &line : events()) {
            if (line.startsWith(prefix))
                return true;
        }
        QThread::msleep(20);
    } while (timer.elapsed() < ms);
    return false;
}

quint32 TestServiceManager::state()
{
    ServiceState s;
    if (ServiceManager::queryStatus(ServiceName, &s) != 0)
        return 0;
    return s.currentState;
}

quint32 TestServiceManager::runningPid()
{
    ServiceState s;
    ServiceManager::queryStatus(ServiceName, &s);
    return s.processId;
}

void TestServiceManager::install(const QString &program)
{
    ServiceRecord record;
    record.name = ServiceName;
    record.program = program;
    record.startType = SERVICE_AUTO_START;
    QCOMPARE(ServiceManager::createService(record), quint32(ERROR_SUCCESS));
}

void TestServiceManager::installKeepsNoPassword()
{
    const KitRun run = kit({ QStringLiteral("-i"), QStringLiteral("root"), QStringLiteral("pw-7781-secret") });
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains(QString::fromLatin1(TESTSERVICE_PATH)));
    QVERIFY(!run.out.contains(QStringLiteral("pw-7781-secret")));

    ServiceRecord record;
    QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SUCCESS));
    QCOMPARE(record.program, QString::fromLatin1(TESTSERVICE_PATH));
    QCOMPARE(record.description, QStringLiteral("A service for tests"));
    QCOMPARE(record.startType, quint32(SERVICE_AUTO_START));
    QCOMPARE(record.account, QStringLiteral("root"));

    QFile records(ServiceManager::recordsFile());
    QVERIFY(records.open(QIODevice::ReadOnly));
    QVERIFY(!records.readAll().contains("pw-7781-secret"));

    const KitRun again = kit({ QStringLiteral("-install") });
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.out.contains(QStringLiteral("error 1073")), qPrintable(again.out));
}

// Install, start, pause, resume, a custom code, stop and uninstall through
// the kit's options, as a user at a prompt would.
void TestServiceManager::kitLifecycle()
{
    QCOMPARE(kit({ QStringLiteral("-i") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));

    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QVERIFY(waitForEvent(QStringLiteral("start")));

    QCOMPARE(kit({ QStringLiteral("-p") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_PAUSED));
    QCOMPARE(kit({ QStringLiteral("-resume") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QCOMPARE(kit({ QStringLiteral("-c"), QStringLiteral("130") }).exitCode, 0);

    const quint32 pid = runningPid();
    QVERIFY(pid > 0);
    const KitRun stop = kit({ QStringLiteral("-t") });
    QCOMPARE(stop.exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    QTRY_VERIFY_WITH_TIMEOUT(!ServiceManager::processRunning(pid), 5000);
    QVERIFY(waitForEvent(QStringLiteral("destroyed")));
    QCOMPARE(events(), (QStringList { QStringLiteral("start uid=%1 args=").arg(::getuid()),
                                      QStringLiteral("pause"), QStringLiteral("resume"),
                                      QStringLiteral("command 130"), QStringLiteral("stop"),
                                      QStringLiteral("destroyed") }));

    QCOMPARE(kit({ QStringLiteral("-u") }).exitCode, 0);
    ServiceRecord record;
    QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SERVICE_DOES_NOT_EXIST));
}

void TestServiceManager::kitFailures_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("start, not installed") << false << false << QStringList() << "error 1060";
    QTest::newRow("start, already running") << true << true << QStringList() << "error 1056";
    QTest::newRow("stop, not running") << true << false << QStringList { "-t" } << "error 1062";
    QTest::newRow("pause, not running") << true << false << QStringList { "-p" } << "error 1062";
    QTest::newRow("stop, not installed") << false << false << QStringList { "-terminate" } << "error 1060";
    QTest::newRow("uninstall, not installed") << false << false << QStringList { "-u" } << "error 1060";
    QTest::newRow("command out of range") << true << true << QStringList { "-c", "5" } << "error 87";
    QTest::newRow("command not a number") << true << true << QStringList { "-c", "x" } << "error 87";
}

void TestServiceManager::kitFailures()
{
    QFETCH(bool, installed);
    QFETCH(bool, running);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    if (installed)
        install();
    if (running)
        QCOMPARE(kit({}).exitCode, 0);
    const KitRun run = kit(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(error), qPrintable(run.out));
    QCOMPARE(state(), running ? quint32(SERVICE_RUNNING) : quint32(SERVICE_STOPPED));
    if (running)
        QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

void TestServiceManager::startHandsArguments()
{
    install();
    QCOMPARE(kit({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("x y") }).exitCode, 0);
    QVERIFY(waitForEvent(QStringLiteral("start")));
    QCOMPARE(events().first(), QStringLiteral("start uid=%1 args=-s ip=127.0.0.1 x y").arg(::getuid()));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

// The calls a Windows program makes, in the order a control panel makes them.
void TestServiceManager::windowsCalls()
{
    SC_HANDLE manager = OpenSCManager(QString(), QString(), SC_MANAGER_ALL_ACCESS);
    QVERIFY(manager);
    QVERIFY(!OpenService(manager, ServiceName, SERVICE_ALL_ACCESS));
    QCOMPARE(GetLastError(), quint32(ERROR_SERVICE_DOES_NOT_EXIST));
    QVERIFY(!OpenService(manager, QStringLiteral("a/b"), SERVICE_ALL_ACCESS));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_NAME));

    install();
    SC_HANDLE service = OpenService(manager, ServiceName, SERVICE_ALL_ACCESS);
    QVERIFY(service);

    SERVICE_STATUS_PROCESS status;
    quint32 needed = 0;
    QVERIFY(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    QCOMPARE(needed, quint32(sizeof(SERVICE_STATUS_PROCESS)));
    QCOMPARE(status.dwCurrentState, quint32(SERVICE_STOPPED));
    QCOMPARE(status.dwServiceType, quint32(SERVICE_WIN32_OWN_PROCESS));
    QCOMPARE(status.dwProcessId, quint32(0));

    SERVICE_STATUS answer;
    QVERIFY(!ControlService(service, SERVICE_CONTROL_STOP, &answer));
    QCOMPARE(GetLastError(), quint32(ERROR_SERVICE_NOT_ACTIVE));

    QVERIFY(StartService(service));
    QVERIFY(!StartService(service));
    QCOMPARE(GetLastError(), quint32(ERROR_SERVICE_ALREADY_RUNNING));
    QVERIFY(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    QCOMPARE(status.dwCurrentState, quint32(SERVICE_RUNNING));
    QCOMPARE(status.dwControlsAccepted, quint32(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE));
    QVERIFY(status.dwProcessId > 0);
    QCOMPARE(::kill(pid_t(status.dwProcessId), 0), 0);

    QVERIFY(ControlService(service, SERVICE_CONTROL_PAUSE, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_PAUSED));
    QVERIFY(ControlService(service, SERVICE_CONTROL_INTERROGATE, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_PAUSED));
    QVERIFY(ControlService(service, SERVICE_CONTROL_CONTINUE, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_RUNNING));
    QVERIFY(ControlService(service, 255, &answer));
    QVERIFY(!ControlService(service, 5, &answer));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_PARAMETER));

    QVERIFY(ControlService(service, SERVICE_CONTROL_STOP, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_STOP_PENDING));
    QVERIFY(answer.dwWaitHint > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed)
                                 && status.dwCurrentState == SERVICE_STOPPED,
                             5000);
    QVERIFY(waitForEvent(QStringLiteral("stop")));
    QVERIFY(events().contains(QStringLiteral("command 255")));

    QVERIFY(CloseServiceHandle(service));
    QVERIFY(CloseServiceHandle(manager));
}

void TestServiceManager::handleAndArgumentErrors()
{
    install();
    SC_HANDLE manager = OpenSCManager(QString(), QString(), SC_MANAGER_CONNECT);
    QVERIFY(manager);
    QVERIFY(!OpenSCManager(QStringLiteral("other-host"), QString(), SC_MANAGER_CONNECT));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_PARAMETER));

    SERVICE_STATUS_PROCESS status;
    quint32 needed = 0;
    QVERIFY(!QueryServiceStatusEx(manager, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_HANDLE));

    SC_HANDLE queryOnly = OpenService(manager, ServiceName, SERVICE_QUERY_STATUS);
    QVERIFY(queryOnly);
    QVERIFY(!QueryServiceStatusEx(queryOnly, 1, &status, sizeof(status), &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_LEVEL));
    QVERIFY(!QueryServiceStatusEx(queryOnly, SC_STATUS_PROCESS_INFO, &status, 8, &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INSUFFICIENT_BUFFER));
    QCOMPARE(needed, quint32(sizeof(SERVICE_STATUS_PROCESS)));
    QVERIFY(!StartService(queryOnly));
    QCOMPARE(GetLastError(), quint32(ERROR_ACCESS_DENIED));
    SERVICE_STATUS answer;
    QVERIFY(!ControlService(queryOnly, SERVICE_CONTROL_STOP, &answer));
    QCOMPARE(GetLastError(), quint32(ERROR_ACCESS_DENIED));

    QVERIFY(CloseServiceHandle(queryOnly));
    QVERIFY(!CloseServiceHandle(queryOnly));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_HANDLE));
    QVERIFY(!QueryServiceStatusEx(queryOnly, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_HANDLE));
    QVERIFY(CloseServiceHandle(manager));
}

void TestServiceManager::controlsNotAccepted()
{
    qputenv("TESTSERVICE_SUSPENDABLE", "0");
    install();
    QCOMPARE(kit({}).exitCode, 0);
    ServiceState s;
    QCOMPARE(ServiceManager::queryStatus(ServiceName, &s), quint32(ERROR_SUCCESS));
    QCOMPARE(s.controlsAccepted, quint32(SERVICE_ACCEPT_STOP));
    QCOMPARE(ServiceManager::control(ServiceName, SERVICE_CONTROL_PAUSE, &s),
             quint32(ERROR_INVALID_SERVICE_CONTROL));
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
    QVERIFY(!events().contains(QStringLiteral("pause")));
}

void TestServiceManager::startFailures_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("account");
    QTest::addColumn<quint32>("error");

    QTest::newRow("program missing") << "/nonexistent/tellvane-test" << "" << quint32(ERROR_FILE_NOT_FOUND);
    // A program that never opens its control socket and ends.
    QTest::newRow("not a service") << "/bin/true" << "" << quint32(ERROR_SERVICE_REQUEST_TIMEOUT);
    QTest::newRow("unknown account") << TESTSERVICE_PATH << "no-such-user-4411" << quint32(ERROR_SERVICE_LOGON_FAILED);
}

void TestServiceManager::startFailures()
{
    QFETCH(QString, program);
    QFETCH(QString, account);
    QFETCH(quint32, error);

    ServiceRecord record;
    record.name = ServiceName;
    record.program = program;
    record.account = account;
    QCOMPARE(ServiceManager::createService(record), quint32(ERROR_SUCCESS));
    QCOMPARE(ServiceManager::startService(record, QStringList()), error);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
}

// The system shutting down reaches the service as SIGTERM: it stops cleanly.
void TestServiceManager::terminationSignalStops()
{
    install();
    QCOMPARE(kit({}).exitCode, 0);
    const quint32 pid = runningPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY(waitForEvent(QStringLiteral("destroyed")));
    QVERIFY(events().contains(QStringLiteral("stop")));
    QTRY_COMPARE_WITH_TIMEOUT(state(), quint32(SERVICE_STOPPED), 5000);
}

// Controls are served by the service's main thread: while it is busy, a
// status request waits for it.
void TestServiceManager::controlWaitsForBusyMainThread()
{
    install();
    QCOMPARE(kit({}).exitCode, 0);
    ServiceState s;
    QCOMPARE(ServiceManager::control(ServiceName, 200, &s), quint32(ERROR_SUCCESS));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QVERIFY2(timer.elapsed() >= 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

void TestServiceManager::execRunsWithoutManager()
{
    QProcess process;
    process.start(QString::fromLatin1(TESTSERVICE_PATH), { QStringLiteral("-e") });
    QVERIFY(process.waitForStarted());
    QVERIFY(waitForEvent(QStringLiteral("start")));
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("stop"), QStringLiteral("destroyed") }));
}

// Installed under an account, the service runs as that account.
void TestServiceManager::runsUnderAccount()
{
    if (::geteuid() != 0)
        QSKIP("only root can run a service as another account");
    const struct passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("no account nobody on this system");
    // The account must reach the manager's folder and the events file.
    QFile::setPermissions(_dir->path(), QFileDevice::Permissions(0x7777));
    QDir().mkpath(_dir->filePath(QStringLiteral("manager/run")));
    for (const char *sub : { "manager", "manager/run" })
        QFile::setPermissions(_dir->filePath(QString::fromLatin1(sub)), QFileDevice::Permissions(0x7777));

    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody"), QStringLiteral("unused") }).exitCode, 0);
    QCOMPARE(kit({}).exitCode, 0);
    QVERIFY(waitForEvent(QStringLiteral("start")));
    QCOMPARE(events().first(), QStringLiteral("start uid=%1 args=").arg(nobody->pw_uid));
    const quint32 pid = runningPid();
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1").arg(pid)).ownerId(), uint(nobody->pw_uid));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

void TestServiceManager::helpAndVersion()
{
    const KitRun help = kit({ QStringLiteral("-h") });
    QCOMPARE(help.exitCode, 0);
    for (const char *option : { "-i(nstall)", "-u(ninstall)", "-e(xec)", "-t(erminate)", "-p(ause)",
                                "-r(esume)", "-c(ommand) num", "-v(ersion)", "-h(elp)" })
        QVERIFY2(help.out.contains(QLatin1String(option)), option);

    const KitRun before = kit({ QStringLiteral("-v") });
    QCOMPARE(before.exitCode, 0);
    QVERIFY(before.out.contains(ServiceName));
    QVERIFY(before.out.contains(QString::fromLatin1(TESTSERVICE_PATH)));
    QVERIFY(before.out.contains(QStringLiteral("not installed and not running")));

    install();
    QCOMPARE(kit({}).exitCode, 0);
    const KitRun after = kit({ QStringLiteral("-version") });
    QVERIFY2(after.out.contains(QStringLiteral(" is installed and running")), qPrintable(after.out));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestServiceManager)
#include "tst_servicemanager.moc"
