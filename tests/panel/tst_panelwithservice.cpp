#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include <signal.h>

#include "messageboxcatcher.h"
#include "paneltestenvironment.h"
#include "server.h"
#include "servicecontrolmanager.h"
#include "servicemanager.h"

// What the operator does with the panel, against the real tellvane-service
// installed with the local manager: set the address and port, start the
// service and find it answering there, stop it and find it gone.
class TestPanelWithService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editStartAndStop();

private:
    quint32 serviceState(quint32 *pid = nullptr);
    bool greetsOn(quint16 port);

    SC_HANDLE _manager = nullptr;
    SC_HANDLE _service = nullptr;
};

void TestPanelWithService::init()
{
    panelTestEnvironment().resetSettings();
    QCOMPARE(panelTestEnvironment().installService(QString::fromLatin1(TELLVANE_SERVICE_PATH)),
             quint32(ERROR_SUCCESS));
    _manager = OpenSCManager(QString(), QString(), SC_MANAGER_ALL_ACCESS);
    QVERIFY(_manager);
    _service = OpenService(_manager, QStringLiteral("Tellvane"), SERVICE_ALL_ACCESS);
    QVERIFY(_service);
}

// A service left running by a failed case is stopped, or ended by its id.
void TestPanelWithService::cleanup()
{
    quint32 pid = 0;
    if (_service && serviceState(&pid) != SERVICE_STOPPED) {
        SERVICE_STATUS status;
        ControlService(_service, SERVICE_CONTROL_STOP, &status);
        QElapsedTimer timer;
        timer.start();
        while (serviceState() != SERVICE_STOPPED && timer.elapsed() < 10000)
            QThread::msleep(50);
        if (pid && serviceState() != SERVICE_STOPPED)
            ::kill(pid_t(pid), SIGKILL);
    }
    CloseServiceHandle(_service);
    CloseServiceHandle(_manager);
    _service = _manager = nullptr;
    ServiceManager::deleteService(QStringLiteral("Tellvane"));
}

quint32 TestPanelWithService::serviceState(quint32 *pid)
{
    SERVICE_STATUS_PROCESS status;
    quint32 needed = 0;
    if (!QueryServiceStatusEx(_service, SC_STATUS_PROCESS_INFO, &status, sizeof(status), &needed))
        return 0;
    if (pid)
        *pid = status.dwProcessId;
    return status.dwCurrentState;
}

// The service's greeting: the frame "READY".
bool TestPanelWithService::greetsOn(quint16 port)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(1000))
        return false;
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < 7 && timer.elapsed() < 5000) {
        if (client.waitForReadyRead(200))
            got += client.readAll();
    }
    return got == QByteArray("\x00\x05READY", 7);
}

void TestPanelWithService::editStartAndStop()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }

    MessageBoxCatcher catcher;
    Server window;
    QLineEdit *ip = window.findChild<QLineEdit *>("txtIP");
    QLineEdit *tcpPort = window.findChild<QLineEdit *>("textTcpPort");
    QTest::keyClicks(ip, QStringLiteral("127.0.0.1"));
    QTest::keyClick(ip, Qt::Key_Return);
    QTest::keyClicks(tcpPort, QString::number(port));
    QTest::keyClick(tcpPort, Qt::Key_Return);

    QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStart"), Qt::LeftButton);
    QCOMPARE(catcher.texts(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(serviceState(), quint32(SERVICE_RUNNING), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(greetsOn(port), 10000);
    QVERIFY(!window.findChild<QPushButton *>("btnServiceStart")->isEnabled());

    QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStop"), Qt::LeftButton);
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(serviceState(), quint32(SERVICE_STOPPED));
    QVERIFY(window.findChild<QPushButton *>("btnServiceStart")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!greetsOn(port), 5000);
}

TELLVANE_PANEL_TEST_MAIN(TestPanelWithService)
#include "tst_panelwithservice.moc"
