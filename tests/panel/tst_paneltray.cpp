/*
 * Runs the panel window against a live notification area that NotificationArea starts once in
 * initTestCase. Each case builds its own Server on the stack, so the window and its tray icon go
 * when the case ends. Cleanup deletes the installed service, so the next case decides again
 * whether there is one. The minimise case runs with and without the service, because only a window
 * that finds it builds a tray icon. The restore case works the tray menu through its actions, not
 * through clicks on the icon.
 */
#include <QtTest>

#include <QMenu>

#include "panel/server.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "tests/fixtures/messageboxcatcher.h"
#include "tests/fixtures/notificationarea.h"
#include "tests/fixtures/paneltestenvironment.h"
#include "tests/fixtures/prerequisite.h"

// The window on a real X display with a real notification area (trayer):
// minimised, it leaves for the tray, and the tray's entries bring it back.
class TestPanelTray : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void minimiseHidesTheWindow_data();
    void minimiseHidesTheWindow();
    void restoreEntryBringsItBack();

private:
    NotificationArea _tray;
};

void TestPanelTray::initTestCase()
{
    // An empty text means the area is up; any other text names what is missing and goes to
    // MISSING_PREREQUISITE instead of failing a case.
    const QString missing = _tray.start();
    if (!missing.isEmpty())
        MISSING_PREREQUISITE(qPrintable(missing));
}

void TestPanelTray::cleanup()
{
    ServiceManager::deleteService(QStringLiteral("Tellvane"));
}

void TestPanelTray::minimiseHidesTheWindow_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("service installed") << true;
    // The bare window goes too, and has no tray to come back from.
    QTest::newRow("not installed") << false;
}

void TestPanelTray::minimiseHidesTheWindow()
{
    QFETCH(bool, installed);
    if (installed) {
        QCOMPARE(panelTestEnvironment().installService(), quint32(ERROR_SUCCESS));
    }
    MessageBoxCatcher catcher;
    Server window;
    // Without the service, construction raises exactly one box and leaves the window with no tray
    // icon.
    QCOMPARE(catcher.boxes().size(), installed ? 0 : 1);
    QCOMPARE(window.findChild<QSystemTrayIcon *>() != nullptr, installed);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.setWindowState(Qt::WindowMinimized);
    // Hiding after a minimise happens later in the event loop, so this polls; the Свернуть entry
    // below hides at once.
    QTRY_VERIFY(!window.isVisible());
}

void TestPanelTray::restoreEntryBringsItBack()
{
    QCOMPARE(panelTestEnvironment().installService(), quint32(ERROR_SUCCESS));
    Server window;
    QSystemTrayIcon *tray = window.findChild<QSystemTrayIcon *>();
    QVERIFY(tray);
    QVERIFY(tray->isVisible());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAction *minimise = trayMenuEntry(&window, QStringLiteral("Свернуть"));
    QAction *restore = trayMenuEntry(&window, QStringLiteral("Восстановить"));
    QVERIFY(minimise && restore);

    window.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!window.isVisible());
    // Restore must both show the window again and take it out of the minimised state.
    restore->trigger();
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    minimise->trigger();
    QVERIFY(!window.isVisible());
    restore->trigger();
    QTRY_VERIFY(window.isVisible());
}

TELLVANE_PANEL_TEST_MAIN(TestPanelTray)
#include "tst_paneltray.moc"
