// The help of the programs run by hand: -h and --help print the usage on
// standard output and end with 0, without doing the program's work; a
// wrong argument prints it on standard error and fails. Each program runs
// in a sandbox: tellvane-service writes its settings and a log at every
// start.
#include "tests/fixtures/programrun.h"
#include "tests/fixtures/servicesandbox.h"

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
        "\t-h, --help\t: Print this help\n"
        "Run it as root: it starts and stops the system's services, each as the account it is installed under.\n"
        "Records: /etc/xdg/tellvane-servicemanager/services.conf; with TELLVANE_SERVICE_ROOT=folder, "
        "folder/services.conf, and the services' run and temporary folders in folder\n")
        .arg(manager);
    QTest::newRow("manager -h") << manager << QStringList { "-h" } << 0 << QStringList { managerUsage } << QString();
    QTest::newRow("manager --help") << manager << QStringList { "--help" } << 0 << QStringList { managerUsage }
                                    << QString();
    QTest::newRow("manager bogus") << manager << QStringList { "bogus" } << 1 << QStringList() << managerUsage;
    QTest::newRow("manager -h boot") << manager << QStringList { "-h", "boot" } << 1 << QStringList()
                                     << managerUsage;

    // The service's help lists the kit's options and the program's own, and
    // where the settings are.
    const QString service = QStringLiteral(TELLVANE_SERVICE_PATH);
    const QStringList serviceHelp {
        QStringLiteral("%1 -[i|u|e|t|p|r|c|v|h]\n").arg(service),
        "\t-i(nstall) [account] [password]\t: ", "\t-u(ninstall)\t: ", "\t-e(xec)\t\t: ", "\t-t(erminate)\t: ",
        "\t-p(ause)\t: ", "\t-r(esume)\t: ", "\t-c(ommand) num\t: ", "\t-v(ersion)\t: ", "\t-h(elp)\t\t: ",
        "\tNo option\t: ",
        "\t-s ip=address tcpPort=port\t: Store the address and port the service listens on",
        "\t-window\t\t: Debug mode in a small window", "\t-console\t: The same debug mode without a window\n",
        "\nSettings: /etc/xdg/Zarnex_Ltd/Tellvane.conf (ip, tcpPort and the registers' passwords)\n",
        "\nTELLVANE_SERVICE_ROOT=folder: the settings in folder/etc/xdg/Zarnex_Ltd/Tellvane.conf, and the service "
        "manager's records, run and temporary folders in folder\n"
    };
    QTest::newRow("service -h") << service << QStringList { "-h" } << 0 << serviceHelp << QString();
    QTest::newRow("service -help") << service << QStringList { "-help" } << 0 << serviceHelp << QString();
    // -c without a number says which option wants one.
    const QString noNumber = QStringLiteral("The command could not be sent to the service Tellvane: %1 needs a "
                                            "number from 128 to 255 (error 87: The parameter is incorrect.)\n");
    QTest::newRow("service -c") << service << QStringList { "-c" } << 1 << QStringList() << noNumber.arg("-c");
    QTest::newRow("service -command x") << service << QStringList { "-command", "x" } << 1 << QStringList()
                                        << noNumber.arg("-command");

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

    const ServiceSandbox sandbox;
    QVERIFY(sandbox.isValid());
    const ProgramRun run = runProgram(program, arguments, sandbox.environment(), QProcess::SeparateChannels, 10000);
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
