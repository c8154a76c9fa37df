#include <QtTest>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

#include <signal.h>

#include "common/log/plog.h"
#include "panel/server.h"
#include "platform/servicemanager/servicecontrolmanager.h"
#include "platform/servicemanager/servicemanager.h"
#include "tests/fixtures/managedservice.h"
#include "tests/fixtures/messageboxcatcher.h"
#include "tests/fixtures/paneltestenvironment.h"
#include "tests/fixtures/testserviceevents.h"
#include "tests/fixtures/testserviceoptions.h"
#include "tests/fixtures/waituntil.h"

namespace {

const QString ServiceName = QStringLiteral("Tellvane");

// What the buttons show: which of Start, Stop and the register-test group
// can be used.
struct Shown
{
    bool start;
    bool stop;
    bool group;
};

} // namespace

// The window against a real local service manager with a stand-in service
// installed as "Tellvane": what construction shows for each state of the
// service, and Start and Stop with their waits and messages.
class TestPanelService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void constructionShowsTheService_data();
    void constructionShowsTheService();
    void notInstalled_data();
    void notInstalled();
    void serviceNotOpenedStartAndStop();

    void startThenStop();
    void startWhenNotStopped_data();
    void startWhenNotStopped();
    void stopWhenAlreadyStopped();
    void stopWaitsOutAPendingStop_data();
    void stopWaitsOutAPendingStop();
    void stopTimesOut_data();
    void stopTimesOut();
    void startWhileStopping_data();
    void startWhileStopping();
    void startRefused();
    void stopWhileStartPending();

private:
    void install(const QString &program = TestServiceEvents::program());
    SC_HANDLE openService();
    quint32 currentState();
    bool startDirect();
    bool startAndWaitRunning();
    bool controlDirect(quint32 control);
    bool waitForState(quint32 state, int ms = 5000);
    void setStopWaitHint(const QByteArray &ms);
    bool waitForStopWaitHint(const QByteArray &ms);
    QStringList events() const;
    Shown shown() const;
    void verifyShown(bool start, bool stop, bool group) const;
    template<typename T> T *child(const char *name) const
    {
        return _window->findChild<T *>(QLatin1String(name));
    }

    TestServiceEvents _events;
    SC_HANDLE _manager = nullptr;
    SC_HANDLE _service = nullptr;
    Server *_window = nullptr;
    PLog *_log = nullptr;
};

void TestPanelService::init()
{
    const PanelTestEnvironment &env = panelTestEnvironment();
    env.resetSettings({{"ip", "127.0.0.1"}, {"tcpPort", "48999"}});
    _events = TestServiceEvents(env.root() + QStringLiteral("/events.txt"));
    QFile::remove(_events.file());
    qputenv("TESTSERVICE_NAME", ServiceName.toLocal8Bit());
    qputenv("TESTSERVICE_EVENTS", QFile::encodeName(_events.file()));
    qunsetenv("TESTSERVICE_START_MS");
    qunsetenv("TESTSERVICE_STOP_MS");
    qunsetenv("TESTSERVICE_STOP_WAIT_HINT");
    // A service started from here takes the variables saved for it: the
    // ones above, and those a case sets before startDirect().
    TestServiceOptions::save();
    ServiceManager::deleteService(ServiceName);
    _manager = OpenSCManager(QString(), QString(), SC_MANAGER_ALL_ACCESS);
    QVERIFY(_manager);
}

// Every service process a case started ends before the next case: stopped
// through the manager, or by its own id when it does not go.
void TestPanelService::cleanup()
{
    delete _window;
    _window = nullptr;
    delete _log;
    _log = nullptr;
    qunsetenv("TESTSERVICE_STOP_MS");
    if (_service) {
        waitUntil([this] { return currentState() != SERVICE_START_PENDING; }, 5000);
        controlDirect(SERVICE_CONTROL_STOP);
        waitForState(SERVICE_STOPPED, 10000);
        CloseServiceHandle(_service);
        _service = nullptr;
    }
    _events.endProcesses();
    CloseServiceHandle(_manager);
    _manager = nullptr;
    ServiceManager::deleteService(ServiceName);
}

void TestPanelService::install(const QString &program)
{
    QCOMPARE(panelTestEnvironment().installService(program), quint32(ERROR_SUCCESS));
    _service = OpenService(_manager, ServiceName, SERVICE_ALL_ACCESS);
    QVERIFY(_service);
}

quint32 TestPanelService::currentState()
{
    return ManagedService(ServiceName).state();
}

bool TestPanelService::startDirect()
{
    TestServiceOptions::save();
    return StartService(_service);
}

bool TestPanelService::startAndWaitRunning()
{
    return startDirect() && waitForState(SERVICE_RUNNING);
}

bool TestPanelService::controlDirect(quint32 control)
{
    SERVICE_STATUS status;
    return ControlService(_service, control, &status);
}

bool TestPanelService::waitForState(quint32 state, int ms)
{
    return ManagedService(ServiceName).waitForState(state, ms);
}

// A service stopped from here then reports the wait hint (ms), not the
// kit's, while it stops; nothing for an empty one.
void TestPanelService::setStopWaitHint(const QByteArray &ms)
{
    if (!ms.isEmpty())
        qputenv("TESTSERVICE_STOP_WAIT_HINT", ms);
}

// Once the service reports the wait hint set above while it stops.
bool TestPanelService::waitForStopWaitHint(const QByteArray &ms)
{
    if (ms.isEmpty())
        return true;
    return waitUntil([this, ms] {
        SERVICE_STATUS_PROCESS status = {};
        quint32 needed = 0;
        return QueryServiceStatusEx(_service, SC_STATUS_PROCESS_INFO, &status, sizeof status, &needed)
            && status.dwCurrentState == SERVICE_STOP_PENDING && status.dwWaitHint == ms.toUInt();
    }, 5000);
}

// The starts and stops the service noted: what the panel's cases look at.
QStringList TestPanelService::events() const
{
    QStringList seen;
    for (const QString &line : _events.events()) {
        if (line.startsWith(QLatin1String("start ")) || line == QLatin1String("stop"))
            seen << line;
    }
    return seen;
}

void TestPanelService::verifyShown(bool start, bool stop, bool group) const
{
    QCOMPARE(child<QPushButton>("btnServiceStart")->isEnabled(), start);
    QCOMPARE(child<QPushButton>("btnServiceStop")->isEnabled(), stop);
    for (QWidget *w : child<QGroupBox>("grBox1")->findChildren<QWidget *>())
        QVERIFY2(w->isEnabled() == group, qPrintable(w->objectName()));
}

void TestPanelService::constructionShowsTheService_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("group");

    QTest::newRow("stopped") << "stopped" << true << false << true;
    QTest::newRow("running") << "running" << false << true << false;
    // Any other state leaves the form as it was made: all enabled.
    QTest::newRow("paused") << "paused" << true << true << true;
    QTest::newRow("start pending") << "start pending" << true << true << true;
}

void TestPanelService::constructionShowsTheService()
{
    QFETCH(QString, state);
    QFETCH(bool, start);
    QFETCH(bool, stop);
    QFETCH(bool, group);

    install();
    if (state == "start pending")
        qputenv("TESTSERVICE_START_MS", "3000");
    if (state != "stopped")
        QVERIFY(startDirect());
    if (state == "running")
        QVERIFY(waitForState(SERVICE_RUNNING));
    if (state == "paused") {
        QVERIFY(waitForState(SERVICE_RUNNING));
        QVERIFY(controlDirect(SERVICE_CONTROL_PAUSE));
        QVERIFY(waitForState(SERVICE_PAUSED));
    }
    if (state == "start pending")
        QCOMPARE(currentState(), quint32(SERVICE_START_PENDING));

    MessageBoxCatcher catcher;
    _window = new Server;
    QCOMPARE(catcher.texts(), QStringList());
    verifyShown(start, stop, group);

    QCOMPARE(child<QComboBox>("cmb_comPort")->count(), 19);
    QCOMPARE(child<QComboBox>("cmb_BaudRate")->count(), 8);
    QCOMPARE(child<QLineEdit>("txtIP")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(child<QLineEdit>("textTcpPort")->text(), QStringLiteral("48999"));
    QCOMPARE(_window->windowTitle(), QStringLiteral("запуск/останока сервиса Tellvane"));
    QSystemTrayIcon *tray = _window->findChild<QSystemTrayIcon *>();
    QVERIFY(tray);
    QVERIFY(tray->contextMenu());
}

void TestPanelService::notInstalled_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default page") << QString()
                                  << "сервис еще не установлен , скачайте и установите с "
                                     "https://zarnex.example/tellvane/download/";
    QTest::newRow("page from the settings") << "http://127.0.0.1/tellvane/"
                                            << "сервис еще не установлен , скачайте и установите с "
                                               "http://127.0.0.1/tellvane/";
}

// The window stays bare: none of the lists, values, title or tray.
void TestPanelService::notInstalled()
{
    QFETCH(QString, page);
    QFETCH(QString, expected);

    QVariantMap values{{"ip", "127.0.0.1"}, {"tcpPort", "48999"}};
    if (!page.isNull())
        values.insert("downloadPage", page);
    panelTestEnvironment().resetSettings(values);

    QFile::remove(panelTestEnvironment().root() + QStringLiteral("/panel.txt"));
    _log = new PLog(QStringLiteral("panel.txt"), nullptr, panelTestEnvironment().root() + QLatin1Char('/'));
    MessageBoxCatcher catcher;
    _window = new Server(nullptr, Qt::WindowFlags(), _log);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, QString(), expected, _window);
    // The reason goes to the log only.
    QByteArray logged;
    _log->readContent(logged);
    QVERIFY(logged.endsWith(
        "]: ERROR_SERVICE_DOES_NOT_EXIST - The specified service does not exist.\n"));

    verifyShown(true, true, true);
    QCOMPARE(child<QComboBox>("cmb_comPort")->count(), 0);
    QCOMPARE(child<QComboBox>("cmb_BaudRate")->count(), 0);
    QVERIFY(child<QLineEdit>("txtIP")->text().isEmpty());
    QVERIFY(child<QLineEdit>("textTcpPort")->text().isEmpty());
    QCOMPARE(_window->windowTitle(), QStringLiteral("Tellvane"));
    QVERIFY(!_window->findChild<QSystemTrayIcon *>());
    QVERIFY(_window->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    QVERIFY(_window->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

// Without a service handle Start fails on its status query and keeps the
// window; Stop fails the same way and closes it.
void TestPanelService::serviceNotOpenedStartAndStop()
{
    {
        MessageBoxCatcher quiet;
        _window = new Server;
    }
    _window->show();
    MessageBoxCatcher catcher;
    QTest::mouseClick(child<QPushButton>("btnServiceStart"), Qt::LeftButton);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error", "QueryServiceStatusEx failed=6", _window);
    QVERIFY(_window->isVisible());
    verifyShown(true, true, true);

    catcher.clear();
    QTest::mouseClick(child<QPushButton>("btnServiceStop"), Qt::LeftButton);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error", "QueryServiceStatusEx failed=6", _window);
    QVERIFY(!_window->isVisible());
    verifyShown(true, true, true);
}

void TestPanelService::startThenStop()
{
    install();
    MessageBoxCatcher catcher;
    _window = new Server;
    verifyShown(true, false, true);

    QTest::mouseClick(child<QPushButton>("btnServiceStart"), Qt::LeftButton);
    verifyShown(false, true, false);
    QVERIFY(waitForState(SERVICE_RUNNING));
    QCOMPARE(events().size(), 1);
    QVERIFY(events().first().startsWith("start "));

    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(child<QPushButton>("btnServiceStop"), Qt::LeftButton);
    verifyShown(true, false, true);
    QCOMPARE(currentState(), quint32(SERVICE_STOPPED));
    QCOMPARE(events().size(), 2);
    QCOMPARE(events().last(), QStringLiteral("stop"));
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(catcher.texts(), QStringList());

    // And once more: the handles stay usable.
    QTest::mouseClick(child<QPushButton>("btnServiceStart"), Qt::LeftButton);
    QVERIFY(waitForState(SERVICE_RUNNING));
    verifyShown(false, true, false);
    QCOMPARE(catcher.texts(), QStringList());
}

void TestPanelService::startWhenNotStopped_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("running") << "running";
    QTest::newRow("start pending") << "start pending";
    QTest::newRow("paused") << "paused";
}

// Start on a service that is not stopped says so and shows it as running;
// no second instance is started.
void TestPanelService::startWhenNotStopped()
{
    QFETCH(QString, state);

    install();
    MessageBoxCatcher catcher;
    _window = new Server;
    if (state == "start pending")
        qputenv("TESTSERVICE_START_MS", "3000");
    QVERIFY(startDirect());
    if (state == "paused") {
        QVERIFY(waitForState(SERVICE_RUNNING));
        QVERIFY(controlDirect(SERVICE_CONTROL_PAUSE));
    }
    QCOMPARE(currentState(), quint32(state == "running" ? SERVICE_RUNNING
                                      : state == "paused" ? SERVICE_PAUSED
                                                          : SERVICE_START_PENDING));
    verifyShown(true, false, true);

    QTest::mouseClick(child<QPushButton>("btnServiceStart"), Qt::LeftButton);
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("error"));
    QCOMPARE(catcher.boxes().first().parent.data(), static_cast<QWidget *>(_window));
    const QRegularExpression text(QStringLiteral(
        "^Cannot start the service because it is already running =\\d+$"));
    QVERIFY2(text.match(catcher.texts().first()).hasMatch(), qPrintable(catcher.texts().first()));
    verifyShown(false, true, false);
    QCOMPARE(events().size(), 1);
}

void TestPanelService::stopWhenAlreadyStopped()
{
    install();
    QVERIFY(startAndWaitRunning());
    MessageBoxCatcher catcher;
    _window = new Server;
    verifyShown(false, true, false);

    QVERIFY(controlDirect(SERVICE_CONTROL_STOP));
    QVERIFY(waitForState(SERVICE_STOPPED));
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(child<QPushButton>("btnServiceStop"), Qt::LeftButton);
    QVERIFY(timer.elapsed() < 1000);
    verifyShown(true, false, true);
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(events().count(QStringLiteral("stop")), 1);
}

void TestPanelService::stopWaitsOutAPendingStop_data()
{
    QTest::addColumn<QByteArray>("waitHint");

    QTest::newRow("the kit's wait hint") << QByteArray();
    // No estimate: Stop sleeps no time between its queries.
    QTest::newRow("wait hint 0") << QByteArray("0");
}

// Someone else has begun to stop the service: Stop waits for that stop
// instead of sending another.
void TestPanelService::stopWaitsOutAPendingStop()
{
    QFETCH(QByteArray, waitHint);

    qputenv("TESTSERVICE_STOP_MS", "1500");
    setStopWaitHint(waitHint);
    install();
    QVERIFY(startAndWaitRunning());
    MessageBoxCatcher catcher;
    _window = new Server;

    QVERIFY(controlDirect(SERVICE_CONTROL_STOP));
    QCOMPARE(currentState(), quint32(SERVICE_STOP_PENDING));
    QVERIFY(waitForStopWaitHint(waitHint));
    QTest::mouseClick(child<QPushButton>("btnServiceStop"), Qt::LeftButton);
    QCOMPARE(currentState(), quint32(SERVICE_STOPPED));
    verifyShown(true, false, true);
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(events().count(QStringLiteral("stop")), 1);
}

void TestPanelService::stopTimesOut_data()
{
    QTest::addColumn<bool>("alreadyStopping");
    QTest::addColumn<QString>("message");

    QTest::newRow("own stop") << false << "GetTickCount ERROR_TIMEOUT";
    QTest::newRow("stop under way") << true << "SERVICE_STOP_PENDING ERROR_TIMEOUT";
}

// A stop that outlasts the time given fails and leaves the shown state.
void TestPanelService::stopTimesOut()
{
    QFETCH(bool, alreadyStopping);
    QFETCH(QString, message);

    // The panel gives up after its 1000 ms, before the service is done.
    const int stopMs = 3000;
    qputenv("TESTSERVICE_STOP_MS", QByteArray::number(stopMs));
    install();
    QVERIFY(startAndWaitRunning());
    MessageBoxCatcher catcher;
    _window = new Server;
    if (alreadyStopping)
        QVERIFY(controlDirect(SERVICE_CONTROL_STOP));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!_window->stopService(1000));
    QVERIFY(timer.elapsed() >= 1000);
    QVERIFY(timer.elapsed() < stopMs);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error", message, _window);
    verifyShown(false, true, false);
    QCOMPARE(currentState(), quint32(SERVICE_STOP_PENDING));
    QVERIFY(waitForState(SERVICE_STOPPED));
}

void TestPanelService::startWhileStopping_data()
{
    QTest::addColumn<QByteArray>("stopMs");
    QTest::addColumn<QByteArray>("waitHint");
    QTest::addColumn<QString>("message");

    QTest::newRow("stop ends soon") << QByteArray("300") << QByteArray() << QString();
    // No progress for longer than the wait hint: Start gives up after its
    // first wait (one second at least).
    QTest::newRow("stop takes long") << QByteArray("4000") << QByteArray() << "timeout=1000 finished";
    // The same with no estimate: a service no longer stopping after the
    // first wait is started whatever its wait hint, one still stopping has
    // outlasted a wait hint of 0.
    QTest::newRow("stop ends soon, wait hint 0") << QByteArray("300") << QByteArray("0") << QString();
    QTest::newRow("stop takes long, wait hint 0")
        << QByteArray("4000") << QByteArray("0") << "timeout=1000 finished";
}

// Started and stopped by someone else since the window showed it stopped;
// Start while it is still stopping waits for the stop, then starts it
// again.
void TestPanelService::startWhileStopping()
{
    QFETCH(QByteArray, stopMs);
    QFETCH(QByteArray, waitHint);
    QFETCH(QString, message);

    qputenv("TESTSERVICE_STOP_MS", stopMs);
    setStopWaitHint(waitHint);
    install();
    MessageBoxCatcher catcher;
    _window = new Server;
    QVERIFY(startAndWaitRunning());

    QVERIFY(controlDirect(SERVICE_CONTROL_STOP));
    QVERIFY(waitForStopWaitHint(waitHint));
    QTest::mouseClick(child<QPushButton>("btnServiceStart"), Qt::LeftButton);
    if (!message.isEmpty()) {
        VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error", message, _window);
        verifyShown(true, false, true);
        QCOMPARE(currentState(), quint32(SERVICE_STOP_PENDING));
        QVERIFY(waitForState(SERVICE_STOPPED));
        QCOMPARE(events().size(), 2);
        return;
    }
    QCOMPARE(catcher.texts(), QStringList());
    verifyShown(false, true, false);
    QVERIFY(waitForState(SERVICE_RUNNING));
    const QStringList seen = events();
    QCOMPARE(seen.size(), 3);
    QVERIFY(seen[0].startsWith("start "));
    QCOMPARE(seen[1], QStringLiteral("stop"));
    QVERIFY(seen[2].startsWith("start "));
}

// The manager cannot run the installed program: its error code is shown.
void TestPanelService::startRefused()
{
    install(panelTestEnvironment().root() + QStringLiteral("/no-such-program"));
    MessageBoxCatcher catcher;
    _window = new Server;
    verifyShown(true, false, true);

    QTest::mouseClick(child<QPushButton>("btnServiceStart"), Qt::LeftButton);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error",
                    QStringLiteral("StartService failed (%1)\n").arg(ERROR_FILE_NOT_FOUND), _window);
    verifyShown(true, false, true);
    QCOMPARE(currentState(), quint32(SERVICE_STOPPED));
}

// A stop that comes while the service is still starting ends the process
// too, not only its control socket; a pause then is refused.
void TestPanelService::stopWhileStartPending()
{
    install();
    qputenv("TESTSERVICE_START_MS", "2000");
    QVERIFY(startDirect());
    QCOMPARE(currentState(), quint32(SERVICE_START_PENDING));
    waitUntil([this] { return !_events.pids().isEmpty(); }, 5000);
    const pid_t pid = pid_t(_events.pids().value(0));
    QVERIFY(pid > 0);
    // Pause and continue wait until the start has finished.
    QVERIFY(!controlDirect(SERVICE_CONTROL_PAUSE));
    QCOMPARE(GetLastError(), quint32(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    QCOMPARE(currentState(), quint32(SERVICE_START_PENDING));

    MessageBoxCatcher catcher;
    _window = new Server;
    QVERIFY(QMetaObject::invokeMethod(_window, "on_btnServiceStop_clicked"));
    QCOMPARE(catcher.texts(), QStringList());
    verifyShown(true, false, true);
    QCOMPARE(currentState(), quint32(SERVICE_STOPPED));
    waitUntil([pid] { return ::kill(pid, 0) != 0; }, 8000);
    QVERIFY2(::kill(pid, 0) != 0, "the service process is still running");
}

TELLVANE_PANEL_TEST_MAIN(TestPanelService)
#include "tst_panelservice.moc"
