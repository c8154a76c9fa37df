// The service manager's boot entry on the real binaries: what
// "tellvane-servicemanager boot" and "shutdown" start and stop, and the
// systemd unit that tellvane-service -i installs, from the build tree and
// from the programs installed into a prefix, all in a private manager
// folder whose systemd/ stands for the host's root.
#include "platform/servicekit/bootunit.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicerecord.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/managedservice.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/programrun.h"
#include "tests/fixtures/servicesandbox.h"
#include "tests/fixtures/testserviceevents.h"
#include "tests/fixtures/testserviceoptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <cerrno>

namespace {

const QByteArray ConnectIp = "<command type=\"CONNECT_IP\"/>";
const QString UnitName = QStringLiteral("tellvane-servicemanager.service");

// A program of the boot entry, its output and errors apart.
ProgramRun runBootProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    return runProgram(program, arguments, env, QProcess::SeparateChannels, 120000);
}

quint32 stateOf(const QString &name)
{
    return ManagedService(name).state();
}

// The value of one key of the unit, as the file has it.
QString unitValue(const QString &text, const QString &key)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every file under the folder, by its path from there.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// What systemd's own check says of a unit file: nothing when it is sound.
QString verifyUnit(const QString &unitFile)
{
    const ProgramRun verify = runProgram(QStringLiteral("systemd-analyze"), { QStringLiteral("verify"), unitFile },
                                         QProcessEnvironment::systemEnvironment(), QProcess::MergedChannels, 60000);
    if (!verify.finished)
        return QStringLiteral("systemd-analyze verify did not finish");
    if (verify.exitCode != 0)
        return QStringLiteral("exit code %1: %2").arg(verify.exitCode).arg(verify.out);
    return verify.out;
}

} // namespace

class TestServiceBoot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bootStartsTheAutomaticServices();
    void nothingInstalled();
    void unitInstalledEnabledAndRemoved();
    void withoutSystemdInstallSaysHow();
    void systemctlRefusesInstall_data();
    void systemctlRefusesInstall();
    void systemctlRefusesUninstall();
    void hostUnit();
    void installedProgramsBootUnit();
    void noManagerBesideTheProgram_data();
    void noManagerBesideTheProgram();

private:
    QProcessEnvironment environment() const;
    ProgramRun manager(const QStringList &arguments) const;
    ProgramRun testService(const QStringList &arguments) const;
    QString systemdRoot() const;
    ProgramRun runUnitCommand(const QString &unit, const QString &key) const;
    void installRecord(const QString &name, const QString &program, quint32 startType);
    void listenOnLoopback(quint16 port);
    bool refuseSystemctl();

    std::unique_ptr<ServiceSandbox> _sandbox;
    QString _events;
    QByteArray _path;
};

void TestServiceBoot::init()
{
    _sandbox = std::make_unique<ServiceSandbox>();
    QVERIFY(_sandbox->isValid());
    _events = _sandbox->path(QStringLiteral("testservice-events.txt"));
    qputenv("TESTSERVICE_EVENTS", _events.toLocal8Bit());
    _path = qgetenv("PATH");
    TestServiceOptions::save();
}

// The test service a case left running is ended by its own id; the
// sandbox ends Tellvane.
void TestServiceBoot::cleanup()
{
    ManagedService(QStringLiteral("TestService")).kill();
    _sandbox.reset();
    qputenv("PATH", _path);
}

QProcessEnvironment TestServiceBoot::environment() const
{
    QProcessEnvironment env = _sandbox->environment();
    env.insert(QStringLiteral("TESTSERVICE_EVENTS"), _events);
    return env;
}

ProgramRun TestServiceBoot::manager(const QStringList &arguments) const
{
    return runBootProgram(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH), arguments, environment());
}

ProgramRun TestServiceBoot::testService(const QStringList &arguments) const
{
    return runBootProgram(TestServiceEvents::program(), arguments, environment());
}

// The folder that stands for the host's root, made a systemd host.
QString TestServiceBoot::systemdRoot() const
{
    const QString root = _sandbox->path(QStringLiteral("manager/systemd"));
    return QDir().mkpath(root + QStringLiteral("/run/systemd/system")) ? root : QString();
}

// A command of the unit (ExecStart, ExecStop) as systemd runs it: the
// program and arguments of its line, in the unit's environment rather than
// the one the test runs the programs in.
ProgramRun TestServiceBoot::runUnitCommand(const QString &unit, const QString &key) const
{
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("TELLVANE_SERVICE_ROOT"));
    const QString assignment = QProcess::splitCommand(unitValue(unit, QStringLiteral("Environment"))).value(0);
    env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    const QStringList command = QProcess::splitCommand(unitValue(unit, key));
    return runBootProgram(command.value(0), command.mid(1), env);
}

// From here on the programs run find a systemctl that refuses whatever it
// is asked, on a systemd host; cleanup() puts PATH back.
bool TestServiceBoot::refuseSystemctl()
{
    if (systemdRoot().isEmpty() || !QDir().mkpath(_sandbox->path(QStringLiteral("bin"))))
        return false;
    QFile fake(_sandbox->path(QStringLiteral("bin/systemctl")));
    if (!fake.open(QIODevice::WriteOnly) || fake.write("#!/bin/sh\necho \"Failed to enable unit: Access denied\"\nexit 1\n") < 0)
        return false;
    fake.close();
    if (!fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    qputenv("PATH", QFile::encodeName(_sandbox->path(QStringLiteral("bin"))) + ':' + _path);
    return true;
}

void TestServiceBoot::installRecord(const QString &name, const QString &program, quint32 startType)
{
    QCOMPARE(ManagedService(name).install(program, startType), quint32(ERROR_SUCCESS));
}

// Stores the address and port Tellvane listens on; the start it then asks
// for fails, the service not being installed yet.
void TestServiceBoot::listenOnLoopback(quint16 port)
{
    QCOMPARE(_sandbox->run({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"),
                             QStringLiteral("tcpPort=%1").arg(port) }).exitCode, 1);
}

// Tellvane, installed with -i (automatic), is started and serves a client;
// a service installed to be started by hand stays stopped; an automatic one
// whose program is gone is reported and does not keep the others from
// starting. At shutdown every running service stops, the one started by
// hand too.
void TestServiceBoot::bootStartsTheAutomaticServices()
{
    installRecord(QStringLiteral("TestService"), TestServiceEvents::program(), SERVICE_DEMAND_START);
    installRecord(QStringLiteral("Broken"), _sandbox->path(QStringLiteral("no-such-program")), SERVICE_AUTO_START);

    ProgramRun boot;
    const quint16 port = _sandbox->startListening([&](quint16 tried) {
        listenOnLoopback(tried);
        QCOMPARE(_sandbox->run({ QStringLiteral("-i") }).exitCode, 0);
        boot = manager({ QStringLiteral("boot") });
        QCOMPARE(boot.exitCode, 1);
    });
    QVERIFY(port);
    QCOMPARE(boot.out, QStringLiteral("The service Tellvane has been started.\n"));
    QCOMPARE(boot.err, QStringLiteral("The service Broken could not be started (error 2: %1) running %2: %3\n")
                           .arg(serviceErrorText(ERROR_FILE_NOT_FOUND),
                                _sandbox->path(QStringLiteral("no-such-program")), qt_error_string(ENOENT)));
    QCOMPARE(stateOf(QStringLiteral("Tellvane")), quint32(SERVICE_RUNNING));
    QCOMPARE(stateOf(QStringLiteral("TestService")), quint32(SERVICE_STOPPED));
    QVERIFY(!QFile::exists(_events));
    bool ok = false;
    QCOMPARE(FramedClient::request(port, ConnectIp, &ok), QByteArray("OK"));
    QVERIFY(ok);

    // Run again, it leaves the running service alone.
    const ProgramRun again = manager({ QStringLiteral("boot") });
    QCOMPARE(again.out, QStringLiteral("The service Tellvane is running already.\n"));
    QCOMPARE(stateOf(QStringLiteral("Tellvane")), quint32(SERVICE_RUNNING));

    ServiceRecord manual;
    QCOMPARE(ServiceManager::findService(QStringLiteral("TestService"), &manual), quint32(ERROR_SUCCESS));
    QCOMPARE(ServiceManager::startService(manual, QStringList()), quint32(ERROR_SUCCESS));

    const ProgramRun shutdown = manager({ QStringLiteral("shutdown") });
    QCOMPARE(shutdown.exitCode, 0);
    QCOMPARE(shutdown.out, QStringLiteral("The service Tellvane has been stopped.\n"
                                          "The service TestService has been stopped.\n"));
    QCOMPARE(shutdown.err, QString());
    QCOMPARE(stateOf(QStringLiteral("Tellvane")), quint32(SERVICE_STOPPED));
    QCOMPARE(stateOf(QStringLiteral("TestService")), quint32(SERVICE_STOPPED));
    QVERIFY(_sandbox->waitForLog(QStringLiteral("FR_Service::stop")));
    QVERIFY(!FramedClient().connectTo(port));
}

void TestServiceBoot::nothingInstalled()
{
    for (const char *command : { "boot", "shutdown" }) {
        const ProgramRun run = manager({ QLatin1String(command) });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out + run.err, QString());
    }
    const ProgramRun unknown = manager({ QStringLiteral("start") });
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY2(unknown.err.contains(QStringLiteral("boot|shutdown")), qPrintable(unknown.err));
}

// On a host whose init is systemd, -i writes the unit and enables it (the
// link from multi-user.target, made by systemctl itself); the unit passes
// systemd's own check, and its start and stop commands start and stop the
// service. -u keeps it while another service is installed and takes it
// away with the last one.
void TestServiceBoot::unitInstalledEnabledAndRemoved()
{
    const QString root = systemdRoot();
    QVERIFY(!root.isEmpty());
    const QString unitFile = root + QStringLiteral("/etc/systemd/system/") + UnitName;
    const QString wantsLink = root + QStringLiteral("/etc/systemd/system/multi-user.target.wants/") + UnitName;

    // The unit's own commands start and stop the service.
    ProgramRun install;
    QString unit;
    const quint16 port = _sandbox->startListening([&](quint16 tried) {
        listenOnLoopback(tried);
        install = _sandbox->run({ QStringLiteral("-i") });
        QCOMPARE(install.exitCode, 0);
        unit = fileText(unitFile);
        QCOMPARE(runUnitCommand(unit, QStringLiteral("ExecStart")).exitCode, 0);
        QCOMPARE(stateOf(QStringLiteral("Tellvane")), quint32(SERVICE_RUNNING));
    });
    QVERIFY(port);
    QCOMPARE(runUnitCommand(unit, QStringLiteral("ExecStop")).exitCode, 0);
    QCOMPARE(stateOf(QStringLiteral("Tellvane")), quint32(SERVICE_STOPPED));

    QVERIFY2(install.out.endsWith(QStringLiteral(
                 "The boot unit tellvane-servicemanager.service has been enabled: "
                 "the automatic services start at boot.\n")),
             qPrintable(install.out));
    QVERIFY(QFileInfo(wantsLink).isSymLink());
    QCOMPARE(QFileInfo(wantsLink).symLinkTarget(), QStringLiteral("/etc/systemd/system/") + UnitName);

    const QString program = QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH);
    QCOMPARE(unitValue(unit, QStringLiteral("After")), QStringLiteral("network-online.target"));
    QCOMPARE(unitValue(unit, QStringLiteral("Wants")), QStringLiteral("network-online.target"));
    QCOMPARE(unitValue(unit, QStringLiteral("WantedBy")), QStringLiteral("multi-user.target"));
    QCOMPARE(unitValue(unit, QStringLiteral("ExecStart")), QStringLiteral("\"%1\" boot").arg(program));
    QCOMPARE(unitValue(unit, QStringLiteral("ExecStop")), QStringLiteral("\"%1\" shutdown").arg(program));
    QCOMPARE(unitValue(unit, QStringLiteral("Environment")),
             QStringLiteral("\"TELLVANE_SERVICE_ROOT=%1\"").arg(_sandbox->path(QStringLiteral("manager"))));

    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty()) {
        qWarning("systemd-analyze is not installed: the unit is not checked");
    } else {
        QCOMPARE(verifyUnit(unitFile), QString());
    }

    const ProgramRun second = testService({ QStringLiteral("-i") });
    QCOMPARE(second.exitCode, 0);
    QVERIFY(QFileInfo(wantsLink).isSymLink());

    const ProgramRun first = _sandbox->run({ QStringLiteral("-u") });
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.out, QStringLiteral("The service Tellvane has been uninstalled.\n"));
    QVERIFY(QFile::exists(unitFile));
    QVERIFY(QFileInfo(wantsLink).isSymLink());

    const ProgramRun last = testService({ QStringLiteral("-u") });
    QCOMPARE(last.exitCode, 0);
    QCOMPARE(last.out, QStringLiteral("The service TestService has been uninstalled.\n"
                                      "The boot unit tellvane-servicemanager.service has been disabled and removed.\n"));
    QVERIFY(!QFile::exists(unitFile));
    QVERIFY(!QFileInfo(wantsLink).isSymLink());
}

// Another init: -i says what to run at boot and at shutdown, and writes
// no unit.
void TestServiceBoot::withoutSystemdInstallSaysHow()
{
    const QString program = QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH);
    const ProgramRun install = _sandbox->run({ QStringLiteral("-i") });
    QCOMPARE(install.exitCode, 0);
    QVERIFY2(install.out.endsWith(
                 QStringLiteral("This host's init is not systemd: to start the automatic services at boot, "
                                "have it run \"%1 boot\" once the network is up, and \"%1 shutdown\" "
                                "when the host stops.\n")
                     .arg(program)),
             qPrintable(install.out));
    QVERIFY(!QFile::exists(_sandbox->path(QStringLiteral("manager/systemd"))));

    const ProgramRun uninstall = _sandbox->run({ QStringLiteral("-u") });
    QCOMPARE(uninstall.exitCode, 0);
    QCOMPARE(uninstall.out, QStringLiteral("The service Tellvane has been uninstalled.\n"));
}

void TestServiceBoot::systemctlRefusesInstall_data()
{
    // What the unit file held before -i; none there when null.
    QTest::addColumn<QString>("earlierUnit");
    QTest::newRow("no unit yet") << QString();
    QTest::newRow("a unit an earlier install left")
        << QStringLiteral("[Unit]\nDescription=as an earlier install wrote it\n");
}

// A systemctl that refuses to enable the unit: -i says only that the service
// could not be installed, and why, and fails. It leaves nothing behind: the
// record is gone again, and so is the unit it wrote, or the earlier one is
// back as it was; a second -i fails the same way.
void TestServiceBoot::systemctlRefusesInstall()
{
    QFETCH(QString, earlierUnit);
    const QString unitFile = systemdRoot() + QStringLiteral("/etc/systemd/system/") + UnitName;
    if (!earlierUnit.isNull()) {
        QVERIFY(QDir().mkpath(QFileInfo(unitFile).path()));
        QFile file(unitFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlierUnit.toUtf8());
    }
    QVERIFY(refuseSystemctl());

    for (int attempt = 1; attempt <= 2; ++attempt) {
        const ProgramRun install = runBootProgram(_sandbox->program(), { QStringLiteral("-i") }, environment());
        QCOMPARE(install.exitCode, 1);
        QCOMPARE(install.out, QString());
        QCOMPARE(install.err, QStringLiteral("The service Tellvane could not be installed: the boot unit "
                                             "tellvane-servicemanager.service could not be installed (systemctl "
                                             "--root=%1 enable tellvane-servicemanager.service: Failed to enable "
                                             "unit: Access denied).\n")
                                  .arg(_sandbox->path(QStringLiteral("manager/systemd"))));
        ServiceRecord record;
        QCOMPARE(ServiceManager::findService(QStringLiteral("Tellvane"), &record),
                 quint32(ERROR_SERVICE_DOES_NOT_EXIST));
        if (earlierUnit.isNull())
            QVERIFY2(!QFile::exists(unitFile), qPrintable(fileText(unitFile)));
        else
            QCOMPARE(fileText(unitFile), earlierUnit);
    }
}

// A systemctl that refuses to disable the unit: -u of the last service
// uninstalls it and fails, saying that the unit could not be removed.
void TestServiceBoot::systemctlRefusesUninstall()
{
    QVERIFY(!systemdRoot().isEmpty());
    QCOMPARE(_sandbox->run({ QStringLiteral("-i") }).exitCode, 0);
    QVERIFY(refuseSystemctl());
    const ProgramRun uninstall = runBootProgram(_sandbox->program(), { QStringLiteral("-u") }, environment());
    QCOMPARE(uninstall.exitCode, 1);
    QCOMPARE(uninstall.out, QStringLiteral("The service Tellvane has been uninstalled.\n"));
    QCOMPARE(uninstall.err, QStringLiteral("The boot unit tellvane-servicemanager.service could not be removed "
                                           "(systemctl --root=%1 disable tellvane-servicemanager.service: Failed "
                                           "to enable unit: Access denied)\n")
                                .arg(_sandbox->path(QStringLiteral("manager/systemd"))));
    ServiceRecord record;
    QCOMPARE(ServiceManager::findService(QStringLiteral("Tellvane"), &record), quint32(ERROR_SERVICE_DOES_NOT_EXIST));
}

// The unit as -i writes it for the host itself: no private folder, and
// systemd finds nothing to object to.
void TestServiceBoot::hostUnit()
{
    const QByteArray root = qgetenv("TELLVANE_SERVICE_ROOT");
    qunsetenv("TELLVANE_SERVICE_ROOT");
    const QString unit = BootUnit::unitText();
    const QString unitFile = BootUnit::unitFile();
    qputenv("TELLVANE_SERVICE_ROOT", root);

    QCOMPARE(unitFile, QStringLiteral("/etc/systemd/system/") + UnitName);
    QVERIFY(!unit.contains(QStringLiteral("Environment")));
    QVERIFY(!unit.contains(QLatin1Char('@')));
    QCOMPARE(unitValue(unit, QStringLiteral("ExecStart")),
             QStringLiteral("\"%1\" boot").arg(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH)));
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        MISSING_PREREQUISITE("systemd-analyze is not installed");
    const QString copy = _sandbox->path(UnitName);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(unit.toUtf8());
    file.close();
    QCOMPARE(verifyUnit(copy), QString());
}

// cmake --install into a prefix of the sandbox puts the three programs in
// its bin/ and nothing else. The installed tellvane-service -i installs
// itself and a unit that runs the installed manager, whose boot command
// starts the installed service; the build tree's own -i goes on naming the
// build tree's manager.
void TestServiceBoot::installedProgramsBootUnit()
{
    const QString prefix = _sandbox->path(QStringLiteral("prefix"));
    const ProgramRun cmake = runProgram(QStringLiteral(TELLVANE_CMAKE_COMMAND),
                                        { QStringLiteral("--install"), qEnvironmentVariable("TELLVANE_BUILD_DIR"),
                                          QStringLiteral("--prefix"), prefix },
                                        QProcessEnvironment::systemEnvironment(), QProcess::MergedChannels, 120000);
    QVERIFY2(cmake.exitCode == 0, qPrintable(cmake.out));
    QCOMPARE(filesUnder(prefix), (QStringList { QStringLiteral("bin/tellvane-panel"),
                                                QStringLiteral("bin/tellvane-service"),
                                                QStringLiteral("bin/tellvane-servicemanager") }));
    const QString service = prefix + QStringLiteral("/bin/tellvane-service");
    const QString installedManager = prefix + QStringLiteral("/bin/tellvane-servicemanager");

    const QString unitFile = systemdRoot() + QStringLiteral("/etc/systemd/system/") + UnitName;
    ProgramRun install;
    QString unit;
    ProgramRun boot;
    const quint16 port = _sandbox->startListening([&](quint16 tried) {
        listenOnLoopback(tried);
        install = runBootProgram(service, { QStringLiteral("-i") }, environment());
        QCOMPARE(install.exitCode, 0);
        unit = fileText(unitFile);
        boot = runUnitCommand(unit, QStringLiteral("ExecStart"));
        QCOMPARE(boot.exitCode, 0);
    });
    QVERIFY(port);
    QCOMPARE(install.err, QString());
    QCOMPARE(install.out, QStringLiteral("The service Tellvane has been installed under: %1\n"
                                         "The boot unit tellvane-servicemanager.service has been enabled: "
                                         "the automatic services start at boot.\n")
                              .arg(service));
    QCOMPARE(unitValue(unit, QStringLiteral("ExecStart")), QStringLiteral("\"%1\" boot").arg(installedManager));
    QCOMPARE(unitValue(unit, QStringLiteral("ExecStop")), QStringLiteral("\"%1\" shutdown").arg(installedManager));

    QCOMPARE(boot.out, QStringLiteral("The service Tellvane has been started.\n"));
    const quint32 pid = ManagedService(QStringLiteral("Tellvane")).processId();
    QVERIFY(pid != 0);
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), service);
    bool ok = false;
    QCOMPARE(FramedClient::request(port, ConnectIp, &ok), QByteArray("OK"));
    QVERIFY(ok);
    QCOMPARE(runUnitCommand(unit, QStringLiteral("ExecStop")).exitCode, 0);
    QCOMPARE(stateOf(QStringLiteral("Tellvane")), quint32(SERVICE_STOPPED));

    QCOMPARE(runBootProgram(service, { QStringLiteral("-u") }, environment()).exitCode, 0);
    QCOMPARE(_sandbox->run({ QStringLiteral("-i") }).exitCode, 0);
    QCOMPARE(unitValue(fileText(unitFile), QStringLiteral("ExecStart")),
             QStringLiteral("\"%1\" boot").arg(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH)));
}

void TestServiceBoot::noManagerBesideTheProgram_data()
{
    QTest::addColumn<bool>("systemd");
    QTest::newRow("systemd host") << true;
    QTest::newRow("another init") << false;
}

// tellvane-service copied alone to a folder: -i says only that the service
// could not be installed, since nothing would start it at boot, and fails.
// It leaves nothing behind, no record and no unit, and a second -i fails
// the same way. With the manager's program copied beside it, -i installs.
void TestServiceBoot::noManagerBesideTheProgram()
{
    QFETCH(bool, systemd);
    if (systemd)
        QVERIFY(!systemdRoot().isEmpty());
    const QString folder = _sandbox->path(QStringLiteral("alone/bin"));
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + QStringLiteral("/tellvane-service");
    QVERIFY(QFile::copy(QString::fromLatin1(TELLVANE_SERVICE_PATH), copy));

    ServiceRecord record;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const ProgramRun install = runBootProgram(copy, { QStringLiteral("-i") }, environment());
        QCOMPARE(install.exitCode, 1);
        QCOMPARE(install.out, QString());
        QCOMPARE(install.err, QStringLiteral("The service Tellvane could not be installed: the program "
                                             "tellvane-servicemanager, which starts the automatic services at "
                                             "boot, is neither beside %1 nor in a build tree above it.\n")
                                  .arg(folder));
        QCOMPARE(ServiceManager::findService(QStringLiteral("Tellvane"), &record),
                 quint32(ERROR_SERVICE_DOES_NOT_EXIST));
    }
    QVERIFY(!QFile::exists(_sandbox->path(QStringLiteral("manager/systemd/etc"))));

    QVERIFY(QFile::copy(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH),
                        folder + QStringLiteral("/tellvane-servicemanager")));
    const ProgramRun install = runBootProgram(copy, { QStringLiteral("-i") }, environment());
    QCOMPARE(install.exitCode, 0);
    QCOMPARE(install.err, QString());
    QVERIFY2(install.out.startsWith(QStringLiteral("The service Tellvane has been installed under: %1\n").arg(copy)),
             qPrintable(install.out));
    QCOMPARE(ServiceManager::findService(QStringLiteral("Tellvane"), &record), quint32(ERROR_SUCCESS));
    QCOMPARE(record.program, copy);
}

QTEST_GUILESS_MAIN(TestServiceBoot)
#include "tst_serviceboot.moc"
