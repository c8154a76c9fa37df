// The debug window: its form, the log's path, "open log" and its server.
#include "common/log/plog.h"
#include "service/core/p_tcpserver.h"
#include "service/widget.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/serving.h"
#include "tests/fixtures/tcppeer.h"
#include "tests/fixtures/testlog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Takes the URLs the window hands to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed over while a handler is set, in order; init() empties it so each test sees
    // only its own clicks.
    QList<QUrl> urls;
public slots:
    // Must stay a slot named "open", because QDesktopServices invokes the handler by that name
    // through the meta-object.
    void open(const QUrl &url) { urls << url; }
};

class TestWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void form();
    void openLog_data();
    void openLog();
    void serves();
    void worksWhenItsServerCannotListen();

private:
    // Receives every "file" URL that QDesktopServices::openUrl would otherwise pass to the
    // desktop, from init() until cleanup().
    UrlRecorder _recorder;
    // One directory shared by all tests; each test names its own log file so their logs never
    // collide.
    QTemporaryDir _dir;
};

void TestWidget::init()
{
    _recorder.urls.clear();
    // Redirects "file" URLs to _recorder so a click on "open log" opens nothing on the machine and
    // can be checked.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &_recorder, "open");
}

void TestWidget::cleanup()
{
    // Removes the handler after each test so _recorder is never called once a test has ended.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestWidget::form()
{
    // The directory is given with a trailing slash appended, and the long name checks that the
    // label wraps instead of widening the window.
    PLog log(QStringLiteral("a long log file name that has to wrap.txt"), nullptr, _dir.path() + QLatin1Char('/'));
    // Port "0" leaves the choice of port to the system, so no fixed port can clash; serves() reads
    // the chosen one back.
    widget window(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), &log);
    QCOMPARE(window.objectName(), QStringLiteral("widget"));
    QCOMPARE(window.windowTitle(), QStringLiteral("widget"));
    QCOMPARE(window.size(), QSize(690, 300));

    auto *first = window.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QVERIFY(first);
    QCOMPARE(first->text(), QStringLiteral("tellvane"));
    QCOMPARE(first->geometry(), QRect(10, 20, 171, 30));
    auto *row = window.findChild<QWidget *>(QStringLiteral("horizontalLayoutWidget"));
    QVERIFY(row);
    QCOMPARE(row->geometry(), QRect(10, 60, 671, 41));
    auto *layout = row->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->sizeConstraint(), QLayout::SetMaximumSize);

    auto *open = row->findChild<QPushButton *>(QStringLiteral("pushButton_2"));
    auto *label = row->findChild<QLabel *>(QStringLiteral("labelLogFileName"));
    QVERIFY(open && label);
    QCOMPARE(layout->indexOf(open), 0);
    QCOMPARE(layout->indexOf(label), 1);
    QCOMPARE(open->text(), QStringLiteral("open log"));
    QCOMPARE(open->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(open->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(label->wordWrap());
    // The label shows exactly the log's fileName(), the same text that "open log" turns into a
    // URL.
    QCOMPARE(label->text(), log.fileName());

    // The first button does nothing.
    QTest::mouseClick(first, Qt::LeftButton);
    QVERIFY(_recorder.urls.isEmpty());
}

void TestWidget::openLog_data()
{
    QTest::addColumn<bool>("withLog");
    QTest::newRow("log") << true;
    QTest::newRow("no log") << false;
}

void TestWidget::openLog()
{
    // Runs once with a log and once with a null log pointer.
    QFETCH(bool, withLog);
    PLog log(QStringLiteral("open.txt"), nullptr, _dir.path() + QLatin1Char('/'));
    widget window(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), withLog ? &log : nullptr);
    window.show();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    // A single click gives exactly one URL in both rows.
    QCOMPARE(_recorder.urls.size(), 1);
    if (withLog) {
        QCOMPARE(_recorder.urls.first(), QUrl::fromLocalFile(log.fileName()));
        QCOMPARE(_recorder.urls.first().toLocalFile(), log.fileName());
    } else {
        QCOMPARE(_recorder.urls.first().toString(), QStringLiteral("file:///"));
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("labelLogFileName"))->text().isEmpty());
    }
}

// The window's own command server, its child, answers on the given address.
void TestWidget::serves()
{
    PLog log(QStringLiteral("serve.txt"), nullptr, _dir.path() + QLatin1Char('/'));
    widget window(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), &log);
    // The server is found as a child of the window, so it lives and dies with the window.
    auto *server = window.findChild<P_TcpServer *>();
    QVERIFY(server);
    QVERIFY(server->isListening());
    // The actual port, because the window was asked for port "0".
    const quint16 port = server->serverPort();
    // The port is captured by value; the request's whole reply is compared with "OK".
    const QByteArray reply = serveWhile([port] {
        return FramedClient::request(port, "<command type=\"CONNECT_IP\"/>");
    });
    QCOMPARE(reply, QByteArray("OK"));
}

// Another program listens on the port: the window is shown and works all
// the same, and only its log tells that the server does not listen.
void TestWidget::worksWhenItsServerCannotListen()
{
    // Holds its port for the rest of the test, so the window's server is refused that same port.
    const TcpPeer other;
    const QString port = QString::number(other.port());
    PLog log(QStringLiteral("busy.txt"), nullptr, _dir.path() + QLatin1Char('/'));
    widget window(nullptr, QStringLiteral("127.0.0.1"), port, &log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *server = window.findChild<P_TcpServer *>();
    QVERIFY(server);
    QVERIFY(!server->isListening());
    // The log is compared as raw bytes: the port is filled in, the text is encoded as UTF-8, and
    // the line must end in "\r\n".
    QVERIFY(rawLogFile(log.fileName()).contains(
        QStringLiteral("]: не удается стартовать сервер ip='127.0.0.1' :%1\r\n").arg(port).toUtf8()));

    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("labelLogFileName"))->text(), log.fileName());
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    // Exactly one URL, the log's own, even though the server is not listening.
    QCOMPARE(_recorder.urls, QList<QUrl>({ QUrl::fromLocalFile(log.fileName()) }));
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
