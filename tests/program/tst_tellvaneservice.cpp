// The tellvane-service binary in service mode: its settings, the kit's
// options and the service run by the local service manager, with a real
// TCP client on 127.0.0.1.
#include "common/settings/servicesettings.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicestate.h"
#include "tests/fixtures/accountprogram.h"
#include "tests/fixtures/atolsim.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/loopbackport.h"
#include "tests/fixtures/managedservice.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/servicesandbox.h"
#include "tests/fixtures/shtrihsim.h"
#include "tests/fixtures/tcppeer.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/testumask.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QtTest>

#include <chrono>
#include <future>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray ConnectIp = "<command type=\"CONNECT_IP\"/>";

// The environment of a running process, one "NAME=value" each, sorted;
// read by the account given (setpriv), else by the test itself.
QStringList environmentOf(quint32 pid, const passwd *reader)
{
    const QString file = QStringLiteral("/proc/%1/environ").arg(pid);
    QByteArray bytes;
    if (reader) {
        const ProgramRun cat = runProgramAsAccount(reader, QStringLiteral("/bin/sh"),
                                                   { QStringLiteral("-c"), QStringLiteral("tr '\\000' '\\n' <\"$0\""), file },
                                                   QProcessEnvironment::systemEnvironment(), 10000);
        if (cat.exitCode != 0)
            return { QStringLiteral("cannot read %1 as %2: %3").arg(file, QLatin1String(reader->pw_name), cat.out) };
        bytes = cat.out.toLocal8Bit();
    } else {
        QFile environ(file);
        if (!environ.open(QIODevice::ReadOnly))
            return { QStringLiteral("cannot read %1").arg(file) };
        bytes = environ.readAll().replace('\0', '\n');
    }
    QStringList entries = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

// The names first, so that a failure shows no value of a variable that
// should not be there.
void compareEnvironments(const QStringList &actual, const QStringList &expected)
{
    const auto names = [](const QStringList &entries) {
        QStringList list;
        for (const QString &entry : entries)
            list << entry.section(QLatin1Char('='), 0, 0);
        return list.join(QLatin1Char(' '));
    };
    QCOMPARE(names(actual), names(expected));
    QCOMPARE(actual.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
}

// The frame a service greets a client with, or what came instead.
QByteArray greeting(quint16 port)
{
    FramedClient client;
    QByteArray body;
    if (!client.connectTo(port) || !client.readFrame(body, 5000))
        return QByteArrayLiteral("<no greeting>");
    return body;
}

QStringList loggedEnvironment(const QString &log, quint32 pid)
{
    const int header = log.indexOf(QStringLiteral("]: applicationPid      =%1\n").arg(pid));
    const QString begin = QStringLiteral("]: **************  ENVIROMENT ***************\n");
    const int from = log.indexOf(begin, header);
    const int to = log.indexOf(QStringLiteral("]: **************  / ENVIROMENT"), from);
    if (header < 0 || from < 0 || to < 0)
        return { QStringLiteral("no header of process %1 in the log").arg(pid) };
    const int start = from + begin.size();
    QStringList entries = log.mid(start, log.lastIndexOf(QLatin1Char('\n'), to) + 1 - start)
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

} // namespace

class TestTellvaneService : public QObject
{
    Q_OBJECT

private slots:
    void settingsRewritten_data();
    void settingsRewritten();
    void modeChoice_data();
    void modeChoice();
    void serviceLifecycle();
    void busyWithAForwardedCommand();
    void serviceUnderAccount_data();
    void serviceUnderAccount();
    void serviceEnvironment_data();
    void serviceEnvironment();
    void receiptOnSimulatedRegister_data();
    void receiptOnSimulatedRegister();
    void startFailures_data();
    void startFailures();
    void unwritableSettings();
    void settingsThatNameNoListeningPlace_data();
    void settingsThatNameNoListeningPlace();
    void modesWhateverTheUmask();
    void settingsOpenToTheAccountWhateverTheUmask_data();
    void settingsOpenToTheAccountWhateverTheUmask();
    void placesWhateverXdgConfigDirs();

private:
    const passwd *openToNobody(ServiceSandbox &sandbox);
    void pauseResumeAndStop(const ServiceSandbox &sandbox, quint16 port);
};

void TestTellvaneService::settingsRewritten_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");

    const QString stored = QStringLiteral("[General]\nip=127.0.0.9\ntcpPort=4000\n");
    QTest::newRow("-s sets both") << QString() << QStringList { "-s", "ip=127.0.0.1", "tcpPort=47001" }
                                  << "127.0.0.1" << "47001";
    QTest::newRow("-s ignores ip=1=2 and IP=") << stored
                                               << QStringList { "-s", "ip=1=2", "IP=10.0.0.5", "tcpPort=5000" }
                                               << "127.0.0.9" << "5000";
    QTest::newRow("-s later wins") << stored << QStringList { "-s", "ip=127.0.0.2", "ip=127.0.0.3" }
                                   << "127.0.0.3" << "4000";
    QTest::newRow("-s ip= stores empty") << stored << QStringList { "-s", "ip=" } << "" << "4000";
    QTest::newRow("-s alone changes nothing") << stored << QStringList { "-s" } << "127.0.0.9" << "4000";
    QTest::newRow("no -s first") << stored << QStringList { "-v", "ip=127.0.0.1" } << "127.0.0.9" << "4000";
    // The address without a value is whatever the host lists first.
    QTest::newRow("kit option fills defaults") << QString() << QStringList { "-v" }
                                               << QNetworkInterface::allAddresses().value(0).toString() << "48999";
}

// Any start in service mode rewrites ip and tcpPort; "-s name=value" replaces them.
void TestTellvaneService::settingsRewritten()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, arguments);
    QFETCH(QString, ip);
    QFETCH(QString, port);

    ServiceSandbox sandbox;
    QVERIFY(sandbox.isValid());
    if (!stored.isEmpty())
        sandbox.writeSettings(stored);
    sandbox.run(arguments);
    bool present = false;
    QCOMPARE(sandbox.setting(QStringLiteral("ip"), &present), ip);
    QVERIFY(present);
    QCOMPARE(sandbox.setting(QStringLiteral("tcpPort")), port);
    const QString log = sandbox.logText();
    QVERIFY(log.contains(QStringLiteral("FR_Service::FR_Service ....")));
    QVERIFY(log.contains(QStringLiteral("tcpPort=%1 IP=%2").arg(port, ip)));
    QCOMPARE(log.contains(QStringLiteral("argc=")), arguments.size() >= 2 && arguments.first() == QLatin1String("-s"));
    QCOMPARE(log.contains(QStringLiteral("установили прослушиваемый порт по умолчанию = 48999")),
             port == QLatin1String("48999"));
    const bool ipFilled = stored.isEmpty() && arguments.filter(QStringLiteral("ip=")).isEmpty();
    QCOMPARE(log.contains(QStringLiteral("]: 11111\n")), ipFilled);
    QCOMPARE(log.contains(QStringLiteral("]: определили прослушиваемый IP автоматически = %1\n").arg(ip)), ipFilled);
}

void TestTellvaneService::modeChoice_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("no argument") << QStringList() << "запускаем как сервис \n" << 1;
    QTest::newRow("-console -x") << QStringList { "-console", "-x" } << "запускаем как сервис -console\n" << 1;
    QTest::newRow("-window x") << QStringList { "-window", "x" } << "запускаем как сервис -window\n" << 1;
    QTest::newRow("-Console") << QStringList { "-Console" } << "запускаем как сервис -Console\n" << 1;
    QTest::newRow("help") << QStringList { "-h" } << "запускаем как сервис -h\n" << 0;
}

// Only a lone "-window" or "-console" picks a debug mode; anything else is
// service mode, where a start from a prompt of a service not installed fails.
void TestTellvaneService::modeChoice()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QFETCH(int, exitCode);

    ServiceSandbox sandbox;
    const ProgramRun run = sandbox.run(arguments);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode != 0)
        QVERIFY2(run.out.contains(QStringLiteral("error 1060")), qPrintable(run.out));

    const QStringList logs = sandbox.logFileNames();
    QCOMPARE(logs.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^tellvane-service-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$"))
                 .match(logs.first()).hasMatch(),
             qPrintable(logs.first()));
    const QString log = sandbox.logText();
    QVERIFY2(log.contains(QStringLiteral("]: ") + line), qPrintable(log.right(400)));
    // The log comes before the application object in service mode.
    QVERIFY(log.contains(QStringLiteral("applicationFilePath =\n")));
    QVERIFY(log.contains(QStringLiteral("FR_Service::~FR_Service")));
}

// Installed, started by the manager, serving, paused (still serving),
// resumed, stopped and removed.
void TestTellvaneService::serviceLifecycle()
{
    ServiceSandbox sandbox;
    const quint16 port = sandbox.startListening([&](quint16 tried) {
        QCOMPARE(sandbox.run({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"),
                               QStringLiteral("tcpPort=%1").arg(tried) }).exitCode, 1);
        QCOMPARE(sandbox.run({ QStringLiteral("-i") }).exitCode, 0);
        QCOMPARE(sandbox.serviceState(), quint32(SERVICE_STOPPED));

        QCOMPARE(sandbox.run({}).exitCode, 0);
        QCOMPARE(sandbox.serviceState(), quint32(SERVICE_RUNNING));
    });
    QVERIFY(port);
    QVERIFY(sandbox.logText().contains(QStringLiteral("параметр ip=127.0.0.1 из ветки реестра ")
                                       + serviceSettingsKeyName()));
    bool ok = false;
    QCOMPARE(FramedClient::request(port, ConnectIp, &ok), QByteArray("OK"));
    QVERIFY(ok);

    const ProgramRun again = sandbox.run({});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.out.contains(QStringLiteral("error 1056")), qPrintable(again.out));

    pauseResumeAndStop(sandbox, port);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sandbox.waitForLog(QStringLiteral("P_TcpServer::~P_TcpServer")));
    const QString log = sandbox.logText();
    int at = 0;
    for (const char *line : { "FR_Service::start", "FR_Service::pause", "P_TcpServer::pause",
                              "FR_Service::resume", "P_TcpServer::resume", "FR_Service::stop" }) {
        at = log.indexOf(QString::fromUtf8(line), at);
        QVERIFY2(at >= 0, line);
    }

    QCOMPARE(sandbox.run({ QStringLiteral("-u") }).exitCode, 0);
    QVERIFY(sandbox.run({ QStringLiteral("-v") }).out.contains(QStringLiteral("not installed")));
}

// A forwarded command keeps the service busy until the far server answers.
// Meanwhile the manager reports the service running at once, and a stop is
// taken at once and reported pending; the command in hand still gets its
// reply, and the service stops after it.
void TestTellvaneService::busyWithAForwardedCommand()
{
    TcpPeer farServer(TcpPeer::heldCommandServer("OK"));

    ServiceSandbox sandbox;
    const quint16 port = sandbox.installAndStart();
    QVERIFY(port);

    const QByteArray command = farServer.forwardedConnectionTest();
    bool ok = false;
    auto reply = std::async(std::launch::async, [&] { return FramedClient::request(port, command, &ok); });
    const auto inHand = [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::timeout; };
    QVERIFY(sandbox.waitForLog(QStringLiteral("connectToHost 127.0.0.1 : %1").arg(farServer.port())));

    // Each answer comes while the command is still in hand, so none waited
    // for the busy service.
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_RUNNING));
    const ProgramRun version = sandbox.run({ QStringLiteral("-v") });
    QVERIFY2(version.out.contains(QStringLiteral(" is installed and running")), qPrintable(version.out));
    QVERIFY(inHand());

    ServiceState state;
    QCOMPARE(ServiceManager::control(QStringLiteral("Tellvane"), SERVICE_CONTROL_STOP, &state),
             quint32(ERROR_SUCCESS));
    QCOMPARE(state.currentState, quint32(SERVICE_STOP_PENDING));
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_STOP_PENDING));
    QVERIFY(inHand());
    QVERIFY(!sandbox.logText().contains(QStringLiteral("FR_Service::stop")));

    farServer.releaseReply();
    QCOMPARE(reply.get(), QByteArray("OK"));
    QVERIFY(ok);
    QTRY_COMPARE_WITH_TIMEOUT(sandbox.serviceState(), quint32(SERVICE_STOPPED), 10000);
    QVERIFY(sandbox.logText().contains(QStringLiteral("FR_Service::stop")));
}

void TestTellvaneService::serviceUnderAccount_data()
{
    QTest::addColumn<int>("starterTempMode");
    // Like /tmp: the account could write there, but the start from the
    // prompt has just made the log of that second, root's own.
    QTest::newRow("starter's TMPDIR open to all") << 01777;
    QTest::newRow("starter's TMPDIR closed to the account") << 0700;
}

// Installed under an account, the service runs as that account: it starts,
// serves, pauses, resumes and stops like one installed under root. It logs
// for its whole run in a temporary folder of that account, never in its
// starter's, so a client reading its log back gets its lines.
void TestTellvaneService::serviceUnderAccount()
{
    QFETCH(int, starterTempMode);
    ServiceSandbox sandbox;
    const struct passwd *nobody = openToNobody(sandbox);
    if (!nobody)
        return;
    QCOMPARE(::chmod(QFile::encodeName(sandbox.path(QStringLiteral("tmp"))).constData(), mode_t(starterTempMode)), 0);
    const QString accountTemp = sandbox.path(QStringLiteral("manager/tmp/nobody"));
    const auto start = [&](quint16 tried) {
        sandbox.run({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("tcpPort=%1").arg(tried) });
        QCOMPARE(sandbox.run({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
        ServiceSandbox::waitForSecondStart();
        const ProgramRun started = sandbox.run({});
        QVERIFY2(started.exitCode == 0, qPrintable(started.out));
    };
    const quint16 port = sandbox.startListening(start, accountTemp);
    QVERIFY(port);
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_RUNNING));
    ServiceState state;
    QCOMPARE(ServiceManager::queryStatus(QStringLiteral("Tellvane"), &state), quint32(ERROR_SUCCESS));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1").arg(state.processId)).ownerId(), uint(nobody->pw_uid));
    bool ok = false;
    QTRY_COMPARE_WITH_TIMEOUT(FramedClient::request(port, ConnectIp, &ok), QByteArray("OK"), 5000);

    const QString readBack = QString::fromUtf8(FramedClient::request(port, "<command type=\"LOGFROMSERVER\"/>", &ok));
    QVERIFY(ok);
    QVERIFY2(readBack.contains(QStringLiteral("]: FR_Service::start\n")), qPrintable(readBack.right(600)));
    QVERIFY(readBack.contains(QStringLiteral("]: слушаем 127.0.0.1:%1").arg(port)));
    QVERIFY(readBack.contains(QStringLiteral("\nTMPDIR=%1\n").arg(accountTemp)));

    struct stat place;
    QCOMPARE(::stat(QFile::encodeName(accountTemp).constData(), &place), 0);
    QCOMPARE(place.st_uid, nobody->pw_uid);
    QCOMPARE(place.st_mode & 07777, mode_t(0700));
    const QStringList serviceLogs = QDir(accountTemp).entryList(QDir::Files);
    QCOMPARE(serviceLogs.size(), 1);
    QCOMPARE(QFileInfo(accountTemp + QLatin1Char('/') + serviceLogs.first()).ownerId(), uint(nobody->pw_uid));
    if (!sandbox.logFileNames().contains(serviceLogs.first()))
        qWarning("the service did not log within the second of its start from the prompt");
    // The starter's own log stays where its TMPDIR says, root's alone.
    for (const QString &name : sandbox.logFileNames())
        QCOMPARE(QFileInfo(sandbox.path(QStringLiteral("tmp/") + name)).ownerId(), uint(0));
    const QString starterLog = sandbox.logText();
    QVERIFY(starterLog.contains(QStringLiteral("]: запускаем как сервис \n")));
    QVERIFY(starterLog.contains(QStringLiteral("\nTMPDIR=%1\n").arg(sandbox.path(QStringLiteral("tmp")))));
    QVERIFY(!starterLog.contains(QStringLiteral("FR_Service::start")));

    pauseResumeAndStop(sandbox, port);
    const QByteArray serviceLog = rawLogFile(accountTemp + QLatin1Char('/') + serviceLogs.first());
    QVERIFY(serviceLog.contains("]: FR_Service::~FR_Service\r\n"));
}

void TestTellvaneService::serviceEnvironment_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("another account") << "nobody";
    QTest::newRow("the starter's own") << "";
}

// The service gets the manager's environment, never its starter's: what a
// root shell holds (tokens, passwords, a library path, sudo's and a
// desktop's variables) reaches neither its /proc entry, which its account
// reads, nor the log header that any client reads back. Started again by
// the boot entry, from an environment of its own, it gets the same, the
// starter's temporary folder aside for a service run as the starter's own
// account.
void TestTellvaneService::serviceEnvironment()
{
    QFETCH(QString, account);
    ServiceSandbox sandbox;
    const struct passwd *nobody = nullptr;
    if (!account.isEmpty() && !(nobody = openToNobody(sandbox)))
        return;
    const struct passwd *entry = nobody ? nobody : ::getpwuid(::geteuid());
    QVERIFY(entry);
    const QString accountTemp = sandbox.path(QStringLiteral("manager/tmp/nobody"));
    const QString bootTemp = sandbox.path(QStringLiteral("boot-tmp"));
    QVERIFY(QDir().mkpath(bootTemp));
    const auto expected = [&](const QString &startersTemp) {
        QStringList entries { QStringLiteral("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"),
                              QStringLiteral("LANG=C.UTF-8"),
                              QStringLiteral("USER=") + QString::fromLocal8Bit(entry->pw_name),
                              QStringLiteral("LOGNAME=") + QString::fromLocal8Bit(entry->pw_name),
                              QStringLiteral("HOME=") + QString::fromLocal8Bit(entry->pw_dir),
                              QStringLiteral("SHELL=") + QString::fromLocal8Bit(entry->pw_shell),
                              QStringLiteral("TMPDIR=") + (nobody ? accountTemp : startersTemp),
                              QStringLiteral("TELLVANE_SERVICE_STARTED_AS=Tellvane"),
                              QStringLiteral("TELLVANE_SERVICE_ROOT=") + sandbox.path(QStringLiteral("manager")) };
#ifdef TELLVANE_SANITIZE_BUILD
        for (const char *variable : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" }) {
            if (qEnvironmentVariableIsSet(variable))
                entries << QLatin1String(variable) + QLatin1Char('=') + qEnvironmentVariable(variable);
        }
#endif
        entries.sort();
        return entries;
    };

    QProcessEnvironment shell = sandbox.environment();
    QStringList install { QStringLiteral("-i") };
    if (nobody)
        install << account;
    const QStringList planted { QStringLiteral("SECRET_TOKEN=tok-5f2a9c"),
                                QStringLiteral("MY_PASSWORD=hunter2"),
                                QStringLiteral("DATABASE_URL=postgres://till:pa55w0rd@127.0.0.1/shop"),
                                QStringLiteral("LD_LIBRARY_PATH=") + sandbox.path(QStringLiteral("lib")),
                                QStringLiteral("SUDO_USER=cashier"),
                                QStringLiteral("SUDO_COMMAND=/bin/bash"),
                                QStringLiteral("XDG_CONFIG_DIRS=") + sandbox.path(QStringLiteral("desktop"))
                                    + QStringLiteral(":/etc/xdg"),
                                QStringLiteral("PATH=") + sandbox.path(QStringLiteral("bin"))
                                    + QStringLiteral(":/usr/bin:/bin"),
                                QStringLiteral("LANG=de_DE.UTF-8"),
                                QStringLiteral("USER=cashier"),
                                QStringLiteral("HOME=") + sandbox.path(QStringLiteral("home")) };
    for (const QString &variable : planted)
        shell.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    const auto runFromShell = [&](const QStringList &arguments) {
        return runProgram(sandbox.program(), arguments, shell, QProcess::MergedChannels, 60000);
    };
    const auto start = [&](quint16 tried) {
        runFromShell({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("tcpPort=%1").arg(tried) });
        QCOMPARE(runFromShell(install).exitCode, 0);
        const ProgramRun started = runFromShell({});
        QVERIFY2(started.exitCode == 0, qPrintable(started.out));
    };
    const quint16 port = sandbox.startListening(start, nobody ? accountTemp : QString());
    QVERIFY(port);
    const quint32 pid = ManagedService(ServiceSandbox::ServiceName).processId();
    QVERIFY(pid);
    compareEnvironments(environmentOf(pid, nobody), expected(sandbox.path(QStringLiteral("tmp"))));
    if (QTest::currentTestFailed())
        return;

    bool ok = false;
    const QString readBack = QString::fromUtf8(FramedClient::request(port, "<command type=\"LOGFROMSERVER\"/>", &ok));
    QVERIFY(ok);
    compareEnvironments(loggedEnvironment(readBack, pid), expected(sandbox.path(QStringLiteral("tmp"))));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(runFromShell({ QStringLiteral("-t") }).exitCode, 0);

    // As systemd runs the boot entry: a bare environment of its own.
    QProcessEnvironment boot;
    boot.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    boot.insert(QStringLiteral("LANG"), QStringLiteral("POSIX"));
    boot.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("5d1e0c7a"));
    boot.insert(QStringLiteral("TMPDIR"), bootTemp);
    boot.insert(QStringLiteral("TELLVANE_SERVICE_ROOT"), sandbox.path(QStringLiteral("manager")));
    for (const char *variable : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" }) {
        if (qEnvironmentVariableIsSet(variable))
            boot.insert(QLatin1String(variable), qEnvironmentVariable(variable));
    }
    const ProgramRun booted = runProgram(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH), { QStringLiteral("boot") },
                                         boot, QProcess::MergedChannels, 60000);
    QCOMPARE(booted.out, QStringLiteral("The service Tellvane has been started.\n"));
    const quint32 booting = ManagedService(ServiceSandbox::ServiceName).processId();
    QVERIFY(booting && booting != pid);
    compareEnvironments(environmentOf(booting, nobody), expected(bootTemp));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(runFromShell({ QStringLiteral("-t") }).exitCode, 0);
}

// The account nobody, for a service installed under it, with the sandbox
// opened to it; null, and the case skipped or failed, where that cannot be.
const passwd *TestTellvaneService::openToNobody(ServiceSandbox &sandbox)
{
    if (::geteuid() != 0) {
        missingPrerequisite("only root can run a service as another account", __FILE__, __LINE__);
        return nullptr;
    }
    const struct passwd *nobody = accountNobody();
    if (nobody && !sandbox.openTo(nobody)) {
        QTest::qFail("the sandbox cannot be opened to the account", __FILE__, __LINE__);
        return nullptr;
    }
    return nobody;
}

// Paused, the service goes on serving; resumed, and stopped, it serves no more.
void TestTellvaneService::pauseResumeAndStop(const ServiceSandbox &sandbox, quint16 port)
{
    QCOMPARE(sandbox.run({ QStringLiteral("-p") }).exitCode, 0);
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_PAUSED));
    bool ok = false;
    QCOMPARE(FramedClient::request(port, ConnectIp, &ok), QByteArray("OK"));
    QCOMPARE(sandbox.run({ QStringLiteral("-r") }).exitCode, 0);
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_RUNNING));
    QCOMPARE(sandbox.run({ QStringLiteral("-t") }).exitCode, 0);
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_STOPPED));
    QVERIFY(!FramedClient().connectTo(port));
}

void TestTellvaneService::receiptOnSimulatedRegister_data()
{
    QTest::addColumn<int>("drv");
    QTest::newRow("Shtrih family") << 1;
    QTest::newRow("ATOL family") << 2;
}

// The service started by the manager prints a whole receipt on a simulated
// register at the far end of a pseudo-terminal.
void TestTellvaneService::receiptOnSimulatedRegister()
{
    QFETCH(int, drv);
    ShtrihSim shtrih;
    AtolSim atol;
    PtyPeer &sim = drv == 1 ? static_cast<PtyPeer &>(shtrih) : static_cast<PtyPeer &>(atol);
    QVERIFY(sim.start());

    ServiceSandbox sandbox;
    const quint16 port = sandbox.installAndStart();
    QVERIFY(port);

    const QByteArray command = QStringLiteral(
        "<command type='CHECK' protocol='FISCALREGISTER' Port='%1' BaudRate='115200' DRV='%2'>"
        "<parameters Typ='1'/><summs Summ1='30'/>"
        "<sales><Str>Тестовый чек</Str><sale kol='2' pr='12.50'/></sales></command>")
        .arg(sim.portName()).arg(drv).toUtf8();
    bool ok = false;
    QCOMPARE(QString::fromUtf8(FramedClient::request(port, command, &ok)), QStringLiteral("OK"));
    QVERIFY(ok);
    // Both registers tell the same of it.
    QCOMPARE(drv == 1 ? shtrih.journal() : atol.journal(),
             QStringList({ QStringLiteral("print  |Тестовый чек|"), QStringLiteral("sale   2.000 x 12.50, section 1"),
                           QStringLiteral("close  total 25.00, paid 30.00, change 5.00") }));
    QCOMPARE(sandbox.run({ QStringLiteral("-t") }).exitCode, 0);
}

void TestTellvaneService::startFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("-s, not installed") << QStringList { "-s", "ip=127.0.0.1", "tcpPort=5000" } << "error 1060";
    QTest::newRow("-t, not installed") << QStringList { "-t" } << "error 1060";
    QTest::newRow("-install twice") << QStringList { "-install" } << "error 1073";
}

void TestTellvaneService::startFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    ServiceSandbox sandbox;
    if (arguments.first() == QLatin1String("-install"))
        QCOMPARE(sandbox.run({ QStringLiteral("-i") }).exitCode, 0);
    const ProgramRun run = sandbox.run(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(error), qPrintable(run.out));
}

// Settings that cannot be written (here: the key's folder is a file) leave
// ip unread at the start: the error is logged, the service runs and serves
// nobody.
void TestTellvaneService::unwritableSettings()
{
    ServiceSandbox sandbox;
    QVERIFY(QDir().mkpath(sandbox.path(QStringLiteral("manager/etc/xdg"))));
    QFile blocker(sandbox.path(QStringLiteral("manager/etc/xdg/Zarnex_Ltd")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    sandbox.run({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1") });
    QVERIFY(sandbox.logText().contains(QStringLiteral("ветка реестра ") + serviceSettingsKeyName()
                                       + QStringLiteral(" не доступна для записи")));

    QCOMPARE(sandbox.run({ QStringLiteral("-i") }).exitCode, 0);
    QCOMPARE(sandbox.run({}).exitCode, 0);
    QVERIFY(sandbox.waitForLog(QStringLiteral("Ошибка! параметр ip не читается из ветки реестра ")
                               + serviceSettingsKeyName()));
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_RUNNING));
    QVERIFY(!sandbox.logText().contains(QStringLiteral("P_TcpServer::P_TcpServer")));
    QCOMPARE(sandbox.run({ QStringLiteral("-t") }).exitCode, 0);
    QVERIFY(sandbox.waitForLog(QStringLiteral("FR_Service::stop")));
}

void TestTellvaneService::settingsThatNameNoListeningPlace_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("portOffset");
    QTest::addColumn<QString>("logged");
    QTest::newRow("host name") << "localhost" << 0 << "";
    QTest::newRow("port past 65535") << "127.0.0.1" << 65536 << "127.0.0.1";
}

// The running service that cannot listen where its settings say logs it and
// listens nowhere else: not on every address, not on a wrapped port.
void TestTellvaneService::settingsThatNameNoListeningPlace()
{
    QFETCH(QString, ip);
    QFETCH(int, portOffset);
    QFETCH(QString, logged);

    ServiceSandbox sandbox;
    const ClosedPort nothingListens;
    const quint16 port = nothingListens.port();
    const QString stored = QString::number(port + portOffset);
    sandbox.run({ QStringLiteral("-s"), QStringLiteral("ip=") + ip, QStringLiteral("tcpPort=") + stored });
    QCOMPARE(sandbox.run({ QStringLiteral("-i") }).exitCode, 0);
    QCOMPARE(sandbox.run({}).exitCode, 0);
    QVERIFY2(sandbox.waitForLog(QStringLiteral("]: не удается стартовать сервер ip='%1' :%2\n").arg(logged, stored)),
             qPrintable(sandbox.logText().right(600)));
    QCOMPARE(sandbox.serviceState(), quint32(SERVICE_RUNNING));
    QVERIFY(!FramedClient().connectTo(port));
    QCOMPARE(sandbox.run({ QStringLiteral("-t") }).exitCode, 0);
}

// Run under the umask 000, the manager and the kit still make every file
// and folder of theirs with its own mode: the records and the boot unit
// name programs that root runs, and the service's folder is what root
// trusts.
void TestTellvaneService::modesWhateverTheUmask()
{
    ServiceSandbox sandbox;
    const struct passwd *nobody = openToNobody(sandbox);
    if (!nobody)
        return;
    QVERIFY(QDir().mkpath(sandbox.path(QStringLiteral("manager/systemd/run/systemd/system"))));
    const auto runOpen = [&](const QStringList &arguments) {
        const QStringList shell { QStringLiteral("-c"), QStringLiteral("umask 000; exec \"$0\" \"$@\""),
                                  sandbox.program() };
        return runProgram(QStringLiteral("/bin/sh"), shell + arguments, sandbox.environment(),
                          QProcess::MergedChannels, 60000);
    };
    // On 127.0.0.1 and a port of its own; whether it listens there is no
    // matter here.
    const ClosedPort place;
    runOpen({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("tcpPort=%1").arg(place.port()) });
    const ProgramRun install = runOpen({ QStringLiteral("-i"), QStringLiteral("nobody") });
    QVERIFY2(install.exitCode == 0, qPrintable(install.out));
    const ProgramRun start = runOpen({});
    QVERIFY2(start.exitCode == 0, qPrintable(start.out));

    const struct {
        const char *path;
        mode_t type;
        uid_t owner;
        mode_t mode;
    } entries[] = {
        { "manager", S_IFDIR, 0, 0755 },
        { "manager/services.conf", S_IFREG, 0, 0644 },
        { "manager/run", S_IFDIR, 0, 0755 },
        { "manager/run/Tellvane", S_IFDIR, 0, 0755 },
        { "manager/run/Tellvane/process", S_IFREG, 0, 0644 },
        { "manager/run/Tellvane/status", S_IFREG, 0, 0644 },
        { "manager/run/Tellvane/start.lock", S_IFREG, 0, 0600 },
        { "manager/run/Tellvane/control", S_IFSOCK, 0, 0600 },
        { "manager/tmp", S_IFDIR, 0, 0755 },
        { "manager/tmp/nobody", S_IFDIR, nobody->pw_uid, 0700 },
        { "manager/systemd/etc", S_IFDIR, 0, 0755 },
        { "manager/systemd/etc/systemd", S_IFDIR, 0, 0755 },
        { "manager/systemd/etc/systemd/system", S_IFDIR, 0, 0755 },
        { "manager/systemd/etc/systemd/system/tellvane-servicemanager.service", S_IFREG, 0, 0644 },
    };
    for (const auto &entry : entries) {
        struct stat made;
        QVERIFY2(::lstat(QFile::encodeName(sandbox.path(QLatin1String(entry.path))).constData(), &made) == 0,
                 entry.path);
        QVERIFY2((made.st_mode & S_IFMT) == entry.type, entry.path);
        QVERIFY2(made.st_uid == entry.owner, entry.path);
        QVERIFY2((made.st_mode & 07777) == entry.mode,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(entry.path)).arg(made.st_mode & 07777, 0, 8)));
    }
    QCOMPARE(runOpen({ QStringLiteral("-t") }).exitCode, 0);
    QCOMPARE(runOpen({ QStringLiteral("-u") }).exitCode, 0);
    QVERIFY(!QFileInfo::exists(sandbox.path(QStringLiteral("manager/run/Tellvane"))));
    QCOMPARE(QFileInfo(sandbox.path(QStringLiteral("manager/services.conf"))).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                 | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Written by -s under the umask 077, the settings are still open to a
// service run as another account: their folders are made 0755 and the
// file 0644, and the service the manager runs as nobody listens where they
// say.
void TestTellvaneService::settingsOpenToTheAccountWhateverTheUmask_data()
{
    QTest::addColumn<bool>("leftClosed");
    QTest::newRow("made afresh") << false;
    QTest::newRow("left 0700 and 0600 by an earlier writer") << true;
}

void TestTellvaneService::settingsOpenToTheAccountWhateverTheUmask()
{
    QFETCH(bool, leftClosed);
    ServiceSandbox sandbox;
    const struct passwd *nobody = openToNobody(sandbox);
    if (!nobody)
        return;
    if (leftClosed) {
        sandbox.writeSettings(QStringLiteral("[General]\nip=127.0.0.9\ntcpPort=4000\n"));
        QVERIFY(::chmod(QFile::encodeName(sandbox.settingsFile()).constData(), 0600) == 0);
        QVERIFY(::chmod(QFile::encodeName(QFileInfo(sandbox.settingsFile()).path()).constData(), 0700) == 0);
    }
    const TestUmask tight(077);
    const quint16 port = sandbox.startListening([&](quint16 tried) {
        sandbox.run({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("tcpPort=%1").arg(tried) });
        QCOMPARE(sandbox.run({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode, 0);
        const ProgramRun started = sandbox.run({});
        QVERIFY2(started.exitCode == 0, qPrintable(started.out));
    }, sandbox.path(QStringLiteral("manager/tmp/nobody")));
    QVERIFY(port);
    QCOMPARE(greeting(port), QByteArray("READY"));

    const struct {
        const char *path;
        mode_t mode;
    } made[] = {
        { "manager/etc", 0755 },
        { "manager/etc/xdg", 0755 },
        { "manager/etc/xdg/Zarnex_Ltd", 0755 },
        { "manager/etc/xdg/Zarnex_Ltd/Tellvane.conf", 0644 },
    };
    for (const auto &entry : made) {
        struct stat info;
        QVERIFY2(::lstat(QFile::encodeName(sandbox.path(QLatin1String(entry.path))).constData(), &info) == 0,
                 entry.path);
        QVERIFY2((info.st_mode & 07777) == entry.mode,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(entry.path)).arg(info.st_mode & 07777, 0, 8)));
    }
    QCOMPARE(sandbox.run({ QStringLiteral("-t") }).exitCode, 0);
}

// A desktop session's XDG_CONFIG_DIRS moves none of the system's places:
// -s, run with one, writes the settings file of the manager's folder and
// leaves the desktop's own alone; the records are found, and the service
// started with it listens where -s said, not where the desktop's file says.
void TestTellvaneService::placesWhateverXdgConfigDirs()
{
    ServiceSandbox sandbox;
    const ClosedPort desktopsPort;
    const QString desktopSettings = sandbox.path(QStringLiteral("desktop/Zarnex_Ltd/Tellvane.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(desktopSettings).path()));
    const QByteArray desktops = QStringLiteral("[General]\nip=127.0.0.1\ntcpPort=%1\n")
                                    .arg(desktopsPort.port()).toUtf8();
    QFile planted(desktopSettings);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write(desktops);
    planted.close();
    QProcessEnvironment desktop = sandbox.environment();
    desktop.insert(QStringLiteral("XDG_CONFIG_DIRS"), sandbox.path(QStringLiteral("desktop")) + QStringLiteral(":/etc/xdg"));
    const auto runOnDesktop = [&](const QStringList &arguments) {
        return runProgram(sandbox.program(), arguments, desktop, QProcess::MergedChannels, 60000);
    };

    const quint16 port = sandbox.startListening([&](quint16 tried) {
        runOnDesktop({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("tcpPort=%1").arg(tried) });
        QCOMPARE(runOnDesktop({ QStringLiteral("-i") }).exitCode, 0);
        QCOMPARE(runOnDesktop({}).exitCode, 0);
    });
    QVERIFY(port);
    QCOMPARE(sandbox.setting(QStringLiteral("ip")), QStringLiteral("127.0.0.1"));
    QCOMPARE(sandbox.setting(QStringLiteral("tcpPort")), QString::number(port));
    QVERIFY(planted.open(QIODevice::ReadOnly));
    QCOMPARE(planted.readAll(), desktops);
    const ProgramRun version = runOnDesktop({ QStringLiteral("-v") });
    QVERIFY2(version.out.contains(QStringLiteral(" is installed and running.")), qPrintable(version.out));
    QCOMPARE(greeting(port), QByteArray("READY"));
    QVERIFY(!FramedClient().connectTo(desktopsPort.port()));
    QCOMPARE(runOnDesktop({ QStringLiteral("-t") }).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestTellvaneService)
#include "tst_tellvaneservice.moc"
