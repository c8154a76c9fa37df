// The debug modes "-console" and "-window" of the real binary, each inside a
// network namespace of its own whose only address besides loopback is
// 192.0.2.1: they must find that address and listen on it at port 48999.
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/programrun.h"
#include "tests/fixtures/servicesandbox.h"
#include "tests/fixtures/xwindows.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const char NamespaceAddress[] = "192.0.2.1";
const quint16 DebugPort = 48999;

// Brings up loopback and 192.0.2.1 (on a dummy interface where the kernel
// has one, else on loopback), then becomes the program.
const char SetupScript[] =
    "ip link set lo up || exit 97\n"
    "if ip link add tv0 type dummy 2>/dev/null; then\n"
    "  ip addr add 192.0.2.1/24 dev tv0 && ip link set tv0 up || exit 98\n"
    "else\n"
    "  ip addr add 192.0.2.1/24 dev lo || exit 98\n"
    "fi\n"
    "exec \"$0\" \"$1\"\n";

bool namespacesPermitted()
{
    const QStringList arguments = { QStringLiteral("--net"), QStringLiteral("ip"), QStringLiteral("link"),
                                    QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up") };
    return runProgram(QStringLiteral("unshare"), arguments, QProcessEnvironment::systemEnvironment(),
                      QProcess::SeparateChannels, 10000)
               .exitCode
        == 0;
}

// Only loopback: the debug modes find no address to listen on.
const char LoopbackOnlyScript[] = "ip link set lo up || exit 97\nexec \"$0\" \"$1\"\n";

// The real program in the mode, in a network namespace that script sets up.
void startInNamespace(QProcess &program, const QProcessEnvironment &environment, const char *script,
                      const QString &mode)
{
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral("unshare"), { QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                                               QString::fromLatin1(script),
                                               QString::fromLatin1(TELLVANE_SERVICE_PATH), mode });
}

// A TCP connection made from inside the network namespace of process pid.
int connectInNamespace(qint64 pid, const char *host = NamespaceAddress)
{
    int result = -1;
    std::thread inside([pid, host, &result] {
        const int ns = ::open(QStringLiteral("/proc/%1/ns/net").arg(pid).toLocal8Bit().constData(),
                              O_RDONLY | O_CLOEXEC);
        if (ns < 0)
            return;
        const bool entered = ::setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!entered)
            return;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(DebugPort);
        ::inet_pton(AF_INET, host, &address.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            result = fd;
        else
            ::close(fd);
    });
    inside.join();
    return result;
}

// Greeting, one command, the reply.
QByteArray requestInNamespace(qint64 pid, const QByteArray &command)
{
    FramedClient client;
    if (!client.adopt(connectInNamespace(pid)))
        return "no connection";
    QByteArray greeting;
    if (!client.readFrame(greeting, 10000) || greeting != "READY")
        return "no greeting";
    QByteArray reply;
    if (!client.sendFrame(command) || !client.readFrame(reply, 10000))
        return "no reply";
    return reply;
}

} // namespace

class TestDebugModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listensOnNamespaceAddress_data();
    void listensOnNamespaceAddress();
    void noAddressFoundListensNowhere();
    void closingTheWindowEndsTheProgram();
};

void TestDebugModes::initTestCase()
{
    if (!namespacesPermitted())
        MISSING_PREREQUISITE("network namespaces are not permitted here (unshare --net failed): the debug modes are not tried");
}

void TestDebugModes::listensOnNamespaceAddress_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("appBeforeLog");
    QTest::newRow("console") << "-console" << false;
    QTest::newRow("window") << "-window" << true;
}

void TestDebugModes::listensOnNamespaceAddress()
{
    QFETCH(QString, mode);
    QFETCH(bool, appBeforeLog);

    ServiceSandbox sandbox;
    QProcessEnvironment env = sandbox.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    startInNamespace(program, env, SetupScript, mode);
    QVERIFY(program.waitForStarted());
    const QString listening = QStringLiteral("слушаем %1:%2").arg(QLatin1String(NamespaceAddress)).arg(DebugPort);
    QVERIFY2(sandbox.waitForLog(listening, 10000), qPrintable(sandbox.logText().right(600)));

    QCOMPARE(requestInNamespace(program.processId(), "<command type=\"CONNECT_IP\"/>"), QByteArray("OK"));

    const QString log = sandbox.logText();
    QVERIFY(log.contains(QStringLiteral("]: для отладки только %1 %1\n").arg(mode)));
    QVERIFY(log.contains(QStringLiteral("]: определили прослушиваемый IP (ip4 не localhost) автоматически = 192.0.2.1\n")));
    const QString filePath = QStringLiteral("applicationFilePath =") + QString::fromLatin1(TELLVANE_SERVICE_PATH) + "\n";
    QCOMPARE(log.contains(filePath), appBeforeLog);
    // The debug modes leave the settings alone.
    QVERIFY(!QFile::exists(sandbox.settingsFile()));

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

// "?????" is no address: the mode keeps running without listening, rather
// than on every address of the host.
void TestDebugModes::noAddressFoundListensNowhere()
{
    ServiceSandbox sandbox;
    QProcess program;
    startInNamespace(program, sandbox.environment(), LoopbackOnlyScript, QStringLiteral("-console"));
    QVERIFY(program.waitForStarted());
    QVERIFY2(sandbox.waitForLog(QStringLiteral("]: не удается стартовать сервер ip='' :48999\n"), 10000),
             qPrintable(sandbox.logText().right(600)));
    QVERIFY(!sandbox.logText().contains(QStringLiteral("слушаем")));
    QCOMPARE(connectInNamespace(program.processId(), "127.0.0.1"), -1);
    QCOMPARE(program.state(), QProcess::Running);

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

// The operator closes the window of "-window" with its title bar: the
// program ends with exit code 0, its server and then its log freed.
void TestDebugModes::closingTheWindowEndsTheProgram()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs an X display and xdotool (the test runs under xvfb-run)");
    ServiceSandbox sandbox;
    QProcessEnvironment env = sandbox.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    startInNamespace(program, env, SetupScript, QStringLiteral("-window"));
    QVERIFY(program.waitForStarted());
    QVERIFY2(sandbox.waitForLog(QStringLiteral("слушаем %1:%2").arg(QLatin1String(NamespaceAddress)).arg(DebugPort),
                                10000),
             qPrintable(sandbox.logText().right(600)));
    const QStringList byTitle = { QStringLiteral("--name"), QStringLiteral("^widget$") };
    QString window;
    QVERIFY(QTest::qWaitFor(
        [&] {
            window = searchWindows(program.processId(), byTitle).value(0);
            return !window.isEmpty();
        },
        10000));

    QVERIFY(closeAndEnd(program, window));
    const QString log = sandbox.logText();
    const int server = log.indexOf(QStringLiteral("]: P_TcpServer::~P_TcpServer\n"));
    QVERIFY2(server > 0, qPrintable(log.right(600)));
    QVERIFY(log.indexOf(QStringLiteral("]: PLog::~PLog()\n"), server) > server);
}

QTEST_GUILESS_MAIN(TestDebugModes)
#include "tst_debugmodes.moc"
