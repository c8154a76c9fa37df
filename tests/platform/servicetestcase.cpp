#include "servicetestcase.h"

#include "accountprogram.h"
#include "managedservice.h"
#include "servicecontrolmanager.h"
#include "servicemanager.h"
#include "waituntil.h"

#include <QFile>
#include <QtTest>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

const QString ServiceTestCase::ServiceName = QStringLiteral("TestService");

void ServiceTestCase::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    _events = TestServiceEvents(_dir->filePath(QStringLiteral("events.txt")));
    _program = TestServiceEvents::program();
    qputenv("TELLVANE_SERVICE_ROOT", _dir->filePath(QStringLiteral("manager")).toLocal8Bit());
    qputenv("TESTSERVICE_EVENTS", _events.file().toLocal8Bit());
    qunsetenv("TESTSERVICE_SUSPENDABLE");
    qunsetenv("TESTSERVICE_BUSY_MS");
    qunsetenv("TESTSERVICE_END_IN_START");
}

// A service left running by a failed case is ended by its own id.
void ServiceTestCase::cleanup()
{
    for (const qint64 pid : _events.pids()) {
        waitUntil([pid] { return !ServiceManager::processRunning(pid); }, 5000);
        ::kill(pid_t(pid), SIGKILL);
    }
    _dir.reset();
}

ProgramRun ServiceTestCase::kit(const QStringList &arguments) const
{
    return runProgram(_program, arguments, QProcessEnvironment::systemEnvironment(), QProcess::MergedChannels, 40000);
}

void ServiceTestCase::install(const QString &program) const
{
    QCOMPARE(ManagedService(ServiceName).install(program), quint32(ERROR_SUCCESS));
}

quint32 ServiceTestCase::state() const
{
    return ManagedService(ServiceName).state();
}

quint32 ServiceTestCase::runningPid() const
{
    return ManagedService(ServiceName).processId();
}

const passwd *ServiceTestCase::otherAccount() const
{
    if (::geteuid() != 0) {
        QTest::qSkip("only root can run a service as another account", __FILE__, __LINE__);
        return nullptr;
    }
    const struct passwd *nobody = accountNobody();
    if (!nobody)
        return nullptr;
    if (!QFile::setPermissions(folder(), QFileDevice::Permissions(0x7755))) {
        QTest::qFail("cannot open the case's folder to the account", __FILE__, __LINE__);
        return nullptr;
    }
    _program = programForAccount(_program, nobody, folder());
    if (_program.isEmpty()) {
        QTest::qFail("the account can run the test service neither in the build tree nor copied",
                     __FILE__, __LINE__);
        return nullptr;
    }
    return nobody;
}
