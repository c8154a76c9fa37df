// Stops while the service's main thread stays busy for longer than the
// manager waits for it: the stop is taken and the service reported
// stopping, which is no failure, and it stops once that work is done. An
// uninstall meanwhile keeps the record, so the service can still be
// stopped and started. Slow by nature: a CTest entry of its own.
#include "servicetestcase.h"
#include "servicemanager/servicecontrolmanager.h"
#include "servicemanager/servicemanager.h"
#include "servicemanager/servicerecord.h"

#include <QFileInfo>
#include <QtTest>

#include <future>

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
    qputenv("TESTSERVICE_BUSY_MS", QByteArray::number(ServiceManager::RequestTimeoutMs + 6000));
    install();
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-c"), QStringLiteral("200") }).exitCode, 0);
    QVERIFY(waitForEvent(QStringLiteral("busy")));

    auto uninstall = std::async(std::launch::async, [this] { return kit({ QStringLiteral("-u") }); });
    QTRY_COMPARE(state(), quint32(SERVICE_STOP_PENDING));
    auto stop = std::async(std::launch::async, [this] { return kit({ QStringLiteral("-t") }); });
    auto down = std::async(std::launch::async, [this] { return shutdown(); });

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

    QTRY_COMPARE_WITH_TIMEOUT(state(), quint32(SERVICE_STOPPED), 15000);
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("command 200"), QStringLiteral("busy"),
                                             QStringLiteral("busy done"), QStringLiteral("stop"),
                                             QStringLiteral("destroyed") }));
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-u") }).out, QStringLiteral("The service TestService has been uninstalled.\n"));
    QVERIFY(!QFileInfo::exists(ServiceManager::serviceFolder(ServiceName)));
}

QTEST_GUILESS_MAIN(TestServiceStopWhileBusy)
#include "tst_servicestopwhilebusy.moc"
