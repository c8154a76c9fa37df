// Stops while the service's main thread stays busy for longer than the
// manager waits for it: the stop is taken and the service reported
// stopping, which is no failure, and it stops once that work is done. An
// uninstall meanwhile keeps the record, so the service can still be
// stopped and started. The work lasts until the case has seen every wait
// end, however long load makes them. Slow by nature: a CTest entry of its
// own.
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicepaths.h"
#include "platform/servicemanager/servicerecord.h"
#include "tests/fixtures/servicetestcase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <functional>
#include <future>

namespace {

// The run, and how long it took in *ms.
ProgramRun timed(const std::function<ProgramRun()> &run, qint64 *ms)
{
    QElapsedTimer timer;
    timer.start();
    const ProgramRun done = run();
    *ms = timer.elapsed();
    return done;
}

} // namespace

class TestServiceStopWhileBusy : public ServiceTestCase
{
    Q_OBJECT

private slots:
    void stopOutlastsTheWait();

private:
    ProgramRun shutdown() const;
};

ProgramRun TestServiceStopWhileBusy::shutdown() const
{
    return runProgram(QString::fromLatin1(TELLVANE_SERVICEMANAGER_PATH), { QStringLiteral("shutdown") },
                      QProcessEnvironment::systemEnvironment(), QProcess::MergedChannels, 40000);
}

// -u takes the stop; -t and the boot entry's shutdown come while it is
// pending. All three wait as long as the manager waits, and none says the
// service has stopped, or drops its record.
void TestServiceStopWhileBusy::stopOutlastsTheWait()
{
    const QString done = folder() + QStringLiteral("/work-done");
    qputenv("TESTSERVICE_BUSY_UNTIL", QFile::encodeName(done));
    install();
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-c"), QStringLiteral("200") }).exitCode, 0);
    QVERIFY(waitForEvent(QStringLiteral("busy")));

    qint64 waited[3] = {};
    auto uninstall = std::async(std::launch::async, [&] {
        return timed([this] { return kit({ QStringLiteral("-u") }); }, &waited[0]);
    });
    QTRY_COMPARE(state(), quint32(SERVICE_STOP_PENDING));
    auto stop = std::async(std::launch::async, [&] {
        return timed([this] { return kit({ QStringLiteral("-t") }); }, &waited[1]);
    });
    auto down = std::async(std::launch::async, [&] { return timed([this] { return shutdown(); }, &waited[2]); });

    const QString stopping = QStringLiteral("The service TestService is stopping; it stops once it has finished the "
                                            "work in hand.\n");
    const ProgramRun uninstalled = uninstall.get();
    QCOMPARE(uninstalled.out, QStringLiteral("The service TestService could not be uninstalled (error 1053: The "
                                             "service did not respond to the request in a timely fashion.)\n"));
    QCOMPARE(uninstalled.exitCode, 1);
    const ProgramRun stopped = stop.get();
    QCOMPARE(stopped.out, stopping);
    QCOMPARE(stopped.exitCode, 0);
    const ProgramRun wentDown = down.get();
    QCOMPARE(wentDown.out, stopping);
    QCOMPARE(wentDown.exitCode, 0);
    ServiceRecord record;
    QCOMPARE(ServiceManager::findService(ServiceName, &record), quint32(ERROR_SUCCESS));
    QCOMPARE(state(), quint32(SERVICE_STOP_PENDING));
    QVERIFY(!events().contains(QStringLiteral("busy done")));
    for (const qint64 ms : waited)
        QVERIFY2(ms >= ServiceManager::RequestTimeoutMs, qPrintable(QString::number(ms)));

    QVERIFY(QFile(done).open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(state(), quint32(SERVICE_STOPPED), 15000);
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("command 200"), QStringLiteral("busy"),
                                             QStringLiteral("busy done"), QStringLiteral("stop"),
                                             QStringLiteral("destroyed") }));
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-u") }).out, QStringLiteral("The service TestService has been uninstalled.\n"));
    QVERIFY(!QFileInfo::exists(ServicePaths::serviceFolder(ServiceName)));
}

QTEST_GUILESS_MAIN(TestServiceStopWhileBusy)
#include "tst_servicestopwhilebusy.moc"
