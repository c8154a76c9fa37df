// The local service manager and the service kit, with a real service
// program (tvtestservice) installed, started and controlled in a private
// manager folder.
#include "common/settings/servicesettings.h"
#include "platform/servicemanager/processinfo.h"
#include "platform/servicemanager/servicecontrolmanager.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicepaths.h"
#include "platform/servicemanager/servicerecord.h"
#include "platform/servicemanager/servicestate.h"
#include "tests/fixtures/environmentguard.h"
#include "tests/fixtures/pidnamespace.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/servicetestcase.h"
#include "tests/fixtures/testserviceoptions.h"
#include "tests/fixtures/waituntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One variable of a running process's environment, as root may read it.
QByteArray environmentOf(quint32 pid, const QByteArray &name)
{
    // Reads the process's environment block from /proc, whose entries are separated by NUL bytes.
    // An empty result comes back both when the file cannot be opened and when the variable is
    // absent, so callers cannot tell those cases from a variable set to an empty value.
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &entry : file.readAll().split('\0')) {
        // The name is matched together with its '=' so that asking for USER does not match an
        // entry such as USERNAME=x. For the entry HOME=/home/a and the name HOME, mid(5) returns
        // /home/a.
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    }
    return QByteArray();
}

// The status as a Windows program queries it.
SERVICE_STATUS_PROCESS statusOf(const QString &name)
{
    // The status starts zeroed, so if the manager or the service cannot be opened, or the query
    // fails, the caller gets all zeros: state 0 and checkpoint 0.
    SERVICE_STATUS_PROCESS status = {};
    SC_HANDLE manager = OpenSCManager(QString(), QString(), SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenService(manager, name, SERVICE_QUERY_STATUS) : nullptr;
    quint32 needed = 0;
    if (service)
        QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, &status, sizeof status, &needed);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return status;
}

// The supplementary groups of a running process.
QList<uint> groupsOf(quint32 pid)
{
    // Parses the Groups: line of /proc/<pid>/status. After the seven characters of the label,
    // simplified() turns the tabs and runs of spaces into single spaces before the split.
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<uint> groups;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith("Groups:"))
            continue;
        for (const QByteArray &group : line.mid(7).simplified().split(' ')) {
            // A process with no supplementary groups leaves an empty line, which simplified() and
            // split() turn into one empty element; the check drops it.
            if (!group.isEmpty())
                groups << group.toUInt();
        }
    }
    // The list is sorted so that it compares equal to accountGroups() whatever order the kernel
    // lists the groups in.
    std::sort(groups.begin(), groups.end());
    return groups;
}

// The groups an account has at login.
QList<uint> accountGroups(const passwd *account)
{
    // getgrouplist() returns -1 when the buffer is too small and sets count to the number it
    // needs. The loop then grows the buffer and calls again. With 70 groups, the first call fails
    // and sets count to 70, the vector is resized to 70, and the second call succeeds. The
    // account's primary group pw_gid is included in the result.
    int count = 64;
    QVector<gid_t> groups(count);
    while (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
        groups.resize(count);
    QList<uint> sorted;
    // Only the first count entries are filled, so the copy stops there rather than at the vector's
    // size.
    for (int i = 0; i < count; ++i)
        sorted << groups.at(i);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

// Each private slot is one test case, run in its own turn by Qt Test. The cases drive the service
// through ServiceTestCase helpers such as kit(), install(), state(), events() and waitForEvent(),
// and through the Windows-style calls directly.
class TestServiceManager : public ServiceTestCase
{
    Q_OBJECT

private slots:
    void installKeepsNoPassword();
    void installUnknownAccount();
    void kitLifecycle();
    // Qt Test pairs each _data slot with the slot of the same name without the suffix, and runs
    // that slot once for each row added here.
    void kitFailures_data();
    void kitFailures();
    void startEndsWhileStarting();
    void startHandsArguments();
    void windowsCalls();
    void handleAndArgumentErrors();
    void controlsNotAccepted();
    void startFailures_data();
    void startFailures();
    void idOfTheServiceTakenByAnother();
    void terminationSignalStops_data();
    void terminationSignalStops();
    void busyMainThread();
    void execRunsWithoutManager();
    void startedAsServiceByHand_data();
    void startedAsServiceByHand();
    void runsUnderAccount();
    void accountTempFolderNoLink();
    void helpAndVersion();
    void fixedPlaces_data();
    void fixedPlaces();
};

// Installs under root with a password, then checks that the password never shows: not in the kit's
// output and not in the records file on disk. The record itself must still carry the program,
// description, start type and account.
void TestServiceManager::installKeepsNoPassword()
{
    const ProgramRun run = kit({ QStringLiteral("-i"), QStringLiteral("root"), QStringLiteral("pw-7781-secret") });
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains(QString::fromLatin1(TESTSERVICE_PATH)));
    QVERIFY(!run.out.contains(QStringLiteral("pw-7781-secret")));

    ServiceRecord record;
    QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SUCCESS));
    QCOMPARE(record.program, QString::fromLatin1(TESTSERVICE_PATH));
    QCOMPARE(record.description, QStringLiteral("A service for tests"));
    QCOMPARE(record.startType, quint32(SERVICE_AUTO_START));
    QCOMPARE(record.account, QStringLiteral("root"));

    // The check reads the raw records file, not just the parsed record, so a password written in
    // any field or comment would be caught.
    QFile records(ServicePaths::recordsFile());
    QVERIFY(records.open(QIODevice::ReadOnly));
    QVERIFY(!records.readAll().contains("pw-7781-secret"));

    // "-install" is the long form of -i. A second install of a name that already has a record must
    // fail with exit code 1.
    const ProgramRun again = kit({ QStringLiteral("-install") });
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.out.contains(QStringLiteral("error 1073")), qPrintable(again.out));
}

// An account that does not exist is refused at once, not at the first start.
void TestServiceManager::installUnknownAccount()
{
    const ProgramRun run = kit({ QStringLiteral("-i"), QStringLiteral("no-such-user-4411") });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(QStringLiteral("could not be installed (error 1057: The account name is invalid or does "
                                             "not exist, or the password is invalid for the account name "
                                             "specified.)")),
             qPrintable(run.out));
    ServiceRecord record;
    // A refused install leaves no record behind, so a later findService() finds nothing.
    QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SERVICE_DOES_NOT_EXIST));
}

// Install, start, pause, resume, a custom code, stop and uninstall through
// the kit's options, as a user at a prompt would.
void TestServiceManager::kitLifecycle()
{
    // A fresh install leaves the service stopped. The kit with no options starts it, and the start
    // event is waited for because the event file can lag behind the state.
    QCOMPARE(kit({ QStringLiteral("-i") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));

    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QVERIFY(waitForEvent(QStringLiteral("start")));

    QCOMPARE(kit({ QStringLiteral("-p") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_PAUSED));
    // "-resume" is the long form of -r, and 130 is a user-defined code that the service records as
    // "command 130".
    QCOMPARE(kit({ QStringLiteral("-resume") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QCOMPARE(kit({ QStringLiteral("-c"), QStringLiteral("130") }).exitCode, 0);

    // The pid is taken before the stop so the case can check afterwards that the process itself
    // has ended, not only that the manager reports it stopped.
    const quint32 pid = runningPid();
    QVERIFY(pid > 0);
    const ProgramRun stop = kit({ QStringLiteral("-t") });
    QCOMPARE(stop.exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessInfo::isRunning(pid), 5000);
    QVERIFY(waitForEvent(QStringLiteral("destroyed")));
    // The full list is compared in order. The service was installed without an account, so it runs
    // under the test's own uid, and with no start arguments "args=" is empty.
    QCOMPARE(events(), (QStringList { QStringLiteral("start uid=%1 args=").arg(::getuid()),
                                      QStringLiteral("pause"), QStringLiteral("resume"),
                                      QStringLiteral("command 130"), QStringLiteral("stop"),
                                      QStringLiteral("destroyed") }));

    // Uninstalling removes the record, so the name is no longer found.
    QCOMPARE(kit({ QStringLiteral("-u") }).exitCode, 0);
    ServiceRecord record;
    QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SERVICE_DOES_NOT_EXIST));
}

// Each row gives the preconditions (installed and running), the kit's arguments, and a text that
// the kit's output must contain. Every row expects exit code 1.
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
    QTest::newRow("command not a number") << true << true << QStringList { "-c", "x" } << "error 87";
    // Only user-defined codes: the standard controls have options of their own.
    QTest::newRow("command 1, the stop code") << true << true << QStringList { "-c", "1" } << "error 87";
    QTest::newRow("command 2, the pause code") << true << true << QStringList { "-c", "2" } << "error 87";
    QTest::newRow("command 3, the continue code") << true << true << QStringList { "-c", "3" } << "error 87";
    QTest::newRow("command 4, the status code") << true << true << QStringList { "-c", "4" } << "error 87";
    // Together with the other cases in this file, these rows bracket the user codes that are
    // accepted: 127 and 256 are refused here, while 130, 200 and 255 are accepted elsewhere.
    QTest::newRow("command 5") << true << true << QStringList { "-c", "5" } << "error 87";
    QTest::newRow("command 127") << true << true << QStringList { "-c", "127" } << "error 87";
    QTest::newRow("command 256") << true << true << QStringList { "-c", "256" } << "error 87";
    // "-command" is the long form of -c. A negative number is refused like a code out of range.
    QTest::newRow("command -1") << true << true << QStringList { "-command", "-1" } << "error 87";
}

void TestServiceManager::kitFailures()
{
    QFETCH(bool, installed);
    QFETCH(bool, running);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    // The preconditions are set up before the kit is run with the arguments under test.
    if (installed)
        install();
    if (running)
        QCOMPARE(kit({}).exitCode, 0);
    const ProgramRun run = kit(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(error), qPrintable(run.out));
    // A failed command must leave the state where it was.
    QCOMPARE(state(), running ? quint32(SERVICE_RUNNING) : quint32(SERVICE_STOPPED));
    if (!running)
        return;
    // Nothing reached the service.
    QCOMPARE(events().size(), 1);
    // The case stops the service so that nothing is left running for the cleanup.
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

// The process ends inside start(), after it has reported itself: the
// start from a prompt fails with the code of a process that ended
// unexpectedly.
void TestServiceManager::startEndsWhileStarting()
{
    // The variable tells the test service to end inside its start(). A single event means it got
    // as far as recording its start and no further.
    qputenv("TESTSERVICE_END_IN_START", "1");
    install();
    const ProgramRun run = kit({});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(QStringLiteral("error 1067: The process terminated unexpectedly.")),
             qPrintable(run.out));
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    QCOMPARE(events().size(), 1);
}

void TestServiceManager::startHandsArguments()
{
    install();
    // The arguments are handed to the service as they stand, "-s" included. The event joins them
    // with spaces, so the single argument "x y" looks the same there as two separate arguments
    // would.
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
    // Before the install, opening the name fails and the reason is left in GetLastError().
    QVERIFY(!OpenService(manager, ServiceName, SERVICE_ALL_ACCESS));
    QCOMPARE(GetLastError(), quint32(ERROR_SERVICE_DOES_NOT_EXIST));
    // A name containing a slash is refused as invalid rather than reported as missing.
    QVERIFY(!OpenService(manager, QStringLiteral("a/b"), SERVICE_ALL_ACCESS));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_NAME));

    install();
    SC_HANDLE service = OpenService(manager, ServiceName, SERVICE_ALL_ACCESS);
    QVERIFY(service);

    SERVICE_STATUS_PROCESS status;
    quint32 needed = 0;
    QVERIFY(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    // needed is set to the full structure size even when the call succeeds.
    QCOMPARE(needed, quint32(sizeof(SERVICE_STATUS_PROCESS)));
    QCOMPARE(status.dwCurrentState, quint32(SERVICE_STOPPED));
    QCOMPARE(status.dwServiceType, quint32(SERVICE_WIN32_OWN_PROCESS));
    // A stopped service has no process, so its process id is 0.
    QCOMPARE(status.dwProcessId, quint32(0));

    SERVICE_STATUS answer;
    QVERIFY(!ControlService(service, SERVICE_CONTROL_STOP, &answer));
    QCOMPARE(GetLastError(), quint32(ERROR_SERVICE_NOT_ACTIVE));

    // A second StartService() while the service is running fails instead of starting a second
    // process.
    QVERIFY(StartService(service));
    QVERIFY(!StartService(service));
    QCOMPARE(GetLastError(), quint32(ERROR_SERVICE_ALREADY_RUNNING));
    // A start returns once the service has reported itself; it may still be
    // in its start().
    QVERIFY(waitUntil([this] { return state() != SERVICE_START_PENDING; }, 5000));
    QVERIFY(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    QCOMPARE(status.dwCurrentState, quint32(SERVICE_RUNNING));
    // With TESTSERVICE_SUSPENDABLE unset, the service accepts both stop and pause/continue.
    QCOMPARE(status.dwControlsAccepted, quint32(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE));
    QVERIFY(status.dwProcessId > 0);
    // Signal 0 delivers nothing; kill() only checks that a process with this id exists.
    QCOMPARE(::kill(pid_t(status.dwProcessId), 0), 0);

    QVERIFY(ControlService(service, SERVICE_CONTROL_PAUSE, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_PAUSED));
    // INTERROGATE reports the current state without changing it, so the service stays paused.
    QVERIFY(ControlService(service, SERVICE_CONTROL_INTERROGATE, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_PAUSED));
    QVERIFY(ControlService(service, SERVICE_CONTROL_CONTINUE, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_RUNNING));
    // 255 is accepted as a user-defined code, while 5 is refused with an invalid-parameter error.
    QVERIFY(ControlService(service, 255, &answer));
    QVERIFY(!ControlService(service, 5, &answer));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_PARAMETER));

    // A stop answers at once with STOP_PENDING and a nonzero wait hint. The final STOPPED state is
    // then polled for up to five seconds.
    QVERIFY(ControlService(service, SERVICE_CONTROL_STOP, &answer));
    QCOMPARE(answer.dwCurrentState, quint32(SERVICE_STOP_PENDING));
    QVERIFY(answer.dwWaitHint > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed)
                                 && status.dwCurrentState == SERVICE_STOPPED,
                             5000);
    QVERIFY(waitForEvent(QStringLiteral("stop")));
    // The custom code sent before the stop did reach the service.
    QVERIFY(events().contains(QStringLiteral("command 255")));

    QVERIFY(CloseServiceHandle(service));
    QVERIFY(CloseServiceHandle(manager));
}

void TestServiceManager::handleAndArgumentErrors()
{
    install();
    SC_HANDLE manager = OpenSCManager(QString(), QString(), SC_MANAGER_CONNECT);
    QVERIFY(manager);
    // Only the local machine is served; any other host name is refused.
    QVERIFY(!OpenSCManager(QStringLiteral("other-host"), QString(), SC_MANAGER_CONNECT));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_PARAMETER));

    SERVICE_STATUS_PROCESS status;
    quint32 needed = 0;
    // A manager handle used where a service handle is expected is rejected as invalid.
    QVERIFY(!QueryServiceStatusEx(manager, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_HANDLE));

    SC_HANDLE queryOnly = OpenService(manager, ServiceName, SERVICE_QUERY_STATUS);
    QVERIFY(queryOnly);
    // Only the SC_STATUS_PROCESS_INFO level is supported; level 1 is refused.
    QVERIFY(!QueryServiceStatusEx(queryOnly, 1, &status, sizeof(status), &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_LEVEL));
    // An 8-byte buffer is too small. needed reports the full size so the caller can retry with
    // enough room.
    QVERIFY(!QueryServiceStatusEx(queryOnly, SC_STATUS_PROCESS_INFO, &status, 8, &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INSUFFICIENT_BUFFER));
    QCOMPARE(needed, quint32(sizeof(SERVICE_STATUS_PROCESS)));
    // Access is checked for each handle: a handle opened only for SERVICE_QUERY_STATUS can neither
    // start nor control the service.
    QVERIFY(!StartService(queryOnly));
    QCOMPARE(GetLastError(), quint32(ERROR_ACCESS_DENIED));
    SERVICE_STATUS answer;
    QVERIFY(!ControlService(queryOnly, SERVICE_CONTROL_STOP, &answer));
    QCOMPARE(GetLastError(), quint32(ERROR_ACCESS_DENIED));

    QVERIFY(CloseServiceHandle(queryOnly));
    // Once closed, a handle is invalid. Closing it again and querying through it both fail.
    QVERIFY(!CloseServiceHandle(queryOnly));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_HANDLE));
    QVERIFY(!QueryServiceStatusEx(queryOnly, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed));
    QCOMPARE(GetLastError(), quint32(ERROR_INVALID_HANDLE));
    QVERIFY(CloseServiceHandle(manager));
}

void TestServiceManager::controlsNotAccepted()
{
    // The service, told it cannot be suspended, reports that it accepts only stop. The manager
    // then refuses a pause without passing it on: the state stays RUNNING and no pause event is
    // recorded.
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

    // A program path that does not exist fails the start with a file-not-found error.
    QTest::newRow("program missing") << "/nonexistent/tellvane-test" << "" << quint32(ERROR_FILE_NOT_FOUND);
    // A program that never reports itself and ends.
    QTest::newRow("not a service") << "/bin/true" << "" << quint32(ERROR_PROCESS_ABORTED);
}

void TestServiceManager::startFailures()
{
    QFETCH(QString, program);
    QFETCH(QString, account);
    QFETCH(quint32, error);

    // The record is made directly through ServiceManager, not through the kit, so any program path
    // and account can be stored.
    ServiceRecord record;
    record.name = ServiceName;
    record.program = program;
    record.account = account;
    QCOMPARE(ServiceManager::createService(record), quint32(ERROR_SUCCESS));
    QCOMPARE(ServiceManager::startService(record, QStringList()), error);
    // After either failure the manager reports the service as stopped.
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
}

// The service has ended and its id is now another process's: that process
// is not the service. -v says it does not run, and it starts again. The
// ids are those of a pid namespace of the case's own, where the ended
// service's id is given to another process on purpose.
void TestServiceManager::idOfTheServiceTakenByAnother()
{
    // Without root, or when the namespace cannot be made, the case reports its missing
    // prerequisite.
    if (::geteuid() != 0)
        MISSING_PREREQUISITE("only root can make a pid namespace");
    const PidNamespace ids;
    if (!ids.failure().isEmpty())
        MISSING_PREREQUISITE(qPrintable(ids.failure()));
    // The ids the service notes there are other processes' outside: they
    // are kept apart from the events whose processes the cleanup ends.
    const TestServiceEvents inside(folder() + QStringLiteral("/events-in-namespace.txt"));
    qputenv("TESTSERVICE_EVENTS", QFile::encodeName(inside.file()));
    TestServiceOptions::save();
    install();
    const QString started = QStringLiteral("The service TestService has been started.\n");
    // The whole output is compared, so an extra warning line would also fail the case.
    QCOMPARE(ids.run(program(), {}).out, started);
    // Exactly one pid must have been recorded inside the namespace. Its reuse is waited for next.
    const QList<qint64> pids = inside.pids();
    QCOMPARE(pids.size(), 1);
    QCOMPARE(ids.run(program(), { QStringLiteral("-t") }).exitCode, 0);
    // holdId() succeeds once another process in the namespace holds the ended service's id. The
    // wait allows up to ten seconds.
    QVERIFY2(waitUntil([&] { return ids.holdId(pids.first()); }, 10000),
             "the ended service's id was not given to another process");

    // Although a live process now has the recorded id, -v must still report the service as not
    // running.
    const ProgramRun version = ids.run(program(), { QStringLiteral("-v") });
    QVERIFY2(version.out.contains(QStringLiteral(" is installed and not running.")), qPrintable(version.out));
    QCOMPARE(ids.run(program(), {}).out, started);
    // Two start events show that the second start really launched the service again.
    QCOMPARE(inside.events().filter(QStringLiteral("start uid=")).size(), 2);
    QCOMPARE(ids.run(program(), { QStringLiteral("-t") }).exitCode, 0);
}

void TestServiceManager::terminationSignalStops_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("idle") << false;
    QTest::newRow("busy with work") << true;
}

// The system shutting down reaches the service as SIGTERM: it stops
// cleanly. A service busy with work in hand shows the stop as pending at
// once, and stops once that work is done.
void TestServiceManager::terminationSignalStops()
{
    // The service stays busy until this file exists, so the case decides when the work in hand is
    // done.
    QFETCH(bool, busy);
    const QString workDone = folder() + QStringLiteral("/work-done");
    qputenv("TESTSERVICE_BUSY_UNTIL", QFile::encodeName(workDone));
    install();
    QCOMPARE(kit({}).exitCode, 0);
    const quint32 pid = runningPid();
    QVERIFY(pid > 0);
    ServiceState s;
    if (busy) {
        // Code 200 sets the service to work, and the case waits for its "busy" event before
        // sending the signal.
        QCOMPARE(ServiceManager::control(ServiceName, 200, &s), quint32(ERROR_SUCCESS));
        QVERIFY(waitForEvent(QStringLiteral("busy")));
    }
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    if (busy) {
        // While busy, the manager shows STOP_PENDING within a second of the signal, before the
        // work is done.
        QTRY_COMPARE_WITH_TIMEOUT(state(), quint32(SERVICE_STOP_PENDING), 1000);
        QVERIFY(!events().contains(QStringLiteral("busy done")));
        // Creating the file ends the work, which lets the pending stop go ahead.
        QVERIFY(QFile(workDone).open(QIODevice::WriteOnly));
    }
    QVERIFY(waitForEvent(QStringLiteral("destroyed"), 10000));
    // When busy, the events before the stop are start, command 200, busy and busy done, so mid(4)
    // skips those four. When idle, only start comes first and mid(1) skips it. Either way stop and
    // destroyed must follow.
    QCOMPARE(events().mid(busy ? 4 : 1), (QStringList { QStringLiteral("stop"), QStringLiteral("destroyed") }));
    QTRY_COMPARE_WITH_TIMEOUT(state(), quint32(SERVICE_STOPPED), 5000);
}

// While the service's main thread is busy (code 200, as with a long
// request), the manager answers status at once from what the service last
// reported. Pause waits for the work in hand; a stop is taken at once,
// reported as pending, and carried out when that work is done. Meanwhile
// the service takes no more work, and its checkpoint moves on.
void TestServiceManager::busyMainThread()
{
    // Each command 200 keeps the service's main thread busy for 5000 ms.
    qputenv("TESTSERVICE_BUSY_MS", "5000");
    install();
    QCOMPARE(kit({}).exitCode, 0);
    ServiceState s;
    QCOMPARE(ServiceManager::control(ServiceName, 200, &s), quint32(ERROR_SUCCESS));
    QVERIFY(waitForEvent(QStringLiteral("busy")));

    QElapsedTimer timer;
    timer.start();
    // The status must come back within a second, while the main thread is still busy.
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    const ProgramRun version = kit({ QStringLiteral("-v") });
    QVERIFY2(version.out.contains(QStringLiteral(" is installed and running")), qPrintable(version.out));
    QVERIFY(!events().contains(QStringLiteral("busy done")));

    // The pause waits for the work in hand. It returns PAUSED only after "busy done", and the
    // pause event comes after it.
    QCOMPARE(ServiceManager::control(ServiceName, SERVICE_CONTROL_PAUSE, &s), quint32(ERROR_SUCCESS));
    QCOMPARE(s.currentState, quint32(SERVICE_PAUSED));
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("command 200"), QStringLiteral("busy"),
                                             QStringLiteral("busy done"), QStringLiteral("pause") }));

    // Work is sent again, this time while the service is paused. The second "busy" event shows
    // that it has begun.
    QCOMPARE(ServiceManager::control(ServiceName, 200, &s), quint32(ERROR_SUCCESS));
    QTRY_COMPARE(events().count(QStringLiteral("busy")), 2);
    timer.restart();
    // The stop must not wait for the 5000 ms of work: it answers at once with STOP_PENDING and a
    // wait hint.
    QCOMPARE(ServiceManager::control(ServiceName, SERVICE_CONTROL_STOP, &s), quint32(ERROR_SUCCESS));
    QCOMPARE(s.currentState, quint32(SERVICE_STOP_PENDING));
    QVERIFY(s.waitHint > 0);
    QCOMPARE(state(), quint32(SERVICE_STOP_PENDING));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // A second stop is refused while it stops; so are pause and custom
    // codes, at once.
    QCOMPARE(ServiceManager::control(ServiceName, SERVICE_CONTROL_STOP, &s),
             quint32(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    timer.restart();
    QCOMPARE(ServiceManager::control(ServiceName, SERVICE_CONTROL_PAUSE, &s),
             quint32(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    QCOMPARE(ServiceManager::control(ServiceName, 130, &s), quint32(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));

    // The checkpoint is sampled and must rise twice, each time within two seconds, while the stop
    // is pending. The wait hint must stay above 1000 ms.
    const SERVICE_STATUS_PROCESS taken = statusOf(ServiceName);
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(ServiceName).dwCheckPoint > taken.dwCheckPoint, 2000);
    const SERVICE_STATUS_PROCESS moved = statusOf(ServiceName);
    QCOMPARE(moved.dwCurrentState, quint32(SERVICE_STOP_PENDING));
    QVERIFY2(moved.dwWaitHint > 1000, qPrintable(QString::number(moved.dwWaitHint)));
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(ServiceName).dwCheckPoint > moved.dwCheckPoint, 2000);
    // After both checkpoint rises, the second piece of work is still running, so "busy done" has
    // been recorded only once.
    QCOMPARE(events().count(QStringLiteral("busy done")), 1);

    QTRY_COMPARE_WITH_TIMEOUT(state(), quint32(SERVICE_STOPPED), 10000);
    // The first five events are start, command 200, busy, busy done and pause. What follows must
    // be the second piece of work and then the stop.
    QCOMPARE(events().mid(5), (QStringList { QStringLiteral("command 200"), QStringLiteral("busy"),
                                             QStringLiteral("busy done"), QStringLiteral("stop"),
                                             QStringLiteral("destroyed") }));
}

void TestServiceManager::execRunsWithoutManager()
{
    QProcess process;
    // With -e the program runs in the foreground, without the manager. The manager never learns of
    // it, so the state stays STOPPED.
    process.start(QString::fromLatin1(TESTSERVICE_PATH), { QStringLiteral("-e") });
    QVERIFY(process.waitForStarted());
    QVERIFY(waitForEvent(QStringLiteral("start")));
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    // terminate() sends SIGTERM, which must lead to a clean exit with code 0 and the stop and
    // destroyed events.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("stop"), QStringLiteral("destroyed") }));
}

void TestServiceManager::startedAsServiceByHand_data()
{
    // descriptors is the redirection text added to the program's exec line. refusal is the exact
    // message expected on standard error.
    QTest::addColumn<QString>("descriptors");
    QTest::addColumn<QString>("refusal");

    const QString noStatusFile = QStringLiteral("descriptor 3 is not the status file the service manager opens "
                                                "for its service");
    const QString noControlSocket = QStringLiteral("descriptor 4 is not the control socket the service manager "
                                                   "binds for its service");
    // Both descriptors closed: the status file on descriptor 3 is checked first, so its message is
    // the one expected.
    QTest::newRow("neither") << "3>&- 4>&-" << noStatusFile;
    QTest::newRow("status file read-only") << "3<\"$1\" 4>&-" << noStatusFile;
    // Descriptor 3 now passes as a writable file, so the refusal moves on to descriptor 4, which
    // is a regular file and not a socket.
    QTest::newRow("a file for the control socket") << "3>>\"$1\" 4>>\"$1\"" << noControlSocket;
}

// A program given the role of the service in its environment but not what
// the manager hands down with it, as by hand, says so and runs nothing.
void TestServiceManager::startedAsServiceByHand()
{
    QFETCH(QString, descriptors);
    QFETCH(QString, refusal);

    const QString file = folder() + QStringLiteral("/handed");
    QFile handed(file);
    QVERIFY(handed.open(QIODevice::WriteOnly));
    handed.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TELLVANE_SERVICE_STARTED_AS"), ServiceName);
    // In sh -c, "$0" is program() and "$1" is the file. exec replaces the shell, so the
    // redirections apply to the program itself: the row "3<\"$1\" 4>&-" runs the program with the
    // file open read-only on 3 and with 4 closed.
    const ProgramRun run = runProgram(QStringLiteral("/bin/sh"),
                                      { QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + descriptors,
                                        program(), file },
                                      environment, QProcess::SeparateChannels, 10000);
    QCOMPARE(run.exitCode, 1);
    // The whole of standard error is compared: the service name, a colon, and the refusal.
    QCOMPARE(run.err, QStringLiteral("%1: %2\n").arg(ServiceName, refusal));
    // No events means the refused program ran no service code at all.
    QCOMPARE(events(), QStringList());
}

// Installed under an account, the service runs as that account, with the
// account's names, home, shell and groups and a temporary folder of the
// account alone, and is controlled like one under root. Its folder stays
// root's: the account has nothing there to write but, through the handle
// it was given, its status.
void TestServiceManager::runsUnderAccount()
{
    // The case returns without checking anything when otherAccount() gives no account.
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;

    // The password "unused" is passed only because the kit takes one with the account.
    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody"), QStringLiteral("unused") }).exitCode, 0);
    const ProgramRun start = kit({});
    QVERIFY2(start.exitCode == 0, qPrintable(start.out));
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    const QStringList started = events();
    QVERIFY(!started.isEmpty());
    QCOMPARE(started.first(), QStringLiteral("start uid=%1 args=").arg(nobody->pw_uid));
    // The owner of /proc/<pid> shows the real account the process runs as.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1").arg(runningPid())).ownerId(), uint(nobody->pw_uid));

    struct stat place;
    QCOMPARE(::stat(QFile::encodeName(ServicePaths::serviceFolder(ServiceName)).constData(), &place), 0);
    QCOMPARE(place.st_uid, uid_t(0));
    // Masking with 07777 keeps the permission bits and drops the file type, so the comparison is
    // with exactly 0755.
    QCOMPARE(place.st_mode & 07777, mode_t(0755));
    QCOMPARE(::stat(QFile::encodeName(ServicePaths::serviceFolder(ServiceName) + QStringLiteral("/control")).constData(), &place), 0);
    QVERIFY(S_ISSOCK(place.st_mode));
    QCOMPARE(place.st_uid, uid_t(0));
    QCOMPARE(place.st_mode & 07777, mode_t(0600));
    QCOMPARE(environmentOf(runningPid(), "USER"), QByteArray(nobody->pw_name));
    QCOMPARE(environmentOf(runningPid(), "LOGNAME"), QByteArray(nobody->pw_name));
    QCOMPARE(environmentOf(runningPid(), "HOME"), QByteArray(nobody->pw_dir));
    QCOMPARE(environmentOf(runningPid(), "SHELL"), QByteArray(nobody->pw_shell));
    // The groups must match the account's full login groups, supplementary ones included.
    QCOMPARE(groupsOf(runningPid()), accountGroups(nobody));
    // The temporary folder sits under the manager's folder, is named after the account, and
    // belongs to the account alone with mode 0700.
    const QString temp = folder() + QStringLiteral("/manager/tmp/nobody");
    QCOMPARE(environmentOf(runningPid(), "TMPDIR"), QFile::encodeName(temp));
    QCOMPARE(::stat(QFile::encodeName(temp).constData(), &place), 0);
    QCOMPARE(place.st_uid, nobody->pw_uid);
    QCOMPARE(place.st_mode & 07777, mode_t(0700));

    QCOMPARE(kit({ QStringLiteral("-p") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_PAUSED));
    QCOMPARE(kit({ QStringLiteral("-r") }).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-c"), QStringLiteral("130") }).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    QVERIFY(waitForEvent(QStringLiteral("destroyed")));
    // mid(1) skips the start event, which was already checked with its uid.
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("pause"), QStringLiteral("resume"),
                                             QStringLiteral("command 130"), QStringLiteral("stop"),
                                             QStringLiteral("destroyed") }));
}

// Whatever has put a link where the account's temporary folder belongs,
// the manager hands nothing behind it to the account: the start fails.
void TestServiceManager::accountTempFolderNoLink()
{
    if (!otherAccount())
        return;
    // QTemporaryDir creates its folder owned by root, with mode 0700. The link is put where the
    // account's temporary folder belongs and points at it.
    QTemporaryDir rootsOwn;
    QVERIFY(QDir().mkpath(folder() + QStringLiteral("/manager/tmp")));
    QVERIFY(QFile::link(rootsOwn.path(), folder() + QStringLiteral("/manager/tmp/nobody")));

    ServiceRecord record;
    record.name = ServiceName;
    record.program = program();
    record.account = QStringLiteral("nobody");
    QCOMPARE(ServiceManager::createService(record), quint32(ERROR_SUCCESS));
    // The start must fail with access denied rather than follow the link.
    QCOMPARE(ServiceManager::startService(record, QStringList()), quint32(ERROR_ACCESS_DENIED));
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    struct stat place;
    // The folder behind the link keeps root as its owner and its 0700 mode: nothing was handed
    // over to the account.
    QCOMPARE(::stat(QFile::encodeName(rootsOwn.path()).constData(), &place), 0);
    QCOMPARE(place.st_uid, uid_t(0));
    QCOMPARE(place.st_mode & 07777, mode_t(0700));
}

void TestServiceManager::helpAndVersion()
{
    const ProgramRun help = kit({ QStringLiteral("-h") });
    QCOMPARE(help.exitCode, 0);
    // Each option is listed with the rest of its long form in parentheses.
    for (const char *option : { "-i(nstall)", "-u(ninstall)", "-e(xec)", "-t(erminate)", "-p(ause)",
                                "-r(esume)", "-c(ommand) num", "-v(ersion)", "-h(elp)" })
        QVERIFY2(help.out.contains(QLatin1String(option)), option);

    // Before any install, -v names the service and the program's path and reports it as neither
    // installed nor running.
    const ProgramRun before = kit({ QStringLiteral("-v") });
    QCOMPARE(before.exitCode, 0);
    QVERIFY(before.out.contains(ServiceName));
    QVERIFY(before.out.contains(QString::fromLatin1(TESTSERVICE_PATH)));
    QVERIFY(before.out.contains(QStringLiteral("not installed and not running")));

    install();
    QCOMPARE(kit({}).exitCode, 0);
    // "-version" is the long form of -v.
    const ProgramRun after = kit({ QStringLiteral("-version") });
    QVERIFY2(after.out.contains(QStringLiteral(" is installed and running")), qPrintable(after.out));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

void TestServiceManager::fixedPlaces_data()
{
    // An empty root makes the case unset the manager's root variable, so the host's fixed paths
    // are expected.
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("settings");
    QTest::newRow("the host's") << QString() << "/etc/xdg/tellvane-servicemanager/services.conf"
                                << "/etc/xdg/Zarnex_Ltd/Tellvane.conf";
    QTest::newRow("a private manager's") << "/srv/tellvane" << "/srv/tellvane/services.conf"
                                         << "/srv/tellvane/etc/xdg/Zarnex_Ltd/Tellvane.conf";
}

// The records and the settings lie where they lie whatever a desktop
// session sets in XDG_CONFIG_DIRS: only the manager's folder moves them.
// Nothing is written here.
void TestServiceManager::fixedPlaces()
{
    QFETCH(QString, root);
    QFETCH(QString, records);
    QFETCH(QString, settings);
    EnvironmentGuard environment;
    // XDG_CONFIG_DIRS is set to put another folder first. QSettings on Unix looks in these folders
    // for system-wide settings, so the expected paths show that the settings do not follow this
    // variable.
    environment.set("XDG_CONFIG_DIRS", QFile::encodeName(folder()) + "/kdedefaults:/etc/xdg");
    if (root.isEmpty())
        environment.unset("TELLVANE_SERVICE_ROOT");
    else
        environment.set("TELLVANE_SERVICE_ROOT", QFile::encodeName(root));
    QCOMPARE(ServicePaths::recordsFile(), records);
    // Only the file name is compared; the settings are opened but nothing is written.
    const std::unique_ptr<QSettings> opened = openServiceSettings();
    QCOMPARE(opened->fileName(), settings);
}

// Provides main() with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestServiceManager)
#include "tst_servicemanager.moc"
