// The help of the programs run by hand: -h and --help print the usage on
// standard output and end with 0, without doing the program's work; a
// wrong argument prints it on standard error and fails.
#include "programrun.h"

#include <QtTest>

class TestProgramHelp : public QObject
{
    Q_OBJECT

private slots:
    void help_data();
    void help();
};

void TestProgramHelp::help_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // What standard output holds, in parts; nothing when the list is empty.
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QString>("err");

    const QString manager = QStringLiteral(TELLVANE_SERVICEMANAGER_PATH);
    const QString managerUsage = QStringLiteral(
        "%1 boot|shutdown|-h\n"
        "\tboot\t\t: Start every installed service whose start type is automatic\n"
        "\tshutdown\t: Stop every running service\n"
        "\t-h, --help\t: Print this help\n")
        .arg(manager);
    QTest::newRow("manager -h") << manager << QStringList { "-h" } << 0 << QStringList { managerUsage } << QString();
    QTest::newRow("manager --help") << manager << QStringList { "--help" } << 0 << QStringList { managerUsage }
                                    << QString();
    QTest::newRow("manager bogus") << manager << QStringList { "bogus" } << 1 << QStringList() << managerUsage;
    QTest::newRow("manager -h boot") << manager << QStringList { "-h", "boot" } << 1 << QStringList()
                                     << managerUsage;

    // The bench's help names the figures it prints and its options.
    const QString bench = QStringLiteral(TELLVANE_BENCH_PATH);
    const QStringList benchHelp { QStringLiteral("Usage: %1 [options]\n").arg(bench),
                                  "1. CONNECT_IP round trips per second", "2. A 10-line receipt", "-h, --help" };
    QTest::newRow("bench -h") << bench << QStringList { "-h" } << 0 << benchHelp << QString();
    QTest::newRow("bench --help") << bench << QStringList { "--help" } << 0 << benchHelp << QString();
    QTest::newRow("bench --bogus") << bench << QStringList { "--bogus" } << 1 << QStringList()
                                   << QStringLiteral("tellvane-bench: Unknown option 'bogus'.\n");
}

// Neither program does its work: the bench, run, prints the heading of its
// first figure.
void TestProgramHelp::help()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);

    const ProgramRun run = runProgram(program, arguments, QProcessEnvironment::systemEnvironment(),
                                      QProcess::SeparateChannels, 10000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    if (out.isEmpty())
        QCOMPARE(run.out, QString());
    for (const QString &part : out)
        QVERIFY2(run.out.contains(part), qPrintable(run.out));
    QVERIFY2(!run.out.contains(QStringLiteral("round trips on 127.0.0.1")), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestProgramHelp)
#include "tst_programhelp.moc"
