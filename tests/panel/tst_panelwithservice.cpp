#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>

#include <chrono>
#include <future>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "panel/server.h"
#include "platform/servicemanager/servicecontrolmanager.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicerecord.h"
#include "tests/fixtures/accountprogram.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/listeningservice.h"
#include "tests/fixtures/managedservice.h"
#include "tests/fixtures/messageboxcatcher.h"
#include "tests/fixtures/paneltestenvironment.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/tcppeer.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/testumask.h"

namespace {

const QString ServiceName = QStringLiteral("Tellvane");

} // namespace

// What the operator does with the panel, against the real tellvane-service
// installed with the local manager: set the address and port, start the
// service and find it answering there, stop it and find it gone.
class TestPanelWithService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void editStartAndStop();
    void editReachesAServiceOfAnotherAccount();
    void busyService();

private:
    void editAndStart(Server &window, quint16 port) const;
    quint32 serviceState() const;
    bool greetsOn(quint16 port);
    bool serviceLogged(const QString &text) const;

    SC_HANDLE _manager = nullptr;
    SC_HANDLE _service = nullptr;
};

// As a desktop session sets it, before the first settings are read: the
// panel's settings and the manager's records stay where the service finds
// them all the same.
void TestPanelWithService::initTestCase()
{
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(panelTestEnvironment().root() + QStringLiteral("/desktop"))
                                   + ":/etc/xdg");
}

void TestPanelWithService::init()
{
    panelTestEnvironment().resetSettings();
    QCOMPARE(panelTestEnvironment().installService(QString::fromLatin1(TELLVANE_SERVICE_PATH)),
             quint32(ERROR_SUCCESS));
    _manager = OpenSCManager(QString(), QString(), SC_MANAGER_ALL_ACCESS);
    QVERIFY(_manager);
    _service = OpenService(_manager, ServiceName, SERVICE_ALL_ACCESS);
    QVERIFY(_service);
}

// A service left running by a failed case is stopped, or ended by its id.
void TestPanelWithService::cleanup()
{
    const ManagedService service(ServiceName);
    if (_service && service.state() != SERVICE_STOPPED) {
        SERVICE_STATUS status;
        ControlService(_service, SERVICE_CONTROL_STOP, &status);
        if (!service.waitForState(SERVICE_STOPPED, 10000))
            service.kill();
    }
    CloseServiceHandle(_service);
    CloseServiceHandle(_manager);
    _service = _manager = nullptr;
    ServiceManager::deleteService(ServiceName);
}

quint32 TestPanelWithService::serviceState() const
{
    return ManagedService(ServiceName).state();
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

// The operator types the address and the port, each ended with Enter, and
// presses Start.
void TestPanelWithService::editAndStart(Server &window, quint16 port) const
{
    QLineEdit *ip = window.findChild<QLineEdit *>("txtIP");
    QLineEdit *tcpPort = window.findChild<QLineEdit *>("textTcpPort");
    ip->clear();
    QTest::keyClicks(ip, QStringLiteral("127.0.0.1"));
    QTest::keyClick(ip, Qt::Key_Return);
    tcpPort->clear();
    QTest::keyClicks(tcpPort, QString::number(port));
    QTest::keyClick(tcpPort, Qt::Key_Return);
    QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStart"), Qt::LeftButton);
}

void TestPanelWithService::editStartAndStop()
{
    MessageBoxCatcher catcher;
    Server window;
    const auto start = [&](quint16 tried) {
        editAndStart(window, tried);
        QCOMPARE(catcher.texts(), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(serviceState(), quint32(SERVICE_RUNNING), 10000);
    };
    const auto stop = [&] {
        QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStop"), Qt::LeftButton);
        QCOMPARE(serviceState(), quint32(SERVICE_STOPPED));
    };
    const quint16 port = startListening(start, stop, panelTestEnvironment().tempFolder());
    QVERIFY2(port, "the service listened on none of three ports");
    QVERIFY(greetsOn(port));
    QVERIFY(!window.findChild<QPushButton *>("btnServiceStart")->isEnabled());

    QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStop"), Qt::LeftButton);
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(serviceState(), quint32(SERVICE_STOPPED));
    QVERIFY(window.findChild<QPushButton *>("btnServiceStart")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!greetsOn(port), 5000);
}

// The panel run under the umask 077, with no settings yet, writes them
// open to the account the service runs as: the settings' folders 0755 and
// the file 0644, and the service, run as nobody, listens where they say.
void TestPanelWithService::editReachesAServiceOfAnotherAccount()
{
    if (::geteuid() != 0)
        MISSING_PREREQUISITE("only root can run a service as another account");
    const struct passwd *nobody = accountNobody();
    if (!nobody)
        return;
    const PanelTestEnvironment &env = panelTestEnvironment();
    QVERIFY(QFile::setPermissions(env.root(), QFileDevice::Permissions(0x7755)));
    const QString program = kitProgramForAccount(QString::fromLatin1(TELLVANE_SERVICE_PATH), nobody, env.root());
    QVERIFY2(!program.isEmpty(), "the account can run tellvane-service neither in the build tree nor copied");
    QCOMPARE(ServiceManager::deleteService(ServiceName), quint32(ERROR_SUCCESS));
    ServiceRecord record;
    record.name = ServiceName;
    record.program = program;
    record.startType = SERVICE_AUTO_START;
    record.account = QStringLiteral("nobody");
    QCOMPARE(ServiceManager::createService(record), quint32(ERROR_SUCCESS));
    const QString etc = env.serviceRoot() + QStringLiteral("/etc");
    QVERIFY(QDir(etc).removeRecursively());

    const TestUmask tight(077);
    MessageBoxCatcher catcher;
    Server window;
    const auto start = [&](quint16 tried) {
        editAndStart(window, tried);
        QCOMPARE(catcher.texts(), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(serviceState(), quint32(SERVICE_RUNNING), 10000);
    };
    const auto stop = [&] {
        QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStop"), Qt::LeftButton);
        QCOMPARE(serviceState(), quint32(SERVICE_STOPPED));
    };
    const quint16 port = startListening(start, stop, env.serviceRoot() + QStringLiteral("/tmp/nobody"));
    QVERIFY2(port, "the service listened on none of three ports");
    QVERIFY(greetsOn(port));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1").arg(ManagedService(ServiceName).processId())).ownerId(),
             uint(nobody->pw_uid));

    const struct {
        const char *path;
        mode_t mode;
    } made[] = {
        { "", 0755 },
        { "/xdg", 0755 },
        { "/xdg/Zarnex_Ltd", 0755 },
        { "/xdg/Zarnex_Ltd/Tellvane.conf", 0644 },
    };
    for (const auto &entry : made) {
        const QString path = etc + QLatin1String(entry.path);
        struct stat info;
        QVERIFY2(::lstat(QFile::encodeName(path).constData(), &info) == 0, qPrintable(path));
        QVERIFY2((info.st_mode & 07777) == entry.mode,
                 qPrintable(QStringLiteral("%1: %2").arg(path).arg(info.st_mode & 07777, 0, 8)));
    }
    QCOMPARE(env.valueOnDisk(QStringLiteral("tcpPort")), QString::number(port));
}

bool TestPanelWithService::serviceLogged(const QString &text) const
{
    return QString::fromUtf8(rawLogFiles(panelTestEnvironment().tempFolder(), QStringLiteral("tellvane-service-*")))
        .contains(text);
}

// The service is busy with a forwarded command while the operator opens the
// panel and presses Stop. The panel shows the service running at once; the
// stop is taken at once, and as the command outlasts the wait, the panel
// says so and stays open. Start then waits for the stop, which the service
// shows progressing while the command is in hand, and starts the service
// again once the command has its reply.
void TestPanelWithService::busyService()
{
    TcpPeer farServer(TcpPeer::heldCommandServer("OK"));
    const auto start = [&](quint16 tried) {
        panelTestEnvironment().resetSettings({ { "ip", "127.0.0.1" }, { "tcpPort", QString::number(tried) } });
        QVERIFY(StartService(_service));
    };
    const auto stop = [&] {
        SERVICE_STATUS status;
        QVERIFY(ControlService(_service, SERVICE_CONTROL_STOP, &status));
        QVERIFY(ManagedService(ServiceName).waitForState(SERVICE_STOPPED, 10000));
    };
    const quint16 port = startListening(start, stop, panelTestEnvironment().tempFolder());
    QVERIFY2(port, "the service listened on none of three ports");
    QVERIFY(greetsOn(port));
    const quint32 firstProcess = ManagedService(ServiceName).processId();

    const QByteArray command = farServer.forwardedConnectionTest();
    auto reply = std::async(std::launch::async, [&] { return FramedClient::request(port, command); });
    const auto inHand = [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::timeout; };
    QTRY_VERIFY_WITH_TIMEOUT(serviceLogged(QStringLiteral("connectToHost 127.0.0.1 : %1").arg(farServer.port())),
                             5000);

    // The window is there while the command still keeps the service busy.
    MessageBoxCatcher catcher;
    Server window;
    window.show();
    QVERIFY(inHand());
    QCOMPARE(catcher.texts(), QStringList());
    QVERIFY(!window.findChild<QPushButton *>("btnServiceStart")->isEnabled());
    QVERIFY(window.findChild<QPushButton *>("btnServiceStop")->isEnabled());

    QVERIFY(!window.stopService(1000));
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error", "GetTickCount ERROR_TIMEOUT", &window);
    QVERIFY(window.isVisible());
    QCOMPARE(serviceState(), quint32(SERVICE_STOP_PENDING));
    QVERIFY(inHand());

    // The command ends a while after the start has begun to wait, later
    // than the stop's wait hint: only the moving checkpoint keeps the start
    // waiting that long.
    catcher.clear();
    auto release = std::async(std::launch::async, [&] {
        QThread::sleep(5);
        farServer.releaseReply();
    });
    QVERIFY(window.startService());
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(reply.get(), QByteArray("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(serviceState(), quint32(SERVICE_RUNNING), 10000);
    QVERIFY(ManagedService(ServiceName).processId() != firstProcess);
    QTRY_VERIFY_WITH_TIMEOUT(greetsOn(port), 10000);

    QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStop"), Qt::LeftButton);
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(serviceState(), quint32(SERVICE_STOPPED));
    QVERIFY(window.findChild<QPushButton *>("btnServiceStart")->isEnabled());
}

TELLVANE_PANEL_TEST_MAIN(TestPanelWithService)
#include "tst_panelwithservice.moc"
