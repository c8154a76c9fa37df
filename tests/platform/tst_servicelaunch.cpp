// How the manager starts a service process and what that process starts
// with, against an account that works against it and against starts,
// installs and removals at the same moment: the real kit, the boot entry
// and the stand-in service, with the account nobody where a case needs a
// second account.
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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

extern char **environ;

namespace {

// A process of the account ends by itself after this long, whatever the
// case did.
const unsigned AccountProcessSeconds = 90;

// What the starter's process has set before it runs the kit.
enum StarterState {
    PlainStarter,
    // SIGTERM blocked, SIGHUP ignored (trap '' HUP), umask 000.
    CarelessStarter,
};

// The kit run as a shell runs out=$(program ...): its output and errors go
// into one pipe that is read to its end. When that end came is told apart
// from when the program ended.
class Starter
{
public:
    Starter(const QString &program, const QStringList &arguments, StarterState state = PlainStarter)
    {
        QList<QByteArray> words { QFile::encodeName(program) };
        for (const QString &argument : arguments)
            words << argument.toLocal8Bit();
        QVector<char *> argv;
        for (QByteArray &word : words)
            argv << word.data();
        argv << nullptr;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        struct stat pipe;
        ::fstat(out[0], &pipe);
        _pipeInode = quint64(pipe.st_ino);
        _timer.start();
        _pid = ::fork();
        if (_pid == 0) {
            if (state == CarelessStarter) {
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                ::sigprocmask(SIG_BLOCK, &term, nullptr);
                struct sigaction ignore = {};
                ignore.sa_handler = SIG_IGN;
                ::sigaction(SIGHUP, &ignore, nullptr);
                ::umask(0);
            }
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::execve(argv.at(0), argv.data(), environ);
            ::_exit(127);
        }
        ::close(out[1]);
        _out = out[0];
    }
    ~Starter()
    {
        if (_pid > 0 && _endedMs < 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_out >= 0)
            ::close(_out);
    }
    Starter(const Starter &) = delete;
    Starter &operator=(const Starter &) = delete;

    // Reads until the output has ended and the program has ended, for ms
    // at most since the start.
    void finish(int ms)
    {
        while (_pid > 0 && (_eofMs < 0 || _endedMs < 0) && _timer.elapsed() < ms) {
            int status = 0;
            if (_endedMs < 0 && ::waitpid(_pid, &status, WNOHANG) == _pid) {
                _endedMs = _timer.elapsed();
                _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (_eofMs >= 0) {
                QThread::msleep(10);
                continue;
            }
            struct pollfd readable = { _out, POLLIN, 0 };
            if (::poll(&readable, 1, 10) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(_out, buffer, sizeof buffer);
            if (n > 0)
                _output += QByteArray(buffer, int(n));
            else if (n == 0 || errno != EINTR)
                _eofMs = _timer.elapsed();
        }
    }

    bool ended() const { return _endedMs >= 0; }
    int exitCode() const { return _exitCode; }
    QString output() const { return QString::fromLocal8Bit(_output); }
    // Since the start; -1 for what has not come.
    qint64 endedMs() const { return _endedMs; }
    qint64 eofMs() const { return _eofMs; }
    // How the output pipe shows among a process's descriptors.
    QString pipeName() const { return QStringLiteral("pipe:[%1]").arg(_pipeInode); }

private:
    pid_t _pid = -1;
    int _out = -1;
    quint64 _pipeInode = 0;
    QElapsedTimer _timer;
    QByteArray _output;
    int _exitCode = -1;
    qint64 _endedMs = -1;
    qint64 _eofMs = -1;
};

// A process that has taken the account and its groups and runs work until
// it is ended, or until it ends by itself after AccountProcessSeconds.
// work gets a pipe to tell the test something, and may make nothing but
// system calls.
class AccountProcess
{
public:
    AccountProcess(const passwd *account, const std::function<void(int tell)> &work)
    {
        int count = 32;
        QVector<gid_t> groups(count);
        while (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
            groups.resize(count);
        groups.resize(count);
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(told[0]);
            struct sigaction standard = {};
            standard.sa_handler = SIG_DFL;
            ::sigaction(SIGALRM, &standard, nullptr);
            sigset_t alarm;
            sigemptyset(&alarm);
            sigaddset(&alarm, SIGALRM);
            ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
            ::alarm(AccountProcessSeconds);
            if (::setgroups(size_t(groups.size()), groups.constData()) == 0 && ::setgid(account->pw_gid) == 0
                && ::setuid(account->pw_uid) == 0)
                work(told[1]);
            ::_exit(1);
        }
        ::close(told[1]);
        _told = told[0];
    }
    ~AccountProcess() { end(); }
    AccountProcess(const AccountProcess &) = delete;
    AccountProcess &operator=(const AccountProcess &) = delete;

    // What the process told, within ms; 0 when it told nothing.
    qint64 told(int ms) const
    {
        struct pollfd readable = { _told, POLLIN, 0 };
        qint64 value = 0;
        if (_told < 0 || ::poll(&readable, 1, ms) != 1 || ::read(_told, &value, sizeof value) != sizeof value)
            return 0;
        return value;
    }
    // Reaped once it has ended, so that its id is never signalled again.
    bool running()
    {
        if (_pid > 0 && ::waitpid(_pid, nullptr, WNOHANG) != 0)
            _pid = -1;
        return _pid > 0;
    }
    void end()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        _pid = -1;
        if (_told >= 0)
            ::close(_told);
        _told = -1;
    }

private:
    pid_t _pid = -1;
    int _told = -1;
};

void tell(int pipe, qint64 value)
{
    const ssize_t written = ::write(pipe, &value, sizeof value);
    (void)written;
}

// While it lives, what this test starts and loses its parent becomes the
// test's child, so that a process of the account can pick the test's own
// processes, and no other test's, by their parent.
class Subreaper
{
public:
    Subreaper() { _set = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    bool isSet() const { return _set; }

private:
    bool _set = false;
};

// The account's stop: it sends SIGSTOP, over and over, to every child of
// the test, which the system refuses while the child is root's, and tells
// the first it stopped. It stops the service's process the moment that
// process is the account's.
void stopChildrenOf(const QByteArray &childrenFile, int toTest)
{
    const pid_t self = ::getpid();
    bool told = false;
    for (;;) {
        const int fd = ::open(childrenFile.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char list[4096];
        const ssize_t size = ::read(fd, list, sizeof list);
        ::close(fd);
        pid_t pid = 0;
        for (ssize_t i = 0; i <= size; ++i) {
            if (i < size && list[i] >= '0' && list[i] <= '9') {
                pid = pid * 10 + (list[i] - '0');
                continue;
            }
            if (pid > 0 && pid != self && ::kill(pid, SIGSTOP) == 0 && !told) {
                tell(toTest, pid);
                told = true;
            }
            pid = 0;
        }
        if (told) {
            const struct timespec pause = { 0, 10 * 1000 * 1000 };
            ::nanosleep(&pause, nullptr);
        }
    }
}

// What the process's descriptors refer to, by number, as the system names
// it: a path, or "pipe:[inode]" and the like.
QMap<int, QString> descriptorsOf(qint64 pid)
{
    QMap<int, QString> descriptors;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        descriptors.insert(fd.toInt(), size > 0 ? QFile::decodeName(QByteArray(target, int(size))) : QString());
    }
    return descriptors;
}

// The lines of /proc/PID/status, by name.
QMap<QByteArray, QByteArray> statusOf(qint64 pid)
{
    QMap<QByteArray, QByteArray> fields;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// A process that became the test's child (see Subreaper): until it is
// reaped its id stays its own, and whatever the case finds, it has ended
// when the case is over.
class AdoptedChild
{
public:
    explicit AdoptedChild(qint64 pid)
        : _pid(pid_t(pid))
    {
    }
    ~AdoptedChild()
    {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
    AdoptedChild(const AdoptedChild &) = delete;
    AdoptedChild &operator=(const AdoptedChild &) = delete;

    // Reaps it once it has ended, for ms at most.
    bool reap(int ms)
    {
        const bool done = waitUntil([this] { return ::waitpid(_pid, nullptr, WNOHANG) == _pid; }, ms);
        if (done)
            _pid = 0;
        return done;
    }

private:
    pid_t _pid;
};

// The start of the kit run under ptrace: the processes the kit forks are
// followed one system call at a time (the kit's own calls run untraced),
// and at every call that one of them makes as the account before it runs
// the service's program, what it holds of its starter's is noted. The
// account may stop the process at any of those calls (see stopChildrenOf);
// here each of them is looked at, not only the one a race happens to hit.
class TracedStart
{
public:
    TracedStart(const QString &program, uid_t account, const QString &startLock)
        : _account(account)
        , _startLock(startLock)
    {
        const QByteArray path = QFile::encodeName(program);
        char *const argv[] = { const_cast<char *>(path.constData()), nullptr };
        // LeakSanitizer looks for leaks at the end through a ptrace of its
        // own, which a traced process cannot take: the kit of a sanitizer
        // build runs here without that look.
        QList<QByteArray> environment;
        for (char **entry = environ; *entry; ++entry)
            environment << QByteArray(*entry);
#ifdef TELLVANE_SANITIZE_BUILD
        for (QByteArray &entry : environment) {
            if (entry.startsWith("ASAN_OPTIONS="))
                entry += ":detect_leaks=0";
        }
#endif
        QVector<char *> envp;
        for (QByteArray &entry : environment)
            envp << entry.data();
        envp << nullptr;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        struct stat pipe;
        ::fstat(out[0], &pipe);
        _pipeName = QStringLiteral("pipe:[%1]").arg(quint64(pipe.st_ino));
        _kit = ::fork();
        if (_kit == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        _out = out[0];
        ::fcntl(_out, F_SETFL, O_NONBLOCK);
        int status = 0;
        const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE
            | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
        if (_kit < 0)
            return;
        if (::waitpid(_kit, &status, __WALL) != _kit || !WIFSTOPPED(status)
            || ::ptrace(PTRACE_SETOPTIONS, _kit, nullptr, reinterpret_cast<void *>(options)) != 0) {
            ::kill(_kit, SIGKILL);
            ::waitpid(_kit, nullptr, __WALL);
            return;
        }
        _traced.insert(_kit, false);
        ::ptrace(PTRACE_CONT, _kit, nullptr, nullptr);
    }
    ~TracedStart()
    {
        for (auto tracee = _traced.cbegin(); tracee != _traced.cend(); ++tracee) {
            ::kill(tracee.key(), SIGKILL);
            ::waitpid(tracee.key(), nullptr, __WALL);
        }
        if (_out >= 0)
            ::close(_out);
    }
    TracedStart(const TracedStart &) = delete;
    TracedStart &operator=(const TracedStart &) = delete;

    // Follows the start until the kit has ended, for ms at most.
    bool finish(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (_exitCode < 0 && !_traced.isEmpty() && timer.elapsed() < ms) {
            bool stopped = false;
            for (const pid_t pid : _traced.keys()) {
                int status = 0;
                if (::waitpid(pid, &status, __WALL | WNOHANG) != pid)
                    continue;
                stopped = true;
                handle(pid, status);
            }
            readOutput();
            if (!stopped)
                QThread::usleep(200);
        }
        readOutput();
        return _exitCode >= 0;
    }

    int exitCode() const { return _exitCode; }
    QString output() const { return QString::fromLocal8Bit(_output); }
    // The calls seen made as the account before the exec, and what a
    // process held of its starter's at any of them.
    int callsAsAccount() const { return _callsAsAccount; }
    QStringList held() const { return _held; }

private:
    void handle(pid_t pid, int status)
    {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            _traced.remove(pid);
            if (pid == _kit)
                _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return;
        }
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        int deliver = 0;
        if (signal == (SIGTRAP | 0x80)) {
            look(pid);
        } else if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE) {
            unsigned long child = 0;
            ::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &child);
            // A process forked is followed, a thread as its process is: the
            // kit's threads run untraced.
            _traced.insert(pid_t(child), event != PTRACE_EVENT_CLONE || _traced.value(pid));
        } else if (event == PTRACE_EVENT_EXEC) {
            if (_traced.value(pid)) {
                ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                _traced.remove(pid);
                return;
            }
        } else if (signal == SIGSTOP && !_seen.contains(pid)) {
            // A new tracee's first stop.
        } else if (signal != SIGTRAP) {
            deliver = signal;
        }
        _seen.insert(pid);
        ::ptrace(_traced.value(pid) ? PTRACE_SYSCALL : PTRACE_CONT, pid, nullptr,
                 reinterpret_cast<void *>(long(deliver)));
    }

    void look(pid_t pid)
    {
        const QList<QByteArray> uids = statusOf(pid).value("Uid").simplified().split(' ');
        if (uids.size() < 2 || uids.at(1).toUInt() != _account)
            return;
        ++_callsAsAccount;
        const QMap<int, QString> descriptors = descriptorsOf(pid);
        for (auto fd = descriptors.cbegin(); fd != descriptors.cend(); ++fd) {
            const bool starters = fd.key() <= STDERR_FILENO ? fd.value() != QLatin1String("/dev/null")
                                                            : fd.value() == _pipeName || fd.value() == _startLock
                                                                  || QFileInfo(fd.value()).isDir();
            const QString entry = QStringLiteral("%1 as %2").arg(fd.value()).arg(fd.key());
            if (starters && !_held.contains(entry))
                _held << entry;
        }
    }

    void readOutput()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(_out, buffer, sizeof buffer)) > 0)
            _output += QByteArray(buffer, int(n));
    }

    const uid_t _account;
    const QString _startLock;
    QString _pipeName;
    pid_t _kit = -1;
    int _out = -1;
    // Every tracee, and whether its system calls are followed.
    QMap<pid_t, bool> _traced;
    QSet<pid_t> _seen;
    int _exitCode = -1;
    QByteArray _output;
    int _callsAsAccount = 0;
    QStringList _held;
};

// The shapes of a folder of the account's own at the service folder's place.
enum Shape { LinksOut, DeepChain, ManyEntries, BusyAccount };
// What meets that folder.
enum Operation { Start, StartsAtOnce, Uninstall, Install, Boot };

const int ChainDepth = 7;
const int PlantedEntries = 300;
// The busy account's file names: at any time about half of them exist.
const int BusyNames = 1000;

// The account, working in its folder through its working folder as long as
// it runs: it adds and removes files and swaps a subfolder for a link and
// back. It tells once it has made the first entries.
void keepBusy(const QByteArray &folder, const QVector<QByteArray> &names, int toTest)
{
    if (::chdir(folder.constData()) != 0)
        return;
    for (int i = 0; i < PlantedEntries; ++i)
        ::close(::open(names.at(i).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    tell(toTest, 1);
    for (long i = PlantedEntries;; ++i) {
        ::close(::open(names.at(int(i % BusyNames)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ::unlink(names.at(int((i + BusyNames / 2) % BusyNames)).constData());
        if (i % 8 != 0)
            continue;
        if (::rmdir("sub") == 0) {
            ::symlink("/", "sub");
        } else {
            ::unlink("sub");
            ::mkdir("sub", 0755);
        }
    }
}

const QString AccountFolderError = QStringLiteral("the account's folder could not be planted");

} // namespace

class TestServiceLaunch : public ServiceTestCase
{
    Q_OBJECT

private slots:
    void accountStopsTheStart();
    void stoppedStartEndedWhenItFails();
    void nothingHeldAsTheAccount();
    void startsWithCleanProcessState();
    void startAndUninstallAtOnce();
    void installsAtOnce();
    void accountFolderMovedAside_data();
    void accountFolderMovedAside();
    void startsWhileAnotherMovesAside_data();
    void startsWhileAnotherMovesAside();

private:
    ProgramRun manager(const QStringList &arguments) const;
    bool plantAccountFolder(const passwd *account, Shape shape) const;
    QString rootsOwn() const { return folder() + QStringLiteral("/roots"); }
    bool operate(Operation operation, QString *outcome) const;
};

ProgramRun TestServiceLaunch::manager(const QStringList &arguments) const
{
    return runProgram(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH), arguments,
                      QProcessEnvironment::systemEnvironment(), QProcess::MergedChannels, 40000);
}

// The account stops the process of a start of its service the moment it
// may: it holds nothing of its starter's by then, the start fails within
// its time-out and its output ends with it, the stopped process is ended,
// and once the account has given up every later start, -u and boot work.
void TestServiceLaunch::accountStopsTheStart()
{
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
    {
        Subreaper subreaper;
        QVERIFY(subreaper.isSet());
        const QByteArray children = QByteArray("/proc/") + QByteArray::number(::getpid()) + "/task/"
            + QByteArray::number(::getpid()) + "/children";
        AccountProcess account(nobody, [&](int toTest) { stopChildrenOf(children, toTest); });
        Starter start(program(), QStringList());
        const qint64 stopped = account.told(ServiceManager::RequestTimeoutMs);
        QVERIFY2(stopped > 0, "the account stopped no process of the start");
        AdoptedChild adopted(stopped);

        const QMap<int, QString> held = descriptorsOf(stopped);
        const QString startLock = ServicePaths::serviceFolder(ServiceName) + QStringLiteral("/start.lock");
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            QCOMPARE(held.value(fd), QStringLiteral("/dev/null"));
        for (auto fd = held.cbegin(); fd != held.cend(); ++fd) {
            QVERIFY2(fd.value() != start.pipeName() && fd.value() != startLock
                         && !QFileInfo(fd.value()).isDir(),
                     qPrintable(QStringLiteral("the account's process holds %1 as %2").arg(fd.value()).arg(fd.key())));
        }

        start.finish(ServiceManager::RequestTimeoutMs * 2);
        QVERIFY2(start.ended(), "the start did not end");
        QVERIFY2(start.endedMs() < ServiceManager::RequestTimeoutMs + 8000,
                 qPrintable(QString::number(start.endedMs())));
        QCOMPARE(start.exitCode(), 1);
        QVERIFY2(start.output().contains(QStringLiteral("could not be started (error %1:")
                                             .arg(ERROR_SERVICE_REQUEST_TIMEOUT)),
                 qPrintable(start.output()));
        QVERIFY2(start.eofMs() >= 0 && start.eofMs() - start.endedMs() < 1000,
                 "the output went on after the start had ended");
        QVERIFY2(!ProcessInfo::isRunning(stopped), "the stopped process runs on");
        QVERIFY(adopted.reap(5000));
        QCOMPARE(state(), quint32(SERVICE_STOPPED));
    }

    const ProgramRun again = kit({});
    QCOMPARE(again.out, QStringLiteral("The service TestService has been started.\n"));
    QCOMPARE(again.exitCode, 0);
    const ProgramRun uninstall = kit({ QStringLiteral("-u") });
    QVERIFY2(uninstall.exitCode == 0 && uninstall.out.contains(QStringLiteral("has been uninstalled.")),
             qPrintable(uninstall.out));
    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
    const ProgramRun boot = manager({ QStringLiteral("boot") });
    QCOMPARE(boot.out, QStringLiteral("The service TestService has been started.\n"));
    QCOMPARE(boot.exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

// The start the account stops, made in the test's own process as the panel
// makes it: by the time the manager says the start failed, the stopped
// process has ended, so that a start right after finds no process of the
// service's but those its record names.
void TestServiceLaunch::stoppedStartEndedWhenItFails()
{
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
    ServiceRecord record;
    QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SUCCESS));
    Subreaper subreaper;
    QVERIFY(subreaper.isSet());
    const QByteArray children = QByteArray("/proc/") + QByteArray::number(::getpid()) + "/task/"
        + QByteArray::number(::getpid()) + "/children";
    AccountProcess account(nobody, [&](int toTest) { stopChildrenOf(children, toTest); });

    const ServiceError error = ServiceManager::startService(record, QStringList());
    const qint64 stopped = account.told(0);
    const bool runsOn = stopped > 0 && ProcessInfo::isRunning(stopped);
    AdoptedChild adopted(stopped);
    QVERIFY2(stopped > 0, "the account stopped no process of the start");
    QCOMPARE(error, ServiceError(ERROR_SERVICE_REQUEST_TIMEOUT));
    QVERIFY2(!runsOn, "the stopped process still ran when the start had failed");
    QVERIFY(adopted.reap(5000));
    QCOMPARE(state(), quint32(SERVICE_STOPPED));
}

// Followed one system call at a time, the process of a start holds nothing
// of its starter's at any call it makes as the account before the
// service's program runs, and the start succeeds as an untraced one does.
void TestServiceLaunch::nothingHeldAsTheAccount()
{
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    QCOMPARE(kit({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
    TracedStart start(program(), nobody->pw_uid,
                      ServicePaths::serviceFolder(ServiceName) + QStringLiteral("/start.lock"));
    QVERIFY2(start.finish(60000), "the start could not be followed to its end");
    QVERIFY2(start.callsAsAccount() > 0, "no call of the start was seen made as the account");
    QVERIFY2(start.held().isEmpty(),
             qPrintable(QStringLiteral("the account's process holds ") + start.held().join(QStringLiteral(", "))));
    QCOMPARE(start.output(), QStringLiteral("The service TestService has been started.\n"));
    QCOMPARE(start.exitCode(), 0);
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

// A starter with SIGTERM blocked, SIGHUP ignored and umask 000 hands none of
// it to the service: SIGTERM stops it as the system's shutdown does.
void TestServiceLaunch::startsWithCleanProcessState()
{
    install();
    Starter start(program(), QStringList(), CarelessStarter);
    start.finish(40000);
    QCOMPARE(start.output(), QStringLiteral("The service TestService has been started.\n"));
    QCOMPARE(start.exitCode(), 0);
    const quint32 pid = runningPid();
    QVERIFY(pid > 0);

    const QMap<QByteArray, QByteArray> status = statusOf(pid);
    QCOMPARE(status.value("SigBlk"), QByteArray("0000000000000000"));
    // Qt may ignore others of its own (SIGPIPE); these it leaves alone.
    const quint64 ignored = status.value("SigIgn").toULongLong(nullptr, 16);
    for (const int signal : { SIGHUP, SIGINT, SIGTERM })
        QVERIFY2(!(ignored & (quint64(1) << (signal - 1))), qPrintable(QString::number(signal)));
    QCOMPARE(status.value("Umask"), QByteArray("0022"));

    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY(waitForEvent(QStringLiteral("destroyed"), 10000));
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("stop"), QStringLiteral("destroyed") }));
    QVERIFY(ManagedService(ServiceName).waitForState(SERVICE_STOPPED));
}

// Rounds of a start and a -u at the same moment, one or the other a little
// later each round: whichever wins, a service that runs is installed, and
// a -u that says it uninstalled the service leaves none running.
void TestServiceLaunch::startAndUninstallAtOnce()
{
    const TestServiceEvents noted(eventsFile());
    const auto running = [&] {
        const QList<qint64> pids = noted.pids();
        return std::any_of(pids.cbegin(), pids.cend(), [](qint64 pid) { return ProcessInfo::isRunning(pid); });
    };
    for (int round = 0; round < 24; ++round) {
        QCOMPARE(kit({ QStringLiteral("-i") }).exitCode, 0);
        QProcess start;
        QProcess uninstall;
        start.setProcessChannelMode(QProcess::MergedChannels);
        uninstall.setProcessChannelMode(QProcess::MergedChannels);
        QProcess *first = round % 2 ? &uninstall : &start;
        QProcess *second = round % 2 ? &start : &uninstall;
        first->start(program(), round % 2 ? QStringList { QStringLiteral("-u") } : QStringList());
        QThread::usleep(ulong(round / 2 % 6) * 1000);
        second->start(program(), round % 2 ? QStringList() : QStringList { QStringLiteral("-u") });
        QVERIFY(start.waitForFinished(40000));
        QVERIFY(uninstall.waitForFinished(40000));
        const QString started = QString::fromLocal8Bit(start.readAll());
        const QString uninstalled = QString::fromLocal8Bit(uninstall.readAll());
        ServiceRecord record;
        const bool installed = ServiceManager::findService(ServiceName, &record) == ERROR_SUCCESS;
        const bool runs = waitUntil(running, 200);
        const QString outcome = QStringLiteral("round %1: start: %2 -u: %3 installed: %4 running: %5")
                                    .arg(round).arg(started.trimmed(), uninstalled.trimmed())
                                    .arg(installed).arg(runs);
        QVERIFY2(installed || !runs, qPrintable(outcome));
        QVERIFY2(uninstalled.contains(QStringLiteral("has been uninstalled.")) == !installed, qPrintable(outcome));
        if (runs)
            QVERIFY2(kit({ QStringLiteral("-t") }).exitCode == 0, qPrintable(outcome));
        if (installed)
            QVERIFY2(kit({ QStringLiteral("-u") }).exitCode == 0, qPrintable(outcome));
    }
}

// Two installs at the same moment under different accounts: one installs
// the service, the other finds it installed, and the record is the one of
// the install that said so.
void TestServiceLaunch::installsAtOnce()
{
    if (!accountNobody())
        return;
    for (int round = 0; round < 12; ++round) {
        QProcess asRoot;
        QProcess asNobody;
        asRoot.setProcessChannelMode(QProcess::MergedChannels);
        asNobody.setProcessChannelMode(QProcess::MergedChannels);
        asRoot.start(program(), { QStringLiteral("-i") });
        QThread::usleep(ulong(round % 4) * 1000);
        asNobody.start(program(), { QStringLiteral("-i"), QStringLiteral("nobody") });
        QVERIFY(asRoot.waitForFinished(40000));
        QVERIFY(asNobody.waitForFinished(40000));
        const QString byRoot = QString::fromLocal8Bit(asRoot.readAll());
        const QString byNobody = QString::fromLocal8Bit(asNobody.readAll());
        const QString outcome = QStringLiteral("round %1: -i: %2 -i nobody: %3").arg(round).arg(byRoot, byNobody);
        const QString exists = QStringLiteral("could not be installed (error %1:").arg(ERROR_SERVICE_EXISTS);
        const bool rootWon = byRoot.contains(QStringLiteral("has been installed")) && byNobody.contains(exists);
        const bool nobodyWon = byNobody.contains(QStringLiteral("has been installed")) && byRoot.contains(exists);
        QVERIFY2(rootWon != nobodyWon, qPrintable(outcome));
        ServiceRecord record;
        QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SUCCESS));
        QCOMPARE(record.account, nobodyWon ? QStringLiteral("nobody") : QString());
        QCOMPARE(ServiceManager::deleteService(ServiceName), quint32(ERROR_SUCCESS));
    }
}

// A folder of the account's own at the service folder's place, with
// what the account put there: links to root's folder and file (see
// rootsOwn()) and a FIFO, a chain of folders, many files, or the account at
// work in there (see keepBusy). False when it cannot be made.
bool TestServiceLaunch::plantAccountFolder(const passwd *account, Shape shape) const
{
    const QByteArray folder = QFile::encodeName(ServicePaths::serviceFolder(ServiceName));
    if (!QDir().mkpath(ServicePaths::runtimeFolder()) || ::mkdir(folder.constData(), 0755) != 0
        || ::chown(folder.constData(), account->pw_uid, account->pw_gid) != 0)
        return false;
    if (shape == LinksOut) {
        const QByteArray roots = QFile::encodeName(rootsOwn());
        if (!QDir().mkpath(rootsOwn()) || !QFile(rootsOwn() + QStringLiteral("/kept")).open(QIODevice::WriteOnly))
            return false;
        return doAsAccount(account, [&] {
            return ::symlink(roots.constData(), (folder + "/lock").constData()) == 0
                && ::symlink((roots + "/kept").constData(), (folder + "/status").constData()) == 0
                && ::mkfifo((folder + "/control").constData(), 0600) == 0;
        });
    }
    QVector<QByteArray> paths;
    QByteArray chain = folder;
    for (int i = 0; i < (shape == DeepChain ? ChainDepth : 0); ++i)
        paths << (chain += "/d");
    for (int i = 0; i < (shape == ManyEntries ? PlantedEntries : 0); ++i)
        paths << folder + "/f" + QByteArray::number(i);
    return doAsAccount(account, [&] {
        for (const QByteArray &path : paths) {
            const bool made = shape == DeepChain ? ::mkdir(path.constData(), 0755) == 0
                                                 : ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0644)) == 0;
            if (!made)
                return false;
        }
        return true;
    });
}

// Runs the operation: whether it succeeded with the words of a success,
// its output in *outcome.
bool TestServiceLaunch::operate(Operation operation, QString *outcome) const
{
    const QString started = QStringLiteral("The service TestService has been started.\n");
    ProgramRun run;
    QString expected = started;
    switch (operation) {
    case Start:
        run = kit({});
        break;
    case StartsAtOnce: {
        // One starts the service, the others find it running.
        std::vector<std::unique_ptr<QProcess>> starters;
        for (int i = 0; i < 6; ++i) {
            starters.emplace_back(new QProcess);
            starters.back()->setProcessChannelMode(QProcess::MergedChannels);
            starters.back()->start(program(), QStringList());
        }
        int starts = 0;
        int refused = 0;
        for (const auto &starter : starters) {
            starter->waitForFinished(40000);
            const QString out = QString::fromLocal8Bit(starter->readAll());
            *outcome += out;
            starts += starter->exitCode() == 0 && out == started;
            refused += starter->exitCode() == 1
                && out.contains(QStringLiteral("(error %1:").arg(ERROR_SERVICE_ALREADY_RUNNING));
        }
        return starts == 1 && refused == 5;
    }
    case Uninstall:
        run = kit({ QStringLiteral("-u") });
        expected = QStringLiteral("The service TestService has been uninstalled.\n");
        break;
    case Install:
        run = kit({ QStringLiteral("-i") });
        expected = QStringLiteral("The service TestService has been installed under: %1\n").arg(program());
        break;
    case Boot:
        run = manager({ QStringLiteral("boot") });
        break;
    }
    *outcome = run.out;
    return run.exitCode == 0 && run.out.startsWith(expected);
}

void TestServiceLaunch::accountFolderMovedAside_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("operation");
    const struct {
        Shape shape;
        const char *name;
    } shapes[] = {
        { LinksOut, "links to root's own" },
        { DeepChain, "a chain deeper than what is removed" },
        { ManyEntries, "more entries than are removed" },
        { BusyAccount, "the account at work in it" },
    };
    const struct {
        Operation operation;
        const char *name;
    } operations[] = {
        { Start, "start" },
        { StartsAtOnce, "six starts at once" },
        { Uninstall, "-u" },
        { Install, "-i" },
        { Boot, "boot" },
    };
    for (const auto &shape : shapes) {
        for (const auto &operation : operations)
            QTest::addRow("%s: %s", shape.name, operation.name) << int(shape.shape) << int(operation.operation);
    }
}

// Whatever the account's folder holds and whatever the account does in it,
// a start, starts at once, -u, -i and boot succeed with a folder of
// root's, and what was moved aside is in root's keeping under a name no
// service has.
void TestServiceLaunch::accountFolderMovedAside()
{
    QFETCH(int, shape);
    QFETCH(int, operation);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    if (operation != Install)
        install();
    QVERIFY2(plantAccountFolder(nobody, Shape(shape)), qPrintable(AccountFolderError));
    const QByteArray folder = QFile::encodeName(ServicePaths::serviceFolder(ServiceName));
    QVector<QByteArray> names;
    for (int i = 0; i < BusyNames; ++i)
        names << "f" + QByteArray::number(i);
    std::unique_ptr<AccountProcess> busy;
    if (shape == BusyAccount) {
        busy.reset(new AccountProcess(nobody, [&](int toTest) { keepBusy(folder, names, toTest); }));
        QCOMPARE(busy->told(10000), qint64(1));
    }

    QString outcome;
    QVERIFY2(operate(Operation(operation), &outcome), qPrintable(outcome));
    if (busy)
        QVERIFY2(busy->running(), "the account's process ended during the operation");

    const bool runs = operation == Start || operation == StartsAtOnce || operation == Boot;
    QCOMPARE(events().filter(QStringLiteral("start uid=")).size(), runs ? 1 : 0);
    QCOMPARE(state(), runs ? quint32(SERVICE_RUNNING) : quint32(SERVICE_STOPPED));
    struct stat made;
    QCOMPARE(::lstat(folder.constData(), &made) == 0, runs);
    if (runs) {
        QCOMPARE(made.st_uid, uid_t(0));
        QCOMPARE(made.st_mode & 07777, mode_t(0755));
    }
    const QDir runtime(ServicePaths::runtimeFolder());
    const QStringList entries =
        runtime.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(entries.size() == (runs ? 2 : 1), qPrintable(entries.join(QLatin1Char(' '))));
    for (const QString &entry : entries) {
        if (entry == ServiceName)
            continue;
        QVERIFY2(!ServicePaths::isValidName(entry), qPrintable(entry));
        QCOMPARE(::lstat(QFile::encodeName(runtime.filePath(entry)).constData(), &made), 0);
        QVERIFY(S_ISDIR(made.st_mode));
        QCOMPARE(made.st_uid, uid_t(0));
        QCOMPARE(made.st_mode & 07777, mode_t(0700));
        // What the bounds allow is gone, and nothing behind a link with it.
        if (shape == LinksOut) {
            QCOMPARE(QDir(runtime.filePath(entry)).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                             | QDir::NoDotAndDotDot),
                     QStringList());
            QVERIFY(QFileInfo::exists(rootsOwn() + QStringLiteral("/kept")));
        }
    }
    if (runs)
        QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

void TestServiceLaunch::startsWhileAnotherMovesAside_data()
{
    QTest::addColumn<bool>("secondLate");
    QTest::newRow("both go on at once") << false;
    QTest::newRow("the second goes on once the first has started the service") << true;
}

// Two starts find the account's folder while a third start is moving such
// a folder aside (the test, holding that move's lock): they wait for it,
// and then one starts the service in the one folder of root's and the
// other finds it running. A second start that goes on only once the first
// has started the service leaves that folder where it is: moved aside, it
// would take the running service's record with it and start a second copy.
void TestServiceLaunch::startsWhileAnotherMovesAside()
{
    QFETCH(bool, secondLate);
    const struct passwd *nobody = otherAccount();
    if (!nobody)
        return;
    install();
    // The first move makes the place for what is moved aside.
    QVERIFY2(plantAccountFolder(nobody, ManyEntries), qPrintable(AccountFolderError));
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
    const QDir runtime(ServicePaths::runtimeFolder());
    QStringList aside = runtime.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    aside.removeAll(ServiceName);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QDir(ServicePaths::serviceFolder(ServiceName)).removeRecursively());
    QVERIFY2(plantAccountFolder(nobody, ManyEntries), qPrintable(AccountFolderError));

    const int moving = ::open(QFile::encodeName(runtime.filePath(aside.first())).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(moving >= 0 && ::flock(moving, LOCK_EX) == 0);
    std::vector<std::unique_ptr<QProcess>> starters;
    for (int i = 0; i < 2; ++i) {
        starters.emplace_back(new QProcess);
        starters.back()->setProcessChannelMode(QProcess::MergedChannels);
        starters.back()->start(program(), QStringList());
    }
    const bool waited = !starters.at(0)->waitForFinished(1000) && !starters.at(1)->waitForFinished(10);
    // The second is stopped before the lock is let go, lest it take the
    // lock on its way into the stop.
    const pid_t second = pid_t(starters.at(1)->processId());
    const bool secondStopped = !secondLate
        || (::kill(second, SIGSTOP) == 0
            && waitUntil([&] { return statusOf(second).value("State").startsWith('T'); }, 5000));
    ::close(moving);
    QVERIFY(secondStopped);
    QVERIFY2(waited, "a start went on while another was moving the folder aside");
    if (secondLate) {
        const bool firstEnded = starters.at(0)->waitForFinished(40000);
        ::kill(second, SIGCONT);
        QVERIFY(firstEnded);
    }

    int started = 0;
    int refused = 0;
    QString outcome;
    for (const auto &starter : starters) {
        QVERIFY(starter->state() == QProcess::NotRunning || starter->waitForFinished(40000));
        const QString out = QString::fromLocal8Bit(starter->readAll());
        outcome += out;
        started += starter->exitCode() == 0 && out == QStringLiteral("The service TestService has been started.\n");
        refused += starter->exitCode() == 1
            && out.contains(QStringLiteral("(error %1:").arg(ERROR_SERVICE_ALREADY_RUNNING));
    }
    QVERIFY2(started == 1 && refused == 1, qPrintable(outcome));
    QCOMPARE(events().filter(QStringLiteral("start uid=")).size(), 2);
    QCOMPARE(state(), quint32(SERVICE_RUNNING));
    QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestServiceLaunch)
#include "tst_servicelaunch.moc"
