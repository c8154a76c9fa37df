/*
 * These tests check where a command runs when two servers are started in one process. The second
 * server runs in its own thread with its own log; the first is a P_TcpServer in the test's thread
 * on port 0. Each test sends one framed request to the first server and reads the reply. It then
 * checks which log holds the lines of the run to tell which server executed the command.
 */
#include "service/core/p_tcpserver.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/serverthread.h"
#include "tests/fixtures/serving.h"
#include "tests/fixtures/testlog.h"

#include <QtTest>

// A client on 127.0.0.1 talks to one server; commands with a single-quoted
// ip go on to a second server, which runs them itself.
class ForwardingTest : public QObject
{
    Q_OBJECT
private slots:
    void secondServerRunsTheCommand_data();
    void secondServerRunsTheCommand();
    void doubleQuotedIpRunsOnTheFirstServer();
};

void ForwardingTest::secondServerRunsTheCommand_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("secondServerLine");
    QTest::newRow("connection test") << QStringLiteral("type='CONNECT_IP'") << QStringLiteral("OK")
                                     << QStringLiteral("--------------CONNECT_IP OK------------------");
    // Without BaudRate the second server refuses the register command, and its reply comes back
    // through the first server unchanged.
    QTest::newRow("register command refused there")
        << QStringLiteral("type='X-REPORT' Port='/dev/null' DRV='1'") << QStringLiteral("ERROR parameter BaudRate ? ")
        << QStringLiteral("protocol==FISCALREGISTER");
}

void ForwardingTest::secondServerRunsTheCommand()
{
    QFETCH(QString, attributes);
    QFETCH(QString, reply);
    QFETCH(QString, secondServerLine);
    TestLog firstLog, secondLog;
    ServerThread second(secondLog.log());
    const quint16 secondPort = second.startServer();
    // Port "0" lets the system pick a free port, which serverPort() then reads back.
    P_TcpServer first(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), firstLog.log());
    const quint16 firstPort = first.serverPort();

    const QByteArray command = QStringLiteral("<command %1 ip='127.0.0.1' tcpPort='%2' protocol='FISCALREGISTER'/>")
                                   .arg(attributes)
                                   .arg(secondPort)
                                   .toUtf8();
    bool ok = false;
    // ok must come back true as well as the reply matching.
    const QByteArray got = serveWhile([&] { return FramedClient::request(firstPort, command, &ok); });
    QVERIFY(ok);
    QCOMPARE(QString::fromUtf8(got), reply);
    // Only the first server creates a remote object, and only the second logs the line for the
    // command itself.
    QVERIFY(firstLog.find(QStringLiteral("создаем remote")) > 0);
    QVERIFY(firstLog.find(secondServerLine) < 0);
    QVERIFY(secondLog.find(secondServerLine) > 0);
    QVERIFY(secondLog.find(QStringLiteral("создаем remote")) < 0);
}

void ForwardingTest::doubleQuotedIpRunsOnTheFirstServer()
{
    TestLog firstLog, secondLog;
    ServerThread second(secondLog.log());
    const quint16 secondPort = second.startServer();
    P_TcpServer first(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), firstLog.log());
    const quint16 firstPort = first.serverPort();

    // This is the same target as above, but double quotes around ip keep the command on the first
    // server.
    const QByteArray command =
        QStringLiteral("<command type=\"CONNECT_IP\" ip=\"127.0.0.1\" tcpPort=\"%1\" protocol=\"FISCALREGISTER\"/>")
            .arg(secondPort)
            .toUtf8();
    bool ok = false;
    const QByteArray got = serveWhile([&] { return FramedClient::request(firstPort, command, &ok); });
    QVERIFY(ok);
    QCOMPARE(got, QByteArray("OK"));
    QVERIFY(firstLog.find(QStringLiteral("--------------CONNECT_IP OK------------------")) > 0);
    // The second server never even received a connection.
    QVERIFY(secondLog.find(QStringLiteral("incomingConnection")) < 0);
}

QTEST_GUILESS_MAIN(ForwardingTest)
#include "tst_forwarding.moc"
