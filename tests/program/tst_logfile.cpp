// The log of tellvane-service run by root: its name is known in advance and
// its temporary folder may be one that other accounts write to. What
// another account puts at the coming names gets none of root's lines, and
// the log the program makes has its mode whatever the umask.
#include "tests/fixtures/accountprogram.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/programrun.h"
#include "tests/fixtures/servicesandbox.h"
#include "tests/fixtures/testlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Planted { LinkToRootsFile, SecondNameOfRootsFile, Fifo, AccountsOwnFile };

const QByteArray RootsContent = "root's own file\n";
const QByteArray AccountsContent = "the account's own file\n";

// The names the program's log takes when it starts in the next seconds.
std::vector<QByteArray> comingNames(const QString &folder, int seconds)
{
    std::vector<QByteArray> names;
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -1; s < seconds; ++s) {
        const QString name = QStringLiteral("tellvane-service-")
            + now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".txt");
        names.push_back(QFile::encodeName(QDir(folder).filePath(name)));
    }
    return names;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool isType(const QByteArray &path, mode_t type)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT
private slots:
    void plantedAtTheComingNames_data();
    void plantedAtTheComingNames();
    void modeWhateverTheUmask_data();
    void modeWhateverTheUmask();
};

void TestLogFile::plantedAtTheComingNames_data()
{
    QTest::addColumn<int>("planted");
    QTest::newRow("link to root's file") << int(LinkToRootsFile);
    QTest::newRow("second name of root's file") << int(SecondNameOfRootsFile);
    QTest::newRow("FIFO") << int(Fifo);
    QTest::newRow("the account's own file") << int(AccountsOwnFile);
}

// The folder is the account's and not sticky, so no protection of the
// kernel for shared folders stands in the way. The account plants at every
// name of the next seconds; the second names of root's file are made by
// root, as the account could where the kernel does not protect hard links.
void TestLogFile::plantedAtTheComingNames()
{
    QFETCH(int, planted);
    if (::geteuid() != 0)
        MISSING_PREREQUISITE("only root can give the folder to another account");
    const struct passwd *nobody = accountNobody();
    if (!nobody)
        return;
    ServiceSandbox sandbox;
    const QString shared = sandbox.path(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(::chown(QFile::encodeName(shared).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(QFileInfo(shared).path()).constData(), 0755) == 0);
    const QString rootsFile = sandbox.path(QStringLiteral("roots-file"));
    QVERIFY(writeFile(rootsFile, RootsContent));
    const QByteArray target = QFile::encodeName(rootsFile);

    const std::vector<QByteArray> names = comingNames(shared, 30);
    bool plantedAll = true;
    switch (Planted(planted)) {
    case LinkToRootsFile:
        plantedAll = doAsAccount(nobody, [&] {
            for (const QByteArray &name : names) {
                if (::symlink(target.constData(), name.constData()) != 0)
                    return false;
            }
            return true;
        });
        break;
    case SecondNameOfRootsFile:
        for (const QByteArray &name : names)
            plantedAll = ::link(target.constData(), name.constData()) == 0 && plantedAll;
        break;
    case Fifo:
        plantedAll = doAsAccount(nobody, [&] {
            for (const QByteArray &name : names) {
                if (::mkfifo(name.constData(), 0666) != 0)
                    return false;
            }
            return true;
        });
        break;
    case AccountsOwnFile:
        plantedAll = doAsAccount(nobody, [&] {
            for (const QByteArray &name : names) {
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0 || ::write(fd, AccountsContent.constData(), size_t(AccountsContent.size()))
                        != AccountsContent.size())
                    return false;
                ::close(fd);
            }
            return true;
        });
        break;
    }
    QVERIFY(plantedAll);

    QProcessEnvironment environment = sandbox.environment();
    environment.insert(QStringLiteral("TMPDIR"), shared);
    const ProgramRun version = runProgram(sandbox.program(), { QStringLiteral("-v") }, environment,
                                          QProcess::MergedChannels, 30000);
    QVERIFY2(version.finished, "the program hung on its log");
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(version.out.contains(QStringLiteral(" is not installed and not running.")), qPrintable(version.out));
    QCOMPARE(rawLogFile(rootsFile), RootsContent);
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
             int(names.size()));
    for (const QByteArray &name : names) {
        switch (Planted(planted)) {
        case LinkToRootsFile:
            QVERIFY(isType(name, S_IFLNK));
            break;
        case SecondNameOfRootsFile:
            QVERIFY(isType(name, S_IFREG));
            break;
        case Fifo:
            QVERIFY(isType(name, S_IFIFO));
            break;
        case AccountsOwnFile:
            QVERIFY(isType(name, S_IFREG));
            QCOMPARE(rawLogFile(QFile::decodeName(name)), AccountsContent);
            break;
        }
    }

    // It says so, about a name planted for it.
    const QRegularExpression refused(QStringLiteral("QLogFile::openLog\\(\\) Can't open log file (%1/\\S+\\.txt): ")
                                         .arg(QRegularExpression::escape(shared)));
    const QRegularExpressionMatch match = refused.match(version.out);
    QVERIFY2(match.hasMatch(), qPrintable(version.out));
    const QByteArray used = QFile::encodeName(match.captured(1));
    QVERIFY2(std::find(names.begin(), names.end(), used) != names.end(),
             "the program started later than the names planted");
}

void TestLogFile::modeWhateverTheUmask_data()
{
    QTest::addColumn<QString>("umask");
    QTest::newRow("umask 000") << "000";
    QTest::newRow("umask 077") << "077";
}

// Any account may read the log of a program of the kit, whoever started it.
void TestLogFile::modeWhateverTheUmask()
{
    QFETCH(QString, umask);
    ServiceSandbox sandbox;
    const QStringList shell { QStringLiteral("-c"), QStringLiteral("umask %1; exec \"$0\" \"$@\"").arg(umask),
                              sandbox.program(), QStringLiteral("-v") };
    const ProgramRun version = runProgram(QStringLiteral("/bin/sh"), shell, sandbox.environment(),
                                          QProcess::MergedChannels, 30000);
    QCOMPARE(version.exitCode, 0);
    const QStringList logs = sandbox.logFileNames();
    QCOMPARE(logs.size(), 1);
    struct stat made;
    QVERIFY(::stat(QFile::encodeName(sandbox.path(QStringLiteral("tmp/") + logs.first())).constData(), &made) == 0);
    QCOMPARE(made.st_mode & 07777, mode_t(0644));
    QVERIFY(sandbox.logText().contains(QStringLiteral("]: **************  / ENVIROMENT ***************\n")));
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
