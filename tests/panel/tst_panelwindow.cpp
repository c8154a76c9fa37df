/*
 * Checks the Server window in the offscreen platform, where there is no notification area, with
 * the service installed but never started. initTestCase installs the service once and keeps one
 * MessageBoxCatcher for the whole run, so a box that no case catches itself does not block. Before
 * each case, init resets the settings, builds a new window and checks that construction raised no
 * box. Cleanup clears those stray boxes and deletes the window. Cases that need other settings
 * delete init's window and build their own. The quit case ends the application's event loops and
 * must stay last.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include "common/log/plog.h"
#include "panel/server.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "tests/fixtures/messageboxcatcher.h"
#include "tests/fixtures/paneltestenvironment.h"

// The window and its form, whatever the service does: places and texts of
// the form, the lists, the address and port fields, the tray and the
// window's own events.
class TestPanelWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void formDetails();

    void lists();
    void fieldsShowTheKey_data();
    void fieldsShowTheKey();
    void editingWritesTheKey_data();
    void editingWritesTheKey();

    void serviceStateShown_data();
    void serviceStateShown();
    void unknownServiceState();

    void findRegisterAnswersNotFound();
    void trayMenu();
    void trayActivation_data();
    void trayActivation();
    void minimiseWithoutNotificationArea();
    void trayEntriesHideAndRestore();

    void slotOrder();
    void destructorLogs();
    // Ends the application's event loops for good: keep it last.
    void quitEntryEndsTheProgram();

private:
    // Finds the widget by object name anywhere under the window and returns null when the name or
    // the type does not match. Callers dereference the result directly, so they rely on the form
    // holding that widget.
    template<typename T> T *child(const char *name) const
    {
        return _window->findChild<T *>(QLatin1String(name));
    }
    // Owned here: built in init, replaced by some cases, deleted in cleanup, null between cases.
    Server *_window = nullptr;
    // Parented to the test object, so it stays alive for every case and goes with the test object.
    MessageBoxCatcher *_strayBoxes = nullptr;
};

// Installed, never started: the window shows everything it has.
void TestPanelWindow::initTestCase()
{
    // Installed for the whole run, so every window built later finds the service and shows it as
    // stopped, with no box.
    QCOMPARE(panelTestEnvironment().installService(), quint32(ERROR_SUCCESS));
    // A box no case expects must not wait for a person.
    _strayBoxes = new MessageBoxCatcher(this);
}

void TestPanelWindow::init()
{
    // Reset before the window is built, because the window reads the address and port while it is
    // constructed.
    panelTestEnvironment().resetSettings();
    _window = new Server;
    // A box caught here can only come from the constructor, because no case has run yet.
    QCOMPARE(_strayBoxes->texts(), QStringList());
}

void TestPanelWindow::cleanup()
{
    // Cleared first, so that a box one case left behind does not fail the construction check in
    // the next case's init.
    _strayBoxes->clear();
    delete _window;
    _window = nullptr;
}

void TestPanelWindow::form_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("className");
    // The layout that places the widget, with its row there ("5 field",
    // "0 label", or the item's index in a box); or the widget it stands on
    // at a fixed geometry, with no row.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QVariant>("text"); // none: not a widget with a text

    // An empty rect is never compared: only rows with an empty row column check their geometry.
    const QRect laidOut;
    const QVariant noText;
    // An empty row text sends form() to the fixed-geometry branch, which matches the parent widget
    // by name.
    const QString fixedPlace;
    auto shows = [](const char *text) { return QVariant(QString::fromUtf8(text)); };
    // newRow is named after the object and the helper already streams that name into the first
    // column, so each line below starts with the class.
    auto row = [](const char *object) -> QTestData & { return QTest::newRow(object) << object; };
    row("btnServiceStart") << "QPushButton" << "horizontalLayout_2" << "0" << laidOut << shows("ServiceStart");
    row("btnServiceStop") << "QPushButton" << "horizontalLayout_2" << "1" << laidOut << shows("ServiceStop");
    row("grBox1") << "QGroupBox" << "formLayout" << "5 field" << laidOut << noText;
    row("Z_report") << "QPushButton" << "vlo1" << "0 label" << laidOut << shows("Z-report");
    row("FindBaudRate") << "QPushButton" << "vlo1" << "0 field" << laidOut << shows("Поиск ФР");
    row("OpenComPort") << "QPushButton" << "vlo1" << "1 label" << laidOut << shows("Open Com-Port");
    row("btnCloseComPort") << "QPushButton" << "vlo1" << "1 field" << laidOut << shows("Close Com-Port");
    row("cmb_comPort") << "QComboBox" << "vlo1" << "2 label" << laidOut << noText;
    row("X_report") << "QPushButton" << "vlo1" << "2 field" << laidOut << shows("X-report");
    row("ConnectFR") << "QPushButton" << "vlo1" << "3 label" << laidOut << shows("ConnectFR");
    row("cmb_BaudRate") << "QComboBox" << "vlo1" << "3 field" << laidOut << noText;
    row("txtIP") << "QLineEdit" << "vlo1" << "4 label" << laidOut << noText;
    row("textTcpPort") << "QLineEdit" << "vlo1" << "5 label" << laidOut << noText;
    row("btn_check") << "QPushButton" << "vlo1" << "6 label" << laidOut << shows("TEST check");
    row("btn_reject_check") << "QPushButton" << "vlo1" << "8 label" << laidOut << shows("reject check");
    row("cmb_drv") << "QComboBox" << "vlo1" << "8 field" << laidOut << noText;
    // The parent "Widget" is the window itself (see formDetails), which has no layout, so the tab
    // widget's place is fixed.
    row("log") << "QTabWidget" << "Widget" << fixedPlace << QRect(20, 10, 691, 531) << noText;
    row("textLog") << "QTextEdit" << "tab_log" << fixedPlace << QRect(10, 80, 461, 251) << noText;
    // An empty text is still compared, unlike noText: the label must show nothing.
    row("lbl_Logfile") << "QLabel" << "tab_log" << fixedPlace << QRect(10, 280, 461, 31) << shows("");
    row("horizontalLayoutWidget") << "QWidget" << "tab_log" << fixedPlace << QRect(10, 20, 671, 41) << noText;
    row("pushButton_2") << "QPushButton" << "horizontalLayout" << "0" << laidOut << shows("open log");
    row("labelLogFileName") << "QLabel" << "horizontalLayout" << "1" << laidOut << shows("");
    row("BT_search") << "QPushButton" << "tab3" << fixedPlace << QRect(10, 20, 126, 30) << shows("BT search");
    row("BT_search_2") << "QPushButton" << "tab3" << fixedPlace << QRect(10, 60, 126, 30) << shows("AT+NAME");
}

void TestPanelWindow::form()
{
    QFETCH(QString, object);
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QString, row);
    QFETCH(QRect, geometry);
    QFETCH(QVariant, text);

    QWidget *w = _window->findChild<QWidget *>(object);
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // No row means a fixed place, so both the parent's object name and the exact geometry must
    // match.
    if (row.isEmpty()) {
        QVERIFY(w->parentWidget());
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
    } else {
        QLayout *layout = _window->findChild<QLayout *>(parent);
        QVERIFY(layout);
        // For "5 field" this gives ["5", "field"]. For a box index such as "0", value(1) is empty,
        // but the role is only read for form layouts.
        const QStringList place = row.split(QLatin1Char(' '));
        if (auto *form = qobject_cast<QFormLayout *>(layout)) {
            int gotRow = -1;
            QFormLayout::ItemRole gotRole;
            // If the widget is not in this form, gotRow stays -1 and the compare below fails.
            form->getWidgetPosition(w, &gotRow, &gotRole);
            QCOMPARE(gotRow, place.at(0).toInt());
            // Any second word other than "label" means the field role.
            QCOMPARE(gotRole, place.value(1) == QLatin1String("label") ? QFormLayout::LabelRole
                                                                         : QFormLayout::FieldRole);
        } else {
            // indexOf returns -1 for a widget that is not in the box, so a misplaced widget fails
            // here.
            QCOMPARE(layout->indexOf(w), place.at(0).toInt());
        }
    }
    // Widgets without a text column skip this. Others are read through the "text" property, which
    // serves buttons and labels alike.
    if (text.isValid())
        QCOMPARE(w->property("text").toString(), text.toString());
}

// What the table above does not hold: the window, the tabs, the two button
// rows and the properties of single widgets.
void TestPanelWindow::formDetails()
{
    QCOMPARE(_window->objectName(), QStringLiteral("Widget"));
    QCOMPARE(_window->size(), QSize(721, 563));

    // Only direct children are taken, to check that the tab widget is the one widget placed inside
    // the window.
    const QList<QWidget *> direct = _window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QTabWidget *tabs = child<QTabWidget>("log");
    QVERIFY(direct.contains(tabs));
    // Any other direct child must be a window of its own, not a widget inside the form.
    for (QWidget *w : direct)
        QVERIFY2(w == tabs || w->isWindow(), qPrintable(w->objectName()));
    QVERIFY(!_window->layout());

    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->currentIndex(), 0);
    const char *tabNames[] = {"tab1", "tab_log", "tab3"};
    const QStringList titles = {QStringLiteral("Tab 1"), QStringLiteral("Tab 2"), QStringLiteral("Страница")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), QLatin1String(tabNames[i]));
        QCOMPARE(tabs->tabText(i), titles[i]);
    }
    QVERIFY(!child<QWidget>("tab_log")->layout());
    QVERIFY(!child<QWidget>("tab3")->layout());

    QFormLayout *form = child<QFormLayout>("formLayout");
    QCOMPARE(child<QWidget>("tab1")->layout(), form);
    QCOMPARE(form->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
    QHBoxLayout *buttons = child<QHBoxLayout>("horizontalLayout_2");
    // Row 1's field in the first tab is the Start and Stop box layout, not a single widget.
    QCOMPARE(form->itemAt(1, QFormLayout::FieldRole), buttons);
    QCOMPARE(buttons->count(), 2);
    QCOMPARE(buttons->itemAt(0)->widget()->objectName(), QStringLiteral("btnServiceStart"));
    QCOMPARE(buttons->itemAt(1)->widget()->objectName(), QStringLiteral("btnServiceStop"));

    QGroupBox *group = child<QGroupBox>("grBox1");
    QVERIFY(group->title().isEmpty());
    QFormLayout *vlo1 = child<QFormLayout>("vlo1");
    QCOMPARE(group->layout(), vlo1);
    // Row 7 of the group's form is empty on both sides, and rows 4 to 6 hold only label-side
    // widgets (address, port, TEST check).
    QVERIFY(!vlo1->itemAt(7, QFormLayout::LabelRole));
    QVERIFY(!vlo1->itemAt(7, QFormLayout::FieldRole));
    for (int row : {4, 5, 6})
        QVERIFY(!vlo1->itemAt(row, QFormLayout::FieldRole));

    QComboBox *drv = child<QComboBox>("cmb_drv");
    QCOMPARE(drv->count(), 2);
    QCOMPARE(drv->itemText(0), QStringLiteral("Штрих"));
    QCOMPARE(drv->itemText(1), QStringLiteral("FPrint, Феликс"));

    QTextEdit *textLog = child<QTextEdit>("textLog");
    // The maximum equals the size of its fixed geometry, so the log view cannot grow past its
    // place.
    QCOMPARE(textLog->maximumSize(), QSize(461, 251));
    QVERIFY(textLog->toPlainText().isEmpty());

    QHBoxLayout *logRow = child<QHBoxLayout>("horizontalLayout");
    QCOMPARE(child<QWidget>("horizontalLayoutWidget")->layout(), logRow);
    QCOMPARE(logRow->sizeConstraint(), QLayout::SetMinAndMaxSize);
    QCOMPARE(logRow->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(logRow->count(), 2);
    QPushButton *openLog = child<QPushButton>("pushButton_2");
    QCOMPARE(logRow->itemAt(0)->widget(), openLog);
    QCOMPARE(openLog->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(openLog->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QLabel *fileName = child<QLabel>("labelLogFileName");
    QCOMPARE(logRow->itemAt(1)->widget(), fileName);
    QVERIFY(fileName->wordWrap());
}

void TestPanelWindow::lists()
{
    QComboBox *com = child<QComboBox>("cmb_comPort");
    QCOMPARE(com->count(), 19);
    // Item i shows COM(i+1): index 0 is COM1 and index 18 is COM19.
    for (int i = 0; i < 19; ++i)
        QCOMPARE(com->itemText(i), QStringLiteral("COM%1").arg(i + 1));

    QComboBox *rates = child<QComboBox>("cmb_BaudRate");
    const QStringList expected = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    QStringList got;
    // All items are collected so that one compare checks both the count and the order of the eight
    // rates.
    for (int i = 0; i < rates->count(); ++i)
        got << rates->itemText(i);
    QCOMPARE(got, expected);
}

void TestPanelWindow::fieldsShowTheKey_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");

    QTest::newRow("both") << QVariantMap{{"ip", "127.0.0.1"}, {"tcpPort", "5000"}}
                          << "127.0.0.1" << "5000";
    // With neither key saved, both fields stay empty rather than taking a default.
    QTest::newRow("none") << QVariantMap() << "" << "";
    QTest::newRow("only port") << QVariantMap{{"tcpPort", "48999"}} << "" << "48999";
}

void TestPanelWindow::fieldsShowTheKey()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, ip);
    QFETCH(QString, port);

    // init's window has already read the reset settings, so a new window is needed to read these
    // values.
    delete _window;
    panelTestEnvironment().resetSettings(values);
    _window = new Server;
    QCOMPARE(child<QLineEdit>("txtIP")->text(), ip);
    QCOMPARE(child<QLineEdit>("textTcpPort")->text(), port);
    // Showing the values writes nothing back.
    QCOMPARE(panelTestEnvironment().valueOnDisk(QStringLiteral("ip")).isNull(), !values.contains("ip"));
    QCOMPARE(panelTestEnvironment().valueOnDisk(QStringLiteral("tcpPort")).isNull(),
             !values.contains("tcpPort"));
}

void TestPanelWindow::editingWritesTheKey_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");

    QTest::newRow("address") << "txtIP" << "ip" << "127.0.0.1";
    QTest::newRow("empty address") << "txtIP" << "ip" << "";
    QTest::newRow("port") << "textTcpPort" << "tcpPort" << "48999";
    QTest::newRow("port not a number") << "textTcpPort" << "tcpPort" << "port-a";
    QTest::newRow("empty port") << "textTcpPort" << "tcpPort" << "";
}

// The operator types and presses Enter; the value is on disk at once, so
// the service finds it at its next start.
void TestPanelWindow::editingWritesTheKey()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(QString, typed);

    delete _window;
    // These starting values differ from every typed value, so the compare after Return can only
    // pass if the typed value was written.
    panelTestEnvironment().resetSettings({{"ip", "10.9.9.9"}, {"tcpPort", "1"}});
    _window = new Server;
    QLineEdit *edit = _window->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // Selecting all and deleting clears the field, so the typed text replaces the old value
    // instead of being added to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    // Typing alone writes nothing: the old value stays on disk until Return ends the edit.
    QCOMPARE(panelTestEnvironment().valueOnDisk(key), key == "ip" ? QString("10.9.9.9") : QString("1"));
    QTest::keyClick(edit, Qt::Key_Return);
    // An empty value and a port that is not a number are written exactly as typed.
    QCOMPARE(panelTestEnvironment().valueOnDisk(key), typed);
}

void TestPanelWindow::serviceStateShown_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("stopEnabled");
    QTest::addColumn<bool>("groupEnabled");

    QTest::newRow("stopped") << "stopped" << true << false << true;
    QTest::newRow("running") << "running" << false << true << false;
}

void TestPanelWindow::serviceStateShown()
{
    QFETCH(QString, state);
    QFETCH(bool, startEnabled);
    QFETCH(bool, stopEnabled);
    QFETCH(bool, groupEnabled);

    // From the other state, so every control has to change.
    _window->setServiceState(state == "running" ? "stopped" : "running");
    _window->setServiceState(state);
    QCOMPARE(child<QPushButton>("btnServiceStart")->isEnabled(), startEnabled);
    QCOMPARE(child<QPushButton>("btnServiceStop")->isEnabled(), stopEnabled);
    const QList<QWidget *> inGroup = child<QGroupBox>("grBox1")->findChildren<QWidget *>();
    // The table places 13 widgets in the group, and combo boxes bring inner children of their own.
    // A lower bound keeps the loop below from passing on an empty list.
    QVERIFY(inGroup.size() >= 13);
    for (QWidget *w : inGroup)
        QVERIFY2(w->isEnabled() == groupEnabled, qPrintable(w->objectName()));
    // Only the group's children are switched; the group box itself stays enabled in both states.
    QVERIFY(child<QGroupBox>("grBox1")->isEnabled());
}

void TestPanelWindow::unknownServiceState()
{
    // Starts from running so that the controls' later state can be told apart from the stopped
    // layout.
    _window->setServiceState(QStringLiteral("running"));
    MessageBoxCatcher catcher;
    // Matching is case-sensitive, so this text is unknown: one warning comes and the running
    // layout stays.
    _window->setServiceState(QStringLiteral("Running"));
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "warning", "09348684568954", _window);
    QVERIFY(!child<QPushButton>("btnServiceStart")->isEnabled());
    QVERIFY(child<QPushButton>("btnServiceStop")->isEnabled());
    QVERIFY(!child<QPushButton>("X_report")->isEnabled());
}

void TestPanelWindow::findRegisterAnswersNotFound()
{
    MessageBoxCatcher catcher;
    // The search answers with one warning that has no title.
    QTest::mouseClick(child<QPushButton>("FindBaudRate"), Qt::LeftButton);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, QString(), "not found", _window);

    // The other register-test controls answer nothing.
    for (const char *name : {"X_report", "Z_report", "OpenComPort", "btnCloseComPort", "ConnectFR",
                             "btn_check", "btn_reject_check", "BT_search", "BT_search_2", "pushButton_2"})
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    child<QComboBox>("cmb_drv")->setCurrentIndex(1);
    // Still one box: none of the clicks or the driver change added another.
    QCOMPARE(catcher.boxes().size(), 1);
}

void TestPanelWindow::trayMenu()
{
    QSystemTrayIcon *tray = _window->findChild<QSystemTrayIcon *>();
    QVERIFY(tray);
    QVERIFY(tray->isVisible());
    QVERIFY(!tray->icon().isNull());
    // Both sides are converted to ARGB32 at 32x32, so the compare checks pixels and not the stored
    // format.
    QCOMPARE(tray->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
             QIcon(":/tellvane.ico").pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
    // Also checks that the resource loads, so the compare above cannot pass with two empty images.
    QVERIFY(!QImage(":/tellvane.ico").isNull());

    QMenu *menu = tray->contextMenu();
    QVERIFY(menu);
    // The menu and each action belong to the window, so deleting the window removes them too.
    QCOMPARE(menu->parent(), _window);
    QStringList captions;
    for (QAction *a : menu->actions()) {
        captions << a->text();
        QCOMPARE(a->parent(), _window);
    }
    QCOMPARE(captions, QStringList({"Свернуть", "Восстановить", "Выход"}));
}

void TestPanelWindow::trayActivation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("message");

    // Only a click and a double click show the test message; the other reasons show nothing.
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("right click") << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false;
}

void TestPanelWindow::trayActivation()
{
    QFETCH(int, reason);
    QFETCH(bool, message);

    QSystemTrayIcon *tray = _window->findChild<QSystemTrayIcon *>();
    QVERIFY(tray);
    MessageBoxCatcher catcher;
    // The signal is emitted directly, because there is no notification area here to click.
    emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(catcher.boxes().size(), message ? 1 : 0);
    if (!message)
        return;
    VERIFY_ONLY_BOX(catcher, QMessageBox::Information, "TrayIcon",
                    "Тестовое сообщение. Замените вызов этого сообщения своим кодом.", _window);
}

// The offscreen desktop has no notification area: nothing could bring a
// hidden window back, so a minimised window stays minimised.
void TestPanelWindow::minimiseWithoutNotificationArea()
{
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(_window->isMinimized());
    QVERIFY(_window->isVisible());
    // Restoring works as usual, because the window was never hidden.
    _window->showNormal();
    QTRY_VERIFY(!_window->isMinimized());
    QVERIFY(_window->isVisible());
}

void TestPanelWindow::trayEntriesHideAndRestore()
{
    QAction *minimise = trayMenuEntry(_window, QStringLiteral("Свернуть"));
    QAction *restore = trayMenuEntry(_window, QStringLiteral("Восстановить"));
    QVERIFY(minimise && restore);

    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // Свернуть hides the window at once and does not minimise it, so no polling is needed.
    minimise->trigger();
    QVERIFY(!_window->isVisible());
    QVERIFY(!_window->isMinimized());

    restore->trigger();
    QVERIFY(_window->isVisible());
    QVERIFY(!_window->isMinimized());

    // Without a tray the minimised window stays visible. Восстановить must then clear the
    // minimised state as well.
    _window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(_window->isMinimized());
    restore->trigger();
    QTRY_VERIFY(!_window->isMinimized());
    QVERIFY(_window->isVisible());
}

// The slots are part of the window's interface through its meta-object:
// two of them are reached only by name.
void TestPanelWindow::slotOrder()
{
    const QStringList expected = {
        "trayIconActivated(QSystemTrayIcon::ActivationReason)",
        "dlg_close()",
        "cmbChange(QString)",
        "on_X_report_clicked()",
        "on_Z_report_clicked()",
        "on_BT_search_clicked()",
        "on_listBT_clicked(QModelIndex)",
        "on_cmb_comPort_currentIndexChanged(QString)",
        "on_cmb_BaudRate_currentIndexChanged(QString)",
        "on_FindBaudRate_clicked()",
        "on_btnCloseComPort_clicked()",
        "on_OpenComPort_clicked()",
        "on_ConnectFR_clicked()",
        "on_BT_search_2_clicked()",
        "on_cmb_drv_currentIndexChanged(QString)",
        "on_btn_check_clicked()",
        "on_btn_reject_check_clicked()",
        "on_btnServiceStop_clicked()",
        "on_btnServiceStart_clicked()",
        "on_txtIP_editingFinished()",
        "on_textTcpPort_editingFinished()",
    };
    const QMetaObject *mo = _window->metaObject();
    QStringList got;
    // Starting at methodOffset skips the inherited QWidget methods, so only Server's own slots are
    // listed, in the order they are declared.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        got << QString::fromLatin1(mo->method(i).methodSignature());
    QCOMPARE(got, expected);

    // dlg_close closes the window; cmbChange from an unknown sender is
    // harmless.
    _window->show();
    // The argument is passed by name through the meta-object. A call that does not match the
    // signature would return false and fail this check.
    QVERIFY(QMetaObject::invokeMethod(_window, "cmbChange", Q_ARG(QString, "7")));
    QVERIFY(QMetaObject::invokeMethod(_window, "dlg_close"));
    // The window is only hidden, not deleted, so cleanup can still delete it.
    QVERIFY(!_window->isVisible());
}

void TestPanelWindow::destructorLogs()
{
    QTemporaryDir dir;
    // The log lives on the stack and outlives the window, so the window's destructor can still
    // write to it.
    PLog log(QStringLiteral("panel.txt"), nullptr, dir.path() + QLatin1Char('/'));
    // init's window is dropped first, so only the window built with this log writes to it.
    delete _window;
    _window = new Server(nullptr, Qt::WindowFlags(), &log);
    delete _window;
    _window = nullptr;
    QByteArray content;
    log.readContent(content);
    // The destructor's line must be the last one written.
    QVERIFY(content.endsWith("]: Server::~Server()\n"));
}

void TestPanelWindow::quitEntryEndsTheProgram()
{
    QAction *quit = trayMenuEntry(_window, QStringLiteral("Выход"));
    QVERIFY(quit);
    // Queued with a zero timer, so the entry fires only once the loop below is running, and the
    // application's quit ends that loop with 0.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer safety;
    safety.setSingleShot(true);
    QEventLoop loop;
    // If nothing ends the loop within five seconds, it returns 99 and the compare fails instead of
    // hanging.
    connect(&safety, &QTimer::timeout, &loop, [&loop] { loop.exit(99); });
    safety.start(5000);
    QCOMPARE(loop.exec(), 0);
}

TELLVANE_PANEL_TEST_MAIN(TestPanelWindow)
#include "tst_panelwindow.moc"
