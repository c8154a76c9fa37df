// A stop from the prompt while the service's main thread stays busy for
// longer than the manager waits for it: the stop is taken and the service
// reported stopping, which is no failure, and it stops once that work is
// done. Slow by nature: a CTest entry of its own.
#include "servicecontrolmanager.h"
#include "servicemanager.h"
#include "servicetestcase.h"

#include <QtTest>

class TestServiceStopWhileBusy : public ServiceTestCase
{
    Q_OBJECT

private slots:
    void stopOutlastsTheWait();
};

void TestServiceStopWhileBusy::stopOutlastsTheWait()
{
    qputenv("TESTSERVICE_BUSY_MS", QByteArray::number(ServiceManager::RequestTimeoutMs + 4000));
    install();
    QCOMPARE(kit({}).exitCode, 0);
    QCOMPARE(kit({ QStringLiteral("-c"), QStringLiteral("200") }).exitCode, 0);
    QVERIFY(waitForEvent(QStringLiteral("busy")));

    const ProgramRun stop = kit({ QStringLiteral("-t") });
    QVERIFY2(stop.exitCode == 0, qPrintable(stop.out));
    QCOMPARE(stop.out, QStringLiteral("The service TestService is stopping; it stops once it has finished the "
                                      "work in hand.\n"));
    QCOMPARE(state(), quint32(SERVICE_STOP_PENDING));
    QVERIFY(!events().contains(QStringLiteral("busy done")));

    QTRY_COMPARE_WITH_TIMEOUT(state(), quint32(SERVICE_STOPPED), 15000);
    QCOMPARE(events().mid(1), (QStringList { QStringLiteral("command 200"), QStringLiteral("busy"),
                                             QStringLiteral("busy done"), QStringLiteral("stop"),
                                             QStringLiteral("destroyed") }));
}

QTEST_GUILESS_MAIN(TestServiceStopWhileBusy)
#include "tst_servicestopwhilebusy.moc"
