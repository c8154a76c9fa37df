#include <QtTest>

#include <QProcess>
#include <QSystemTrayIcon>

#include <functional>

#include "tests/fixtures/notificationarea.h"
#include "tests/fixtures/paneltestenvironment.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/xwindows.h"

// The real tellvane-panel on a virtual X display with a notification area
// (trayer), worked as an operator would: the mouse and the keyboard come
// from xdotool. Only the main window's close and the tray menu's Выход end
// the program; a message box or a hidden window never does.
class TestPanelTrayProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void trayMessageWhileHidden();
    void quitEntryEndsTheProgram();
    void closingTheWindowEndsTheProgram();

private:
    QString mainWindow() const;
    QString trayIcon() const;
    QString trayMenu() const;
    QString messageBox() const;
    // The panel's first window that meets the condition; empty when none does.
    QString panelWindow(const std::function<bool(const XWindow &)> &condition) const;
    bool isMapped(const QString &window) const;
    void clickTrayIcon(const QString &button);
    bool openTrayMenu();

    NotificationArea _tray;
    QProcess _panel;
};

namespace {

const char PanelTitle[] = "запуск/останока сервиса Tellvane";

const QLatin1String PanelClass("tellvane-panel");

// The newest lines of the panels' logs: a panel that ended by itself freed
// its window and then its log, and each said so.
bool loggedItsEnd()
{
    const QList<QByteArray> lines =
        rawLogFiles(panelTestEnvironment().tempFolder(), QStringLiteral("tellvane__panel_*")).split('\n');
    const int n = lines.size();
    return n >= 4 && lines.at(n - 4).endsWith("]: Server::~Server()\r")
        && lines.at(n - 3).endsWith("]: PLog::~PLog()\r") && lines.at(n - 2).endsWith("]: PLog::flush+close\r")
        && lines.at(n - 1).isEmpty();
}

} // namespace

void TestPanelTrayProgram::initTestCase()
{
    const QString missing = _tray.start();
    if (!missing.isEmpty())
        MISSING_PREREQUISITE(qPrintable(missing));
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        MISSING_PREREQUISITE("xdotool is not installed");
    QCOMPARE(panelTestEnvironment().installService(), quint32(0));
}

void TestPanelTrayProgram::init()
{
    const QString program = qEnvironmentVariable("TELLVANE_BUILD_DIR") + QStringLiteral("/panel/tellvane-panel");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    _panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _panel.start(program, QStringList());
    QVERIFY(_panel.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindow().isEmpty() && isMapped(mainWindow()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!trayIcon().isEmpty() && isMapped(trayIcon()), 10000);
}

void TestPanelTrayProgram::cleanup()
{
    if (_panel.state() == QProcess::NotRunning)
        return;
    _panel.kill();
    _panel.waitForFinished();
}

QString TestPanelTrayProgram::panelWindow(const std::function<bool(const XWindow &)> &condition) const
{
    for (const XWindow &window : windowsOf(_panel.processId())) {
        if (condition(window))
            return window.id;
    }
    return QString();
}

QString TestPanelTrayProgram::mainWindow() const
{
    return panelWindow([](const XWindow &w) { return w.name == QString::fromUtf8(PanelTitle); });
}

// The panel's one window that lives inside the notification area.
QString TestPanelTrayProgram::trayIcon() const
{
    return panelWindow([](const XWindow &w) { return w.className == PanelClass && !w.topLevel; });
}

// A popup is the only top-level window of the panel that bypasses the
// window manager.
QString TestPanelTrayProgram::trayMenu() const
{
    return panelWindow([](const XWindow &w) {
        return w.viewable && w.className == PanelClass && w.topLevel && w.overrideRedirect;
    });
}

QString TestPanelTrayProgram::messageBox() const
{
    return panelWindow([](const XWindow &w) { return w.viewable && w.name == QLatin1String("TrayIcon"); });
}

bool TestPanelTrayProgram::isMapped(const QString &window) const
{
    return windowById(window).viewable;
}

void TestPanelTrayProgram::clickTrayIcon(const QString &button)
{
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), trayIcon(), QStringLiteral("5"),
              QStringLiteral("5"), QStringLiteral("click"), button });
}

// Like a close request, a click in the panel's first moments on screen can
// go unanswered: click again once the menu has had time to come, as a
// click on a menu that is there closes it.
bool TestPanelTrayProgram::openTrayMenu()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        clickTrayIcon(QStringLiteral("3"));
        if (QTest::qWaitFor([this] { return !trayMenu().isEmpty(); }, 4000))
            return true;
    }
    return false;
}

// Hidden through the tray menu, the window waits in the tray; the test
// message comes and goes, a dismissed menu closes, and the panel is still
// there with its icon, ready to show the message again. Each step shows
// that the one before left the panel running: a panel that ended with a
// box or the menu would show nothing more.
void TestPanelTrayProgram::trayMessageWhileHidden()
{
    const QString window = mainWindow();
    QVERIFY(openTrayMenu());
    xdotool({ QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return") });
    QTRY_VERIFY_WITH_TIMEOUT(!isMapped(window), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(trayMenu().isEmpty(), 10000);

    for (int round = 0; round < 2; ++round) {
        clickTrayIcon(QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(!messageBox().isEmpty(), 10000);
        xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), messageBox() });
        xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        QTRY_VERIFY_WITH_TIMEOUT(messageBox().isEmpty(), 10000);
        QVERIFY(!trayIcon().isEmpty());
        QVERIFY(isMapped(trayIcon()));
        QVERIFY(!isMapped(window));
    }

    QVERIFY(openTrayMenu());
    QCOMPARE(_panel.state(), QProcess::Running);
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    QTRY_VERIFY_WITH_TIMEOUT(trayMenu().isEmpty(), 10000);

    // Restored, the window is the one it was.
    QVERIFY(openTrayMenu());
    QCOMPARE(_panel.state(), QProcess::Running);
    xdotool({ QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") });
    QTRY_VERIFY_WITH_TIMEOUT(isMapped(window), 10000);
}

void TestPanelTrayProgram::quitEntryEndsTheProgram()
{
    QVERIFY(openTrayMenu());
    // The last entry: Выход.
    xdotool({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return") });
    QVERIFY(_panel.waitForFinished(10000));
    QCOMPARE(_panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(_panel.exitCode(), 0);
    QVERIFY(loggedItsEnd());
}

void TestPanelTrayProgram::closingTheWindowEndsTheProgram()
{
    QVERIFY(closeAndEnd(_panel, mainWindow()));
    QVERIFY(loggedItsEnd());
}

TELLVANE_PANEL_TEST_MAIN(TestPanelTrayProgram)
#include "tst_paneltrayprogram.moc"
