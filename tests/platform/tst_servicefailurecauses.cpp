// What the kit's lines tell of a failure of the manager: after the code and
// its text, the step the manager failed at, with the path, and the
// system's reason; and a manager folder whose control socket's path is too
// long for a socket refused at install. The real stand-in service program,
// run as its user runs it, in a private manager folder.
#include "platform/servicekit/bootunit.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicepaths.h"
#include "tests/fixtures/accountprogram.h"
#include "tests/fixtures/servicetestcase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands in the manager's way.
enum Obstacle {
    RootBelowFile,
    RecordsNotWritable,
    RuntimeWritableByOthers,
    RuntimeOfAnotherUser,
    ProgramMissing,
    ProgramNotExecutable,
    RootMovedTooLong,
    AccountTempFolderLink,
};

// The length of the control socket's path below the manager's folder:
// "/run/TestService/control".
const int ControlBelowRoot = 24;
// The longest path a socket's address holds.
const int LongestSocketPath = 107;

QString rootFolder()
{
    return qEnvironmentVariable("TELLVANE_SERVICE_ROOT");
}

// A manager folder beside the case's whose control socket's path is
// length bytes long.
QString rootForControlPath(const QString &folder, int length)
{
    const int padding = length - ControlBelowRoot - folder.size() - 1;
    return padding > 0 ? folder + QLatin1Char('/') + QString(padding, QLatin1Char('r')) : QString();
}

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class TestServiceFailureCauses : public ServiceTestCase
{
    Q_OBJECT

private slots:
    void failureTellsItsCause_data();
    void failureTellsItsCause();
    void installRefusesRootTooLongForSocket_data();
    void installRefusesRootTooLongForSocket();

private:
    bool setUp(Obstacle obstacle) const;
};

void TestServiceFailureCauses::failureTellsItsCause_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    // Whether the case needs the account nobody, and whether nobody runs
    // the program.
    QTest::addColumn<bool>("needsNobody");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<quint32>("code");
    // The step or what the manager found; {root} is the manager's folder,
    // {folder} the case's, {uid} the account nobody's id.
    QTest::addColumn<QString>("cause");
    // The system's reason after the step; 0 for a finding of the manager.
    QTest::addColumn<int>("reason");

    const QString install = QStringLiteral("installed");
    const QString start = QStringLiteral("started");
    QTest::newRow("install, the manager's folder below a regular file")
        << RootBelowFile << false << false << QStringList { "-i" } << install << quint32(ERROR_ACCESS_DENIED)
        << "making {root}/run" << ENOTDIR;
    QTest::newRow("install by a user who cannot write the records")
        << RecordsNotWritable << true << true << QStringList { "-i" } << install << quint32(ERROR_ACCESS_DENIED)
        << "writing {root}/services.conf" << EACCES;
    QTest::newRow("stop, the runtime folder writable by others")
        << RuntimeWritableByOthers << false << false << QStringList { "-t" } << QStringLiteral("stopped")
        << quint32(ERROR_ACCESS_DENIED) << "{root}/run is writable by others than its owner" << 0;
    QTest::newRow("start, the runtime folder another user's")
        << RuntimeOfAnotherUser << true << false << QStringList() << start << quint32(ERROR_ACCESS_DENIED)
        << "{root}/run belongs to user {uid}, not to this user 0" << 0;
    QTest::newRow("start, the program missing")
        << ProgramMissing << false << false << QStringList() << start << quint32(ERROR_FILE_NOT_FOUND)
        << "running {folder}/no-such-program" << ENOENT;
    QTest::newRow("start, the program not executable")
        << ProgramNotExecutable << false << false << QStringList() << start << quint32(ERROR_FILE_NOT_FOUND)
        << "running {folder}/not-executable" << EACCES;
    QTest::newRow("start, the manager's folder moved where the socket's path is too long")
        << RootMovedTooLong << false << false << QStringList() << start << quint32(ERROR_INVALID_NAME)
        << "the control socket's path {root}/run/TestService/control is 108 bytes long, more than the 107 a "
           "socket's path can have"
        << 0;
    QTest::newRow("start as an account, a link in the place of its temporary folder")
        << AccountTempFolderLink << true << false << QStringList() << start << quint32(ERROR_ACCESS_DENIED)
        << "opening {root}/tmp/nobody" << ENOTDIR;
}

bool TestServiceFailureCauses::setUp(Obstacle obstacle) const
{
    const QString root = rootFolder();
    switch (obstacle) {
    case RootBelowFile: {
        QFile file(folder() + QStringLiteral("/file"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        qputenv("TELLVANE_SERVICE_ROOT", QFile::encodeName(file.fileName() + QStringLiteral("/manager")));
        return true;
    }
    case RecordsNotWritable:
        install();
        return QFile::exists(root + QStringLiteral("/services.conf"));
    case RuntimeWritableByOthers:
        install();
        return kit({}).exitCode == 0
            && ::chmod(QFile::encodeName(root + QStringLiteral("/run")).constData(), 0777) == 0;
    case RuntimeOfAnotherUser: {
        const passwd *nobody = accountNobody();
        install();
        return ::chown(QFile::encodeName(root + QStringLiteral("/run")).constData(), nobody->pw_uid, nobody->pw_gid)
            == 0;
    }
    case ProgramMissing:
        install(folder() + QStringLiteral("/no-such-program"));
        return true;
    case ProgramNotExecutable: {
        QFile program(folder() + QStringLiteral("/not-executable"));
        if (!program.open(QIODevice::WriteOnly) || program.write("#!/bin/sh\n") < 0)
            return false;
        program.close();
        install(program.fileName());
        return QFile::setPermissions(program.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    case RootMovedTooLong: {
        install();
        const QString moved = rootForControlPath(folder(), LongestSocketPath + 1);
        if (moved.isEmpty() || !QDir().rename(root, moved))
            return false;
        qputenv("TELLVANE_SERVICE_ROOT", QFile::encodeName(moved));
        return true;
    }
    case AccountTempFolderLink:
        if (kit({ QStringLiteral("-i"), QStringLiteral("nobody") }).exitCode != 0)
            return false;
        return QDir().mkpath(root + QStringLiteral("/tmp"))
            && QFile::link(folder(), root + QStringLiteral("/tmp/nobody"));
    }
    return false;
}

// The line keeps the code and its text as they were and adds the cause
// after them.
void TestServiceFailureCauses::failureTellsItsCause()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, needsNobody);
    QFETCH(bool, asNobody);
    QFETCH(QStringList, arguments);
    QFETCH(QString, failed);
    QFETCH(quint32, code);
    QFETCH(QString, cause);
    QFETCH(int, reason);

    const passwd *nobody = needsNobody ? otherAccount() : nullptr;
    if (needsNobody && !nobody)
        return;
    QVERIFY(setUp(obstacle));
    cause.replace(QStringLiteral("{root}"), rootFolder())
        .replace(QStringLiteral("{folder}"), folder())
        .replace(QStringLiteral("{uid}"), QString::number(nobody ? nobody->pw_uid : 0));
    if (reason)
        cause += QStringLiteral(": ") + qt_error_string(reason);

    const ProgramRun run = asNobody ? runProgramAsAccount(nobody, this->program(), arguments,
                                                          QProcessEnvironment::systemEnvironment())
                                    : kit(arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("The service %1 could not be %2 (error %3: %4) %5\n")
                          .arg(ServiceName, failed)
                          .arg(code)
                          .arg(serviceErrorText(code), cause));
}

void TestServiceFailureCauses::installRefusesRootTooLongForSocket_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("the longest path a socket takes") << LongestSocketPath;
    QTest::newRow("one byte more") << LongestSocketPath + 1;
}

// A service whose control socket cannot be bound could never start: -i
// refuses it and leaves nothing installed: no record, no runtime folder, no
// boot entry. One byte less, it installs and starts.
void TestServiceFailureCauses::installRefusesRootTooLongForSocket()
{
    QFETCH(int, length);
    const QString root = rootForControlPath(folder(), length);
    QVERIFY2(!root.isEmpty(), "the case's folder alone is too long for the socket's path");
    qputenv("TELLVANE_SERVICE_ROOT", QFile::encodeName(root));
    const QString control = root + QStringLiteral("/run/TestService/control");
    QCOMPARE(QFile::encodeName(control).size(), length);

    const ProgramRun install = kit({ QStringLiteral("-i") });
    if (length <= LongestSocketPath) {
        QCOMPARE(install.exitCode, 0);
        QCOMPARE(kit({}).exitCode, 0);
        QCOMPARE(state(), quint32(SERVICE_RUNNING));
        QCOMPARE(kit({ QStringLiteral("-t") }).exitCode, 0);
        return;
    }
    QCOMPARE(install.exitCode, 1);
    QCOMPARE(install.out, QStringLiteral("The service %1 could not be installed (error %2: %3) the control socket's "
                                         "path %4 is %5 bytes long, more than the %6 a socket's path can have\n")
                              .arg(ServiceName)
                              .arg(ERROR_INVALID_NAME)
                              .arg(serviceErrorText(ERROR_INVALID_NAME), control)
                              .arg(length)
                              .arg(LongestSocketPath));
    QVERIFY(ServiceManager::serviceNames().isEmpty());
    QVERIFY(!QFileInfo::exists(ServicePaths::recordsFile()));
    QVERIFY(!QFileInfo::exists(ServicePaths::runtimeFolder()));
    QVERIFY(!QFileInfo::exists(BootUnit::unitFile()));
}

QTEST_MAIN(TestServiceFailureCauses)
#include "tst_servicefailurecauses.moc"
