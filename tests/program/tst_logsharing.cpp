// Programs of the kit started in the same second: their logs have one name,
// so they write one file together, and every line of each must be there.
#include "tests/fixtures/servicesandbox.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/waituntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

#include <csignal>
#include <sys/types.h>

namespace {

// The raw bytes of every log file in the sandbox, CR bytes kept.
QByteArray rawLogs(const ServiceSandbox &sandbox)
{
    return rawLogFiles(sandbox.path(QStringLiteral("tmp")));
}

bool removeLogs(const ServiceSandbox &sandbox)
{
    for (const QString &name : sandbox.logFileNames()) {
        if (!QFile::remove(sandbox.path(QStringLiteral("tmp/") + name)))
            return false;
    }
    return true;
}

bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const int name = fields.lastIndexOf(')');
    return name > 0 && fields.mid(name + 2, 1) == "T";
}

// Starts the programs together at the beginning of a second and waits for
// their end: false when one of them did not end well. Each waits stopped in
// a shell of its own until all are there, so that only its own start lies
// between the signal to go on and the name of its log.
bool runTogether(const ServiceSandbox &sandbox, int programs, const QStringList &arguments)
{
    // The shell stops itself and, once continued, becomes the program.
    const QStringList stopThenRun = { QStringLiteral("-c"), QStringLiteral("kill -STOP $$ && exec \"$0\" \"$@\""),
                                      QString::fromLatin1(TELLVANE_SERVICE_PATH) };
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < programs; ++i) {
        running.emplace_back(new QProcess);
        running.back()->setProcessEnvironment(sandbox.environment());
        running.back()->start(QStringLiteral("sh"), stopThenRun + arguments);
    }
    const bool ready = waitUntil(
        [&] {
            for (const auto &process : running) {
                if (!isStopped(process->processId()))
                    return false;
            }
            return true;
        },
        30000);
    ServiceSandbox::waitForSecondStart();
    for (const auto &process : running)
        ::kill(pid_t(process->processId()), SIGCONT);
    bool ok = ready;
    for (const auto &process : running)
        ok = process->waitForFinished(60000) && process->exitStatus() == QProcess::NormalExit
            && process->exitCode() == 0 && ok;
    return ok;
}

} // namespace

class TestLogSharing : public QObject
{
    Q_OBJECT
private slots:
    void programsStartedTogetherKeepEveryLine();
};

void TestLogSharing::programsStartedTogetherKeepEveryLine()
{
    // With the settings stored every run logs the same lines, so one run
    // alone tells how many lines each run must leave.
    ServiceSandbox sandbox;
    sandbox.writeSettings(QStringLiteral("[General]\nip=127.0.0.1\ntcpPort=48999\n"));
    const QStringList arguments = { QStringLiteral("-v") };
    QCOMPARE(sandbox.run(arguments).exitCode, 0);
    const int linesOfOneRun = rawLogs(sandbox).count('\n');
    QVERIFY(linesOfOneRun > 10);

    // Programs that did not all start within one second write two files,
    // which tests nothing: they are started again.
    const int programs = 6;
    const int attempts = 10;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QVERIFY(removeLogs(sandbox));
        QVERIFY(runTogether(sandbox, programs, arguments));
        if (sandbox.logFileNames().size() == 1)
            break;
    }
    QVERIFY2(sandbox.logFileNames().size() == 1, "ten times the programs did not all start in one second");

    const QByteArray raw = rawLogs(sandbox);
    QCOMPARE(raw.count('\n'), programs * linesOfOneRun);
    // No line torn or overwritten: each ends where it should.
    const QList<QByteArray> lines = raw.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines.at(i).endsWith('\r') && lines.at(i).count('\r') == 1, lines.at(i).constData());
    const QString text = sandbox.logText();
    for (const char *line : { "]: **************** PLog QCoreApplication ***********************\n",
                              "]: **************  / ENVIROMENT ***************\n",
                              "]: FR_Service::~FR_Service\n" })
        QCOMPARE(text.count(QString::fromUtf8(line)), programs);
}

QTEST_GUILESS_MAIN(TestLogSharing)
#include "tst_logsharing.moc"
