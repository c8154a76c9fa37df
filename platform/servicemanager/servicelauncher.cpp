#include "platform/servicemanager/servicelauncher.h"

#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"

#include "platform/servicemanager/processinfo.h"
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every descriptor the forked process needs lies above the ones it hands
// the service, so that putting those in place overwrites none of them.
const int LowestMovedFd = 10;
const int ForkReportMs = 5000;
// How long a killed service process may take to end, and how often the
// starter looks.
const int EndWaitMs = 5000;
const int EndPollMs = 5;
const mode_t ServiceUmask = 022;

// The descriptor moved above the service's own, close-on-exec.
int moveUp(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, LowestMovedFd);
}

bool writeAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// In the forked process: every signal at its default disposition, then
// none blocked, so that no handler of the starter's runs meanwhile. What
// cannot be changed (SIGKILL, SIGSTOP, the C library's own) is refused.
void resetSignals()
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

ServiceLauncher::ServiceLauncher(const QString &program, const QStringList &arguments,
                                 const QStringList &environment)
    : _program(QFile::encodeName(program))
{
    _arguments << _program;
    for (const QString &argument : arguments)
        _arguments << argument.toLocal8Bit();
    for (const QString &entry : environment)
        _environment << entry.toLocal8Bit();
    // The pointers are taken once every array is in place: nothing may
    // allocate in the forked process.
    for (QByteArray &argument : _arguments)
        _argv << argument.data();
    _argv << nullptr;
    for (QByteArray &entry : _environment)
        _envp << entry.data();
    _envp << nullptr;
}

ServiceLauncher::~ServiceLauncher()
{
    end();
}

void ServiceLauncher::release()
{
    _pid = 0;
}

// Root may kill the process whatever account it has taken. It is not our
// child: it has ended once it is gone or a zombie, whoever reaps it.
void ServiceLauncher::end()
{
    if (_pid <= 0 || _startTime == 0 || ProcessInfo::startTime(_pid) != _startTime)
        return;
    ::kill(pid_t(_pid), SIGKILL);
    QElapsedTimer timer;
    timer.start();
    while (ProcessInfo::startTime(_pid) == _startTime && timer.elapsed() < EndWaitMs)
        QThread::msleep(EndPollMs);
    _pid = 0;
}

// The groups are looked up here: the forked process only makes system calls.
ServiceError ServiceLauncher::setAccount(const QByteArray &name, uid_t uid, gid_t gid)
{
    int count = 32;
    _groups.resize(count);
    while (::getgrouplist(name.constData(), gid, _groups.data(), &count) < 0) {
        if (count <= _groups.size())
            return ServiceError(ERROR_SERVICE_LOGON_FAILED, QStringLiteral("the groups of the account %1 cannot be "
                                                                           "looked up")
                                                                .arg(QString::fromLocal8Bit(name)));
        _groups.resize(count);
    }
    _groups.resize(count);
    _asAccount = true;
    _account = name;
    _uid = uid;
    _gid = gid;
    return ServiceError();
}

ServiceError ServiceLauncher::launch(int statusFd, int controlFd, qint64 *pid)
{
    struct rlimit limit;
    _highestFd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? int(limit.rlim_cur)
                                                                                           : 65536;
    const UniqueFd status(moveUp(statusFd));
    const UniqueFd control(moveUp(controlFd));
    if (!status.isValid() || !control.isValid())
        return ServiceError::system(ERROR_ACCESS_DENIED, "duplicating the descriptors of the status file and the "
                                                         "control socket");
    const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const UniqueFd movedNull(null.isValid() ? moveUp(null.get()) : -1);
    if (!movedNull.isValid())
        return ServiceError::system(ERROR_ACCESS_DENIED, "opening", QStringLiteral("/dev/null"));
    return forkService(status.get(), control.get(), movedNull.get(), pid);
}

ServiceError ServiceLauncher::forkService(int statusFd, int controlFd, int nullFd, qint64 *pid)
{
    for (UniqueFd *ends : { _report, _go }) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return ServiceError::system(ERROR_ACCESS_DENIED, "making a pipe");
        for (int end = 0; end < 2; ++end) {
            const UniqueFd made(pipe[end]);
            ends[end].reset(moveUp(made.get()));
            if (!ends[end].isValid())
                return ServiceError::system(ERROR_ACCESS_DENIED, "making a pipe");
        }
    }
    const pid_t child = ::fork();
    if (child == 0)
        runIntermediate(statusFd, controlFd, nullFd);
    if (child < 0)
        return ServiceError::system(ERROR_ACCESS_DENIED, "forking the service process");
    int ended = 0;
    while (::waitpid(child, &ended, 0) < 0 && errno == EINTR) {
    }
    _report[1].reset();
    _go[0].reset();
    qint32 kind = 0;
    qint32 value = 0;
    const ReadResult read = readReport(&kind, &value, ForkReportMs);
    if (read == Message && kind == ForkFailed)
        return ServiceError::system(ERROR_ACCESS_DENIED, "forking the service process", QString(), value);
    if (read != Message || kind != ProcessId)
        return ServiceError(ERROR_ACCESS_DENIED, QStringLiteral("the service process did not tell its id"));
    _pid = value;
    _startTime = ProcessInfo::startTime(_pid);
    *pid = value;
    return ServiceError();
}

ServiceError ServiceLauncher::go()
{
    const char byte = 1;
    if (!writeAll(_go[1].get(), &byte, 1))
        return ServiceError::system(ERROR_PROCESS_ABORTED, "letting the service process go on");
    _go[1].reset();
    qint32 kind = 0;
    qint32 value = 0;
    // The pipe closes without a word when the program runs.
    switch (readReport(&kind, &value, ServiceManager::RequestTimeoutMs)) {
    case Closed:
        return ServiceError();
    case Message:
        break;
    default:
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    switch (kind) {
    case AccountFailed:
        return ServiceError::system(ERROR_SERVICE_LOGON_FAILED, "taking the account",
                                    QString::fromLocal8Bit(_account), value);
    case SetupFailed:
        return ServiceError::system(ERROR_FILE_NOT_FOUND, "setting up the service process", QString(), value);
    default:
        return ServiceError::system(ERROR_FILE_NOT_FOUND, "running", QFile::decodeName(_program), value);
    }
}

ServiceLauncher::ReadResult ServiceLauncher::readReport(qint32 *kind, qint32 *value, int ms)
{
    qint32 message[2];
    size_t got = 0;
    while (got < sizeof message) {
        struct pollfd ready = { _report[0].get(), POLLIN, 0 };
        const int polled = ::poll(&ready, 1, ms);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return TimedOut;
        const ssize_t n = ::read(_report[0].get(), reinterpret_cast<char *>(message) + got, sizeof message - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Closed;
        got += size_t(n);
    }
    *kind = message[0];
    *value = message[1];
    return Message;
}

// In the forked processes, from here on: async-signal-safe calls only.
void ServiceLauncher::tell(qint32 kind, qint32 value)
{
    const qint32 message[2] = { kind, value };
    writeAll(_report[1].get(), message, sizeof message);
}

// Leaves the starter's session and forks the service process, which the
// system reaps once it ends, as nobody waits for it.
void ServiceLauncher::runIntermediate(int statusFd, int controlFd, int nullFd)
{
    ::setsid();
    const pid_t service = ::fork();
    if (service == 0)
        runService(statusFd, controlFd, nullFd);
    if (service < 0)
        tell(ForkFailed, errno);
    ::_exit(0);
}

// Everything before the account is taken, while the account cannot stop
// the process or reach what it holds: once it is the account's, it holds
// nothing but what the service gets and runs the program at once.
void ServiceLauncher::runService(int statusFd, int controlFd, int nullFd)
{
    tell(ProcessId, qint32(::getpid()));
    char byte = 0;
    ssize_t n = 0;
    while ((n = ::read(_go[0].get(), &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1)
        ::_exit(1);
    resetSignals();
    ::umask(ServiceUmask);
    if (::chdir("/") != 0 || ::dup2(nullFd, STDIN_FILENO) < 0 || ::dup2(nullFd, STDOUT_FILENO) < 0
        || ::dup2(nullFd, STDERR_FILENO) < 0 || ::dup2(statusFd, ServiceManager::StatusDescriptor) < 0
        || ::dup2(controlFd, ServiceManager::ControlDescriptor) < 0) {
        tell(SetupFailed, errno);
        ::_exit(1);
    }
    // The report pipe closes with the exec; every other descriptor now.
    const int first = ServiceManager::ControlDescriptor + 1;
    const int report = _report[1].get();
    if (::close_range(unsigned(first), unsigned(report - 1), 0) != 0
        || ::close_range(unsigned(report + 1), ~0U, 0) != 0) {
        for (int fd = first; fd < _highestFd; ++fd) {
            if (fd != report)
                ::close(fd);
        }
    }
    if (_asAccount
        && (::setgroups(size_t(_groups.size()), _groups.constData()) != 0 || ::setgid(_gid) != 0
            || ::setuid(_uid) != 0)) {
        tell(AccountFailed, errno);
        ::_exit(1);
    }
    ::execve(_program.constData(), _argv.data(), _envp.data());
    tell(ExecFailed, errno);
    ::_exit(127);
}
