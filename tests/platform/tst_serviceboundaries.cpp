// What a service's account, and the service itself, can do to root's tools
// and to the other services: whatever it tries, -v answers at once, -t, -u,
// boot and shutdown end within their own bounds and act on the right
// service, and nothing is read without bound. The real manager with the
// stand-in service under the account nobody beside a second service of
// root's, and a rogue service program.
#include "platform/servicemanager/processinfo.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicepaths.h"
#include "platform/servicemanager/servicerecord.h"
#include "platform/servicemanager/servicestate.h"
#include "tests/fixtures/accountprogram.h"
#include "tests/fixtures/managedservice.h"
#include "tests/fixtures/servicetestcase.h"
#include "tests/fixtures/testserviceevents.h"
#include "tests/fixtures/waituntil.h"
#include "tests/fixtures/testserviceoptions.h"
#include "tests/fixtures/testumask.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QString OtherName = QStringLiteral("OtherService");

// What the account tries in the service's folder.
enum Attempt {
    StatusFifo,
    StatusLinkToZero,
    StatusOverwritten,
    ProcessLinkToZero,
    ProcessOverwritten,
    ControlLinkToOther,
    LockTaken,
    StartLockTaken,
    EntryPlanted,
    FolderRenamed,
};

QByteArray entry(const QString &name, const char *file)
{
    return QFile::encodeName(ServicePaths::serviceFolder(name)) + '/' + file;
}

// Replaces the entry: gone first, whatever it was.
bool replaced(const QByteArray &path)
{
    return ::unlink(path.constData()) == 0 || errno == ENOENT;
}

// Work done as the account where it may write for the moment: the folder
// is opened to everyone for that moment, as an administrator's slip might
// open it, and has its mode back afterwards. What the account made there
// stays its own.
bool doInOpenedFolder(const passwd *account, const QByteArray &folder, const std::function<bool()> &work)
{
    struct stat was;
    if (::stat(folder.constData(), &was) != 0 || ::chmod(folder.constData(), 0777) != 0)
        return false;
    const bool done = doAsAccount(account, work);
    return ::chmod(folder.constData(), was.st_mode & 07777) == 0 && done;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contentOf(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The account's own entry in the place of the service's entry: a link to
// the other service's, or a copy of it. False when it cannot be made.
bool plantOthersEntry(const passwd *account, const QString &service, const char *name, bool link)
{
    const QByteArray planted = entry(service, name);
    const QByteArray others = entry(OtherName, name);
    const QByteArray content = contentOf(others);
    const QByteArray serviceFolder = QFile::encodeName(ServicePaths::serviceFolder(service));
    const bool made = !content.isEmpty() && doInOpenedFolder(account, serviceFolder, [&] {
        if (!replaced(planted))
            return false;
        if (link)
            return ::symlink(others.constData(), planted.constData()) == 0;
        const int fd = ::open(planted.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool written = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
        return ::close(fd) == 0 && written;
    });
    struct stat entryStat;
    return made && ::lstat(planted.constData(), &entryStat) == 0 && entryStat.st_uid == account->pw_uid;
}

// A second service, run as root, that the account must not reach through
// the first; ended by its id when the case is over if it still runs,
// whether the manager still knows it or only its own notes do.
class OtherService
{
public:
    explicit OtherService(const QString &folder)
        : _events(folder + QStringLiteral("/other-events.txt"))
    {
    }
    ~OtherService()
    {
        ManagedService(OtherName).kill();
        for (const qint64 pid : TestServiceEvents(_events).pids()) {
            if (ProcessInfo::isRunning(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    }

    // The service takes the options saved for its name.
    bool start(const QString &program) const
    {
        const QByteArray events = qgetenv("TESTSERVICE_EVENTS");
        qputenv("TESTSERVICE_NAME", OtherName.toLocal8Bit());
        qputenv("TESTSERVICE_EVENTS", QFile::encodeName(_events));
        TestServiceOptions::save();
        ServiceRecord record;
        record.name = OtherName;
        record.program = program;
        record.startType = SERVICE_AUTO_START;
        const bool started = ServiceManager::createService(record) == ERROR_SUCCESS
            && ServiceManager::startService(record, QStringList()) == ERROR_SUCCESS;
        qunsetenv("TESTSERVICE_NAME");
        qputenv("TESTSERVICE_EVENTS", events);
        return started && ManagedService(OtherName).waitForState(SERVICE_RUNNING);
    }
    quint32 state() const { return ManagedService(OtherName).state(); }
    QStringList events() const { return TestServiceEvents(_events).events(); }

private:
    QString _events;
};

// The processes the account left holding something, ended with the case.
class Holders
{
public:
    ~Holders()
    {
        for (const qint64 pid : _pids)
            endHeld(pid);
    }
    void add(qint64 pid) { _pids.push_back(pid); }

private:
    std::vector<qint64> _pids;
};

} // namespace

class TestServiceBoundaries : public ServiceTestCase
{
    Q_OBJECT

private slots:
    void accountCannotChangeTheFolder_data();
    void accountCannotChangeTheFolder();
    void olderFolderReplaced();
    void recordOfTheAccountsNotRead_data();
    void recordOfTheAccountsNotRead();
    void reportOfTheAccountsNotRead_data();
    void reportOfTheAccountsNotRead();
    void linkInPlaceOfTheFolder_data();
    void linkInPlaceOfTheFolder();
    void writableRuntimeFolderNotTrusted_data();
    void writableRuntimeFolderNotTrusted();
    void anyUserReadsTheState_data();
    void anyUserReadsTheState();
    void rogueService_data();
    void rogueService();
    void startsAtOnce();

private:
    bool attempt(const passwd *account, Attempt what, Holders *holders) const;
    void verifyAnswers(bool running, quint32 pid, const passwd *account = nullptr);
    ProgramRun manager(const QStringList &arguments) const;
    void plantOlderFolder(const passwd *account) const;
};

// Whether the account managed it. What it takes (a lock) it keeps holding.
bool TestServiceBoundaries::attempt(const passwd *account, Attempt what, Holders *holders) const
{
    const QByteArray status = entry(ServiceName, "status");
    const QByteArray process = entry(ServiceName, "process");
    const QByteArray control = entry(ServiceName, "control");
    const QByteArray lock = entry(ServiceName, "lock");
    const QByteArray startLock = entry(ServiceName, "start.lock");
    const QByteArray planted = entry(ServiceName, "planted");
    const QByteArray folder = QFile::encodeName(ServicePaths::serviceFolder(ServiceName));
    const QByteArray aside = folder + ".aside";
    const QByteArray otherControl = entry(OtherName, "control");
    switch (what) {
    case StatusFifo:
        return doAsAccount(account, [&] { return replaced(status) && ::mkfifo(status.constData(), 0666) == 0; });
    case StatusLinkToZero:
        return doAsAccount(account, [&] {
            return replaced(status) && ::symlink("/dev/zero", status.constData()) == 0;
        });
    case StatusOverwritten:
        return doAsAccount(account, [&] { return ::open(status.constData(), O_WRONLY | O_TRUNC) >= 0; });
    case ProcessLinkToZero:
        return doAsAccount(account, [&] {
            return replaced(process) && ::symlink("/dev/zero", process.constData()) == 0;
        });
    case ProcessOverwritten:
        return doAsAccount(account, [&] {
            return ::open(process.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644) >= 0;
        });
    case ControlLinkToOther:
        return doAsAccount(account, [&] {
            return replaced(control) && ::symlink(otherControl.constData(), control.constData()) == 0;
        });
    case EntryPlanted:
        return doAsAccount(account, [&] { return ::open(planted.constData(), O_WRONLY | O_CREAT, 0644) >= 0; });
    case FolderRenamed:
        return doAsAccount(account, [&] { return ::rename(folder.constData(), aside.constData()) == 0; });
    case LockTaken:
    case StartLockTaken:
        break;
    }
    const QByteArray &path = what == LockTaken ? lock : startLock;
    const qint64 holder = holdAsAccount(account, [&] {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    });
    holders->add(holder);
    return holder > 0;
}

// Root's status query answers at once, and -v in time, with the state and
// the process the manager started; so does the account's -v, when given.
void TestServiceBoundaries::verifyAnswers(bool running, quint32 pid, const passwd *account)
{
    QElapsedTimer timer;
    timer.start();
    ServiceState state;
    QCOMPARE(ServiceManager::queryStatus(ServiceName, &state), quint32(ERROR_SUCCESS));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(state.currentState, running ? quint32(SERVICE_RUNNING) : quint32(SERVICE_STOPPED));
    QCOMPARE(state.processId, running ? pid : 0);
    const ProgramRun version = kit({ QStringLiteral("-v") }, 10000);
    QVERIFY2(version.finished, "-v did not answer");
    const QString answer = running ? QStringLiteral(" is installed and running.")
                                   : QStringLiteral(" is installed and not running.");
    QVERIFY2(version.out.contains(answer), qPrintable(version.out));
    if (!account)
        return;
    const ProgramRun asked = runProgramAsAccount(account, program(), { QStringLiteral("-v") },
                                                 QProcessEnvironment::systemEnvironment(), 10000);
    QVERIFY2(asked.out.contains(answer), qPrintable(asked.out));
}

ProgramRun TestServiceBoundaries::manager(const QStringList &arguments) const
{
    return runProgram(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH), arguments,
                      QProcessEnvironment::systemEnvironment(), QProcess::SeparateChannels, 40000);
}

void TestServiceBoundaries::accountCannotChangeTheFolder_data()
{
    QTest::addColumn<int>("what");
    QTest::newRow("status made a FIFO") << int(StatusFifo);
    QTest::newRow("status linked to /dev/zero") << int(StatusLinkToZero);
    QTest::newRow("status overwritten") << int(StatusOverwritten);
    QTest::newRow("process linked to /dev/zero") << int(ProcessLinkToZero);
    QTest::newRow("process overwritten") << int(ProcessOverwritten);
    QTest::newRow("control linked to another service's") << int(ControlLinkToOther);
    QTest::newRow("a lock taken") << int(LockTaken);
    QTest::newRow("the start lock taken") << int(StartLockTaken);
    QTest::newRow("an entry planted") << int(EntryPlanted);
    QTest::newRow("the folder renamed") << int(FolderRenamed);
}

// The account tries to change the service's folder while the service runs
// and again once it has ended: nothing it tries works, and root's tools
// answer in time, about the right service.
void TestServiceBoundaries::accountCannotChangeTheFolder()
{
    QFETCH(int, what);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    OtherService other(folder());
    QVERIFY(other.start(program()));
    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
    QCOMPARE(kit({}).exitCode, 0);
    const quint32 pid = runningPid();
    QVERIFY(pid > 0);

    Holders holders;
    QVERIFY2(!attempt(nobody, Attempt(what), &holders), "the account changed the folder of a running service");
    verifyAnswers(true, pid);
    const ProgramRun stop = kit({ QStringLiteral("-t") }, 40000);
    QCOMPARE(stop.out, QStringLiteral("The service TestService has been stopped.\n"));
    QCOMPARE(stop.exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    QCOMPARE(other.state(), quint32(SERVICE_RUNNING));
    QVERIFY(!other.events().contains(QStringLiteral("stop")));

    QVERIFY2(!attempt(nobody, Attempt(what), &holders), "the account changed the folder of a stopped service");
    verifyAnswers(false, 0);
    const ProgramRun again = kit({}, 40000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.out));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
    QCOMPARE(other.state(), quint32(SERVICE_RUNNING));
}

// The service's folder as an older manager left it: the account's, with a
// lock linked to /dev/zero, a FIFO for the status and the control linked
// to another service's socket.
void TestServiceBoundaries::plantOlderFolder(const passwd *account) const
{
    const QByteArray folder = QFile::encodeName(ServicePaths::serviceFolder(ServiceName));
    QVERIFY(QDir().mkpath(ServicePaths::runtimeFolder()));
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    QVERIFY(::chown(folder.constData(), account->pw_uid, account->pw_gid) == 0);
    const QByteArray lock = entry(ServiceName, "lock");
    const QByteArray status = entry(ServiceName, "status");
    const QByteArray control = entry(ServiceName, "control");
    const QByteArray otherControl = entry(OtherName, "control");
    QVERIFY(doAsAccount(account, [&] {
        return ::symlink("/dev/zero", lock.constData()) == 0 && ::mkfifo(status.constData(), 0600) == 0
            && ::symlink(otherControl.constData(), control.constData()) == 0;
    }));
}

// Such a folder is no running service; uninstalling removes it, installing
// afresh does not inherit it, and the boot entry's start replaces it with
// root's own.
void TestServiceBoundaries::olderFolderReplaced()
{
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    OtherService other(folder());
    QVERIFY(other.start(program()));
    const QString serviceFolder = ServicePaths::serviceFolder(ServiceName);
    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
    plantOlderFolder(nobody);
    verifyAnswers(false, 0);

    const ProgramRun uninstall = kit({ QStringLiteral("-u") }, 10000);
    QVERIFY2(uninstall.exitCode == 0, qPrintable(uninstall.out));
    QVERIFY(!QFileInfo::exists(serviceFolder));

    plantOlderFolder(nobody);
    QCOMPARE(kit({ QStringLiteral("-i") }, 10000).exitCode, 0);
    QVERIFY(!QFileInfo::exists(serviceFolder));

    plantOlderFolder(nobody);
    const ProgramRun boot = manager({ QStringLiteral("boot") });
    QVERIFY2(boot.finished, "boot did not end");
    QCOMPARE(boot.err, QString());
    QCOMPARE(boot.out, QStringLiteral("The service OtherService is running already.\n"
                                      "The service TestService has been started.\n"));
    QCOMPARE(boot.exitCode, 0);
    struct stat made;
    QCOMPARE(::lstat(QFile::encodeName(serviceFolder).constData(), &made), 0);
    QVERIFY(S_ISDIR(made.st_mode));
    QCOMPARE(made.st_uid, uid_t(0));
    QCOMPARE(made.st_mode & 07777, mode_t(0755));
    QCOMPARE(QDir(serviceFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             (QStringList { QStringLiteral("control"), QStringLiteral("process"), QStringLiteral("start.lock"),
                            QStringLiteral("status") }));

    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
    QCOMPARE(other.state(), quint32(SERVICE_RUNNING));
    const ProgramRun shutdown = manager({ QStringLiteral("shutdown") });
    QCOMPARE(shutdown.out, QStringLiteral("The service OtherService has been stopped.\n"));
    QCOMPARE(shutdown.exitCode, 0);
}

void TestServiceBoundaries::recordOfTheAccountsNotRead_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a link to another service's record") << true;
    QTest::newRow("a copy of another service's record") << false;
}

// The account's own entry in the place of the process record of a service
// that has ended, naming another service's process that runs: the record
// is not the caller's, so the service does not run, for root and the
// account alike, and starts as ever.
void TestServiceBoundaries::recordOfTheAccountsNotRead()
{
    QFETCH(bool, link);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    OtherService other(folder());
    QVERIFY(other.start(program()));
    install();
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);

    QVERIFY(plantOthersEntry(nobody, ServiceName, "process", link));

    verifyAnswers(false, 0, nobody);
    const ProgramRun start = kit({});
    QVERIFY2(start.exitCode == 0, qPrintable(start.out));
    verifyAnswers(true, runningPid(), nobody);
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
    QCOMPARE(other.state(), quint32(SERVICE_RUNNING));
}

void TestServiceBoundaries::reportOfTheAccountsNotRead_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a link to another service's report") << true;
    QTest::newRow("a copy of another service's report") << false;
}

// The account's own entry in the place of the status file of a service
// that runs, claiming what another service reports (paused): the report is
// not the caller's, so nobody is told the service is paused; it is the
// service that runs, and stops as ever.
void TestServiceBoundaries::reportOfTheAccountsNotRead()
{
    QFETCH(bool, link);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    OtherService other(folder());
    QVERIFY(other.start(program()));
    ServiceState state;
    QCOMPARE(ServiceManager::control(OtherName, SERVICE_CONTROL_PAUSE, &state), quint32(ERROR_SUCCESS));
    QCOMPARE(other.state(), quint32(SERVICE_PAUSED));
    install();
    QCOMPARE(kit({}).exitCode, 0);
    const quint32 pid = runningPid();

    QVERIFY(plantOthersEntry(nobody, ServiceName, "status", link));

    QCOMPARE(ServiceManager::queryStatus(ServiceName, &state), quint32(ERROR_SUCCESS));
    QVERIFY2(state.currentState != SERVICE_PAUSED, "the account's report was taken for the service's");
    QCOMPARE(state.processId, pid);
    // Without a report of its own to follow, -t does not see the stop
    // pending; the service ends all the same.
    const ProgramRun stop = kit({ QStringLiteral("-t") });
    QVERIFY2(stop.exitCode == 0, qPrintable(stop.out + stop.err));
    QVERIFY(waitUntil([pid] { return !ProcessInfo::isRunning(pid); }, ServiceManager::RequestTimeoutMs));
    QCOMPARE(other.state(), quint32(SERVICE_PAUSED));
}

void TestServiceBoundaries::linkInPlaceOfTheFolder_data()
{
    QTest::addColumn<bool>("toOther");
    QTest::newRow("to the folder of another service that runs") << true;
    QTest::newRow("to a folder of root's") << false;
}

// The account's link in the service folder's place, to a folder that
// would pass for one: nothing is read, written or removed behind it. The
// service does not run, starts in a folder of root's, and an install
// afresh leaves what the link pointed to as it was.
void TestServiceBoundaries::linkInPlaceOfTheFolder()
{
    QFETCH(bool, toOther);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    OtherService other(folder());
    QVERIFY(other.start(program()));
    install();
    const QString target = toOther ? ServicePaths::serviceFolder(OtherName) : folder() + QStringLiteral("/roots");
    if (!toOther) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
        QVERIFY(QFile(target + QStringLiteral("/kept")).open(QIODevice::WriteOnly));
    }
    const QStringList held = entriesOf(target);
    const QByteArray otherRecord = contentOf(entry(OtherName, "process"));
    const QByteArray runtime = QFile::encodeName(ServicePaths::runtimeFolder());
    const QByteArray place = QFile::encodeName(ServicePaths::serviceFolder(ServiceName));
    const QByteArray pointed = QFile::encodeName(target);
    const auto plant = [&] {
        return doInOpenedFolder(nobody, runtime,
                                [&] { return ::symlink(pointed.constData(), place.constData()) == 0; });
    };
    const auto verifyUntouched = [&] {
        QCOMPARE(entriesOf(target), held);
        QCOMPARE(contentOf(entry(OtherName, "process")), otherRecord);
        QCOMPARE(other.state(), quint32(SERVICE_RUNNING));
        QVERIFY(!other.events().contains(QStringLiteral("stop")));
    };

    QVERIFY(plant());
    verifyAnswers(false, 0, nobody);
    const ProgramRun start = kit({});
    QVERIFY2(start.exitCode == 0, qPrintable(start.out));
    struct stat made;
    QCOMPARE(::lstat(place.constData(), &made), 0);
    QVERIFY(S_ISDIR(made.st_mode));
    QCOMPARE(made.st_uid, uid_t(0));
    verifyUntouched();
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-u") }).exitCode, 0);

    QVERIFY(plant());
    const ProgramRun reinstall = kit({ QStringLiteral("-i") });
    QVERIFY2(reinstall.exitCode == 0, qPrintable(reinstall.out));
    QVERIFY(::lstat(place.constData(), &made) != 0);
    verifyUntouched();
}

void TestServiceBoundaries::writableRuntimeFolderNotTrusted_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accountsGroup");
    QTest::newRow("writable by others") << 0777 << false;
    QTest::newRow("writable by the account's group") << 0775 << true;
}

// Where others may write in the runtime folder, the account may move
// another service's folder, which runs, into the service's place: a
// reader trusts no such folder, so neither root nor the account is told
// the service runs.
void TestServiceBoundaries::writableRuntimeFolderNotTrusted()
{
    QFETCH(int, mode);
    QFETCH(bool, accountsGroup);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    OtherService other(folder());
    QVERIFY(other.start(program()));
    install();
    const QByteArray runtime = QFile::encodeName(ServicePaths::runtimeFolder());
    const QByteArray others = QFile::encodeName(ServicePaths::serviceFolder(OtherName));
    const QByteArray place = QFile::encodeName(ServicePaths::serviceFolder(ServiceName));
    QVERIFY(::chown(runtime.constData(), 0, accountsGroup ? nobody->pw_gid : 0) == 0);
    QVERIFY(::chmod(runtime.constData(), mode_t(mode)) == 0);
    QVERIFY(doAsAccount(nobody, [&] { return ::rename(others.constData(), place.constData()) == 0; }));

    const QString notRunning = QStringLiteral(" is installed and not running.");
    const ProgramRun version = kit({ QStringLiteral("-v") }, 10000);
    QVERIFY2(version.out.contains(notRunning), qPrintable(version.out));
    const ProgramRun asked = runProgramAsAccount(nobody, program(), { QStringLiteral("-v") },
                                                 QProcessEnvironment::systemEnvironment(), 10000);
    QVERIFY2(asked.out.contains(notRunning), qPrintable(asked.out));
    ServiceState state;
    QCOMPARE(ServiceManager::queryStatus(ServiceName, &state), quint32(ERROR_ACCESS_DENIED));

    QVERIFY(::rename(place.constData(), others.constData()) == 0);
    QVERIFY(::chmod(runtime.constData(), 0755) == 0 && ::chown(runtime.constData(), 0, 0) == 0);
    QCOMPARE(other.state(), quint32(SERVICE_RUNNING));
}

void TestServiceBoundaries::anyUserReadsTheState_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("standing");
    QTest::newRow("started under umask 022") << 022 << 0;
    QTest::newRow("started under umask 077") << 077 << 0;
    QTest::newRow("a folder of root's closed to others in its place") << 022 << 0700;
    QTest::newRow("a folder of root's open to all in its place") << 022 << 0777;
}

// Any local user may learn whether the service runs, busy or not, whatever
// the starter's umask and whatever folder of root's stood in the service
// folder's place; the account changes nothing there.
void TestServiceBoundaries::anyUserReadsTheState()
{
    QFETCH(int, mask);
    QFETCH(int, standing);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    const QString workDone = folder() + QStringLiteral("/work-done");
    qputenv("TESTSERVICE_BUSY_UNTIL", QFile::encodeName(workDone));
    install();
    const QByteArray place = QFile::encodeName(ServicePaths::serviceFolder(ServiceName));
    if (standing) {
        QVERIFY(QDir().mkpath(ServicePaths::runtimeFolder()));
        QVERIFY(::mkdir(place.constData(), 0700) == 0 && ::chmod(place.constData(), mode_t(standing)) == 0);
    }
    {
        const TestUmask starters { mode_t(mask) };
        QCOMPARE(kit({}).exitCode, 0);
    }
    const QByteArray process = entry(ServiceName, "process");
    QVERIFY(!doAsAccount(nobody, [&] { return ::unlink(process.constData()) == 0; }));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const ProgramRun idle = runProgramAsAccount(nobody, program(), { QStringLiteral("-v") }, env, 10000);
    QVERIFY2(idle.out.contains(QStringLiteral(" is installed and running.")), qPrintable(idle.out));

    ServiceState state;
    QCOMPARE(ServiceManager::control(ServiceName, 200, &state), quint32(ERROR_SUCCESS));
    QVERIFY(waitForEvent(QStringLiteral("busy")));
    const ProgramRun busy = runProgramAsAccount(nobody, program(), { QStringLiteral("-v") }, env, 10000);
    QVERIFY2(busy.out.contains(QStringLiteral(" is installed and running.")), qPrintable(busy.out));
    QVERIFY(!events().contains(QStringLiteral("busy done")));
    QVERIFY(QFile(workDone).open(QIODevice::WriteOnly));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

void TestServiceBoundaries::rogueService_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("endless answer") << QByteArray("endless");
    QTest::newRow("another process listens") << QByteArray("child");
}

// A service that answers without end, or whose socket another process
// took over, takes no controls: root's tools say so within their bounds
// and nothing is stopped.
void TestServiceBoundaries::rogueService()
{
    QFETCH(QByteArray, mode);
    qputenv("ROGUESERVICE_MODE", mode);
    install(QString::fromLatin1(ROGUESERVICE_PATH));
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    const TestServiceEvents rogue(eventsFile());

    QElapsedTimer timer;
    timer.start();
    const ProgramRun stop = kit({ QStringLiteral("-t") });
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(stop.exitCode, 1);
    QVERIFY2(stop.out.contains(QStringLiteral("error 1061")), qPrintable(stop.out));
    const ProgramRun pause = kit({ QStringLiteral("-p") });
    QVERIFY2(pause.out.contains(QStringLiteral("error 1061")), qPrintable(pause.out));
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QVERIFY(timer.elapsed() < 20000);
    for (const qint64 pid : rogue.pids())
        QVERIFY(ProcessInfo::isRunning(pid));
    QCOMPARE(rogue.pids().size(), mode == "child" ? 2 : 1);
    for (const qint64 pid : rogue.pids())
        ::kill(pid_t(pid), SIGKILL);
}

// Of six starts at once one launches the service; the others find it
// running.
void TestServiceBoundaries::startsAtOnce()
{
    install();
    std::vector<std::unique_ptr<QProcess>> starters;
    for (int i = 0; i < 6; ++i) {
        starters.emplace_back(new QProcess);
        starters.back()->setProcessChannelMode(QProcess::MergedChannels);
        starters.back()->start(program(), QStringList());
    }
    int started = 0;
    int refused = 0;
    for (const auto &starter : starters) {
        QVERIFY(starter->waitForFinished(40000));
        const QString out = QString::fromLocal8Bit(starter->readAll());
        if (starter->exitCode() == 0 && out == QStringLiteral("The service TestService has been started.\n"))
            ++started;
        else if (starter->exitCode() == 1 && out.contains(QStringLiteral("error 1056")))
            ++refused;
        else
            QFAIL(qPrintable(out));
    }
    QCOMPARE(started, 1);
    QCOMPARE(refused, 5);
    QCOMPARE(events().filter(QStringLiteral("start uid=")).size(), 1);
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestServiceBoundaries)
#include "tst_serviceboundaries.moc"
