// The packages scripts/setup installs: each script asks for its own set
// (scripts/run what building and running need, scripts/test that and what
// the tests run, scripts/test --sanitize that and the sanitizer build's),
// --list prints exactly what the same options install, and every program
// and library the build and the tests take from Debian comes with the first
// set that needs it, not an earlier one.
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/programrun.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString SourceDir = QStringLiteral(TELLVANE_SOURCE_DIR);

// The sets, each with the options that ask for it, from the smallest on.
enum Set { Run, Tests, Sanitize };
const QStringList SetOptions[] = { {}, { QStringLiteral("--tests") },
                                   { QStringLiteral("--tests"), QStringLiteral("--sanitize") } };
const char *const SetNames[] = { "run", "tests", "sanitize" };

bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

ProgramRun runSetup(const QStringList &arguments, const QProcessEnvironment &environment)
{
    return runProgram(SourceDir + QStringLiteral("/scripts/setup"), arguments, environment,
                      QProcess::SeparateChannels, 30000);
}

// What --list prints for the options, line by line.
QStringList listed(const QStringList &options)
{
    const ProgramRun run = runSetup(QStringList { QStringLiteral("--list") } + options,
                                    QProcessEnvironment::systemEnvironment());
    if (run.exitCode != 0)
        return { QStringLiteral("exit code %1: %2").arg(run.exitCode).arg(run.err) };
    return run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A file the build or the tests take from a package, and the first set
// that needs it.
struct PackagedFile {
    QString name;
    QString path;
    Set set;
};

QVector<PackagedFile> packagedFiles()
{
    // Building and running.
    QVector<PackagedFile> files { { QStringLiteral("cmake"), QStringLiteral(TELLVANE_CMAKE_COMMAND_PATH), Run } };
    for (const char *tool : { "moc", "uic", "rcc" })
        files.append({ QLatin1String(tool), QStringLiteral("/usr/lib/qt5/bin/") + QLatin1String(tool), Run });
    for (const QString &library : QStringLiteral(TELLVANE_QT_LIBRARIES).split(QLatin1Char(':')))
        files.append({ QFileInfo(library).fileName(), library, Run });
    files.append({ QStringLiteral("libxcb, which an X fixture links"), QStringLiteral(TELLVANE_XCB_LIBRARY), Run });

    // The programs the tests run.
    for (const char *tool : { "xvfb-run", "xauth", "trayer", "xdotool", "ip", "unshare", "nsenter", "setpriv",
                              "systemctl", "systemd-analyze" })
        files.append({ QLatin1String(tool), QStandardPaths::findExecutable(QLatin1String(tool)), Tests });
    files.append({ QStringLiteral("lupdate"), QStringLiteral("/usr/lib/qt5/bin/lupdate"), Tests });

#ifdef TELLVANE_SANITIZE_BUILD
    // The sanitizer build: its compiler, the runtime it links, the
    // symbolizer the reports are written with.
    const QString compiler = QStringLiteral(TELLVANE_CXX_COMPILER);
    files.append({ QStringLiteral("the compiler"), compiler, Sanitize });
    const ProgramRun runtime = runProgram(compiler, { QStringLiteral("-print-file-name=libclang_rt.asan-x86_64.a") },
                                          QProcessEnvironment::systemEnvironment(), QProcess::SeparateChannels,
                                          30000);
    files.append({ QStringLiteral("the sanitizer runtime"), runtime.out.trimmed(), Sanitize });
    files.append({ QStringLiteral("llvm-symbolizer"), QStandardPaths::findExecutable(QStringLiteral("llvm-symbolizer")),
                   Sanitize });
#endif
    return files;
}

// The packages dpkg says hold each file, asked once for all: dpkg-query
// reads every package's file list for each question. On a merged /usr, a
// program found in /usr/bin may be known to dpkg by its /bin path.
QHash<QString, QStringList> owners(const QStringList &paths)
{
    QStringList patterns;
    for (const QString &path : paths) {
        patterns << path;
        if (path.startsWith(QLatin1String("/usr/")))
            patterns << path.mid(4);
    }
    const ProgramRun run = runProgram(QStringLiteral("dpkg-query"), QStringList { QStringLiteral("-S") } + patterns,
                                      QProcessEnvironment::systemEnvironment(), QProcess::SeparateChannels, 60000);
    QHash<QString, QStringList> found;
    // "name[:arch][, name[:arch]]: path", and lines about diversions.
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("diversion ")))
            continue;
        const int colon = line.indexOf(QStringLiteral(": "));
        QString path = line.mid(colon + 2);
        if (!paths.contains(path))
            path = QStringLiteral("/usr") + path;
        for (const QString &name : line.left(colon).split(QStringLiteral(", ")))
            found[path] << name.section(QLatin1Char(':'), 0, 0);
    }
    return found;
}

} // namespace

class TestSetupSets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listIsWhatItInstalls_data();
    void listIsWhatItInstalls();
    void setsAddUp();
    void packageOfEachFile_data();
    void packageOfEachFile();
    void scriptsAskForTheirSets_data();
    void scriptsAskForTheirSets();

private:
    QHash<QString, QStringList> _owners;
};

void TestSetupSets::listIsWhatItInstalls_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("run") << SetOptions[Run];
    QTest::newRow("tests") << SetOptions[Tests];
    QTest::newRow("sanitize") << SetOptions[Sanitize];
    QTest::newRow("sanitize, options the other way round")
        << QStringList { QStringLiteral("--sanitize"), QStringLiteral("--tests") };
    QTest::newRow("screenshot") << QStringList { QStringLiteral("--screenshot") };
    // Sets that share packages name each once.
    QTest::newRow("tests and screenshot") << QStringList { QStringLiteral("--tests"), QStringLiteral("--screenshot") };
}

// On a machine that has none of them (a dpkg-query that finds nothing),
// setup installs what --list prints, each package once; --list itself
// installs nothing.
void TestSetupSets::listIsWhatItInstalls()
{
    QFETCH(QStringList, options);
    if (::geteuid() != 0)
        MISSING_PREREQUISITE("only root's setup installs: run as root");
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString installed = bin.filePath(QStringLiteral("apt-get.install"));
    QVERIFY(writeScript(bin.filePath(QStringLiteral("dpkg-query")), "#!/bin/sh\nexit 1\n"));
    QVERIFY(writeScript(bin.filePath(QStringLiteral("apt-get")),
                        "#!/bin/sh\n[ \"$1\" = install ] || exit 0\n"
                        "shift\nfor p; do case $p in -*) ;; *) echo \"$p\" >> \"$0.install\" ;; esac; done\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + environment.value("PATH"));

    const ProgramRun list = runSetup(QStringList { QStringLiteral("--list") } + options, environment);
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.err, QString());
    QVERIFY(!QFile::exists(installed));
    const QStringList packages = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!packages.isEmpty());
    QCOMPARE(QSet<QString>(packages.begin(), packages.end()).size(), packages.size());

    const ProgramRun install = runSetup(options, environment);
    QCOMPARE(install.exitCode, 0);
    QCOMPARE(fileText(installed).split(QLatin1Char('\n'), Qt::SkipEmptyParts), packages);
}

// scripts/test's set is scripts/run's and the tests' own packages, none of
// which run's set has; the sanitizer's adds to that in the same way. An
// option setup does not know is refused.
void TestSetupSets::setsAddUp()
{
    QStringList smaller;
    for (const Set set : { Run, Tests, Sanitize }) {
        const QStringList packages = listed(SetOptions[set]);
        QVERIFY2(packages.mid(0, smaller.size()) == smaller, SetNames[set]);
        const QStringList added = packages.mid(smaller.size());
        QVERIFY2(!added.isEmpty(), SetNames[set]);
        for (const QString &package : added)
            QVERIFY2(!smaller.contains(package), qPrintable(package));
        smaller = packages;
    }

    const ProgramRun wrong = runSetup({ QStringLiteral("--list"), QStringLiteral("--test") },
                                      QProcessEnvironment::systemEnvironment());
    QCOMPARE(wrong.exitCode, 2);
    QCOMPARE(wrong.out, QString());
    QCOMPARE(wrong.err,
             QStringLiteral("usage: scripts/setup [--list] [--tests] [--sanitize] [--screenshot]\n"));
}

void TestSetupSets::initTestCase()
{
    QStringList paths;
    for (const PackagedFile &file : packagedFiles()) {
        if (!file.path.isEmpty())
            paths << file.path;
    }
    _owners = owners(paths);
}

void TestSetupSets::packageOfEachFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("set");
    for (const PackagedFile &file : packagedFiles())
        QTest::newRow(qPrintable(file.name)) << file.path << int(file.set);
}

// The file's package is in the set that needs it and in no smaller one.
void TestSetupSets::packageOfEachFile()
{
    QFETCH(QString, path);
    QFETCH(int, set);
    if (path.isEmpty() || !QFileInfo::exists(path))
        MISSING_PREREQUISITE("not installed: run scripts/setup with the options of its set first");
    const QStringList packages = _owners.value(path);
    QVERIFY2(!packages.isEmpty(), qPrintable(path + QStringLiteral(" is no package's file")));
    const QStringList inSet = listed(SetOptions[set]);
    const QStringList inSmaller = set == Run ? QStringList() : listed(SetOptions[set - 1]);
    bool found = false;
    for (const QString &package : packages) {
        found = found || inSet.contains(package);
        if (inSmaller.contains(package))
            QFAIL(qPrintable(QStringLiteral("%1 is in the set %2 already").arg(package, SetNames[set - 1])));
    }
    QVERIFY2(found, qPrintable(QStringLiteral("none of %1 is in the set %2: %3")
                                   .arg(packages.join(QStringLiteral(", ")), SetNames[set],
                                        inSet.join(QLatin1Char(' ')))));
}

void TestSetupSets::scriptsAskForTheirSets_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("run") << "run" << QStringList() << SetOptions[Run];
    QTest::newRow("test") << "test" << QStringList() << SetOptions[Tests];
    QTest::newRow("test with ctest's options") << "test" << QStringList { "-R", "tst_plog" } << SetOptions[Tests];
    QTest::newRow("test --sanitize") << "test" << QStringList { "--sanitize" } << SetOptions[Sanitize];
    QTest::newRow("test --sanitize with ctest's options")
        << "test" << QStringList { "--sanitize", "-R", "tst_plog" } << SetOptions[Sanitize];
    QTest::newRow("look-at-panel") << "look-at-panel" << QStringList() << QStringList { "--screenshot" };
}

// A copy of the script beside a setup that notes its options and fails,
// and a build that notes it ran: the script asks for its set first and
// goes no further when setup fails.
void TestSetupSets::scriptsAskForTheirSets()
{
    QFETCH(QString, script);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, options);

    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString scripts = top.filePath(QStringLiteral("scripts"));
    QVERIFY(QDir().mkpath(scripts));
    QVERIFY(QFile::copy(SourceDir + QStringLiteral("/scripts/") + script, scripts + QLatin1Char('/') + script));
    QVERIFY(writeScript(scripts + QStringLiteral("/setup"),
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.options\"\nexit 3\n"));
    QVERIFY(writeScript(scripts + QStringLiteral("/build"), "#!/bin/sh\n: > \"$0.ran\"\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TELLVANE_BUILD"), top.filePath(QStringLiteral("build")));
    environment.insert(QStringLiteral("TMPDIR"), top.path());

    const ProgramRun run = runProgram(scripts + QLatin1Char('/') + script, arguments, environment,
                                      QProcess::MergedChannels, 30000);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(QFile::exists(scripts + QStringLiteral("/setup.options")), "setup was not run");
    QCOMPARE(fileText(scripts + QStringLiteral("/setup.options")).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             options);
    QVERIFY(!QFile::exists(scripts + QStringLiteral("/build.ran")));
    QVERIFY(!QFile::exists(top.filePath(QStringLiteral("build"))));
}

QTEST_GUILESS_MAIN(TestSetupSets)
#include "tst_setupsets.moc"
