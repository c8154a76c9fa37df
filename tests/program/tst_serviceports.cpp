// The ports a command may name, on the real tellvane-service run in the
// foreground of a terminal of its own (as "-e" from a shell) with a real
// TCP client on 127.0.0.1: a terminal that a session holds, /dev/tty and a
// name holding a control character are refused before any setting or
// byte; a simulated register's pseudo-terminal, which no session holds,
// serves and gets its settings back when the port closes.
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/listeningservice.h"
#include "tests/fixtures/servicesandbox.h"
#include "tests/fixtures/sessionterminal.h"
#include "tests/fixtures/shtrihsim.h"
#include "tests/fixtures/testlog.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const QString SessionTerminalReason = QStringLiteral(": терминал сеанса пользователя, не линия регистратора");
const QString ControlCharacterReason = QStringLiteral(": имя порта содержит управляющий символ");

QString refusal(const QString &shownName, const QString &reason)
{
    return QStringLiteral("не удается открыть com порт %1 ошибка открытия порта %1%2").arg(shownName, reason);
}

// The name as an attribute value: a control character as a character
// reference, so that the parser hands it on as it is.
QString attributeText(const QString &name)
{
    QString text;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            text += QStringLiteral("&#%1;").arg(c.unicode());
        else
            text += c;
    }
    return text;
}

QString xReport(const QString &port, const QString &type = QStringLiteral("X-REPORT"))
{
    return QStringLiteral("<command type='%1' protocol='FISCALREGISTER' Port='%2' BaudRate='115200' DRV='1'/>")
        .arg(type, attributeText(port));
}

// The simulator's slave, opened beside the simulator and the service.
class LineSettings
{
public:
    explicit LineSettings(const QString &port)
        : _fd(::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~LineSettings()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    LineSettings(const LineSettings &) = delete;
    LineSettings &operator=(const LineSettings &) = delete;

    bool get(termios &settings) const { return _fd >= 0 && ::tcgetattr(_fd, &settings) == 0; }
    bool set(const termios &settings) const { return _fd >= 0 && ::tcsetattr(_fd, TCSANOW, &settings) == 0; }
    QString text() const
    {
        termios settings;
        return get(settings) ? termiosText(settings) : QStringLiteral("<unreadable>");
    }

private:
    int _fd;
};

// A pseudo-terminal's number from its slave's name, /dev/pts/N.
int terminalNumber(const QString &slaveName)
{
    return slaveName.mid(slaveName.lastIndexOf(QLatin1Char('/')) + 1).toInt();
}

// Held by a session as login does, on a terminal numbered past 255, whose
// minor device number takes more than the low 8 bits. The system gives the
// lowest free number, so the lower ones are held meanwhile.
bool holdPast255(std::unique_ptr<SessionTerminal> &terminal)
{
    std::vector<int> lower;
    const auto release = qScopeGuard([&] {
        for (int fd : lower)
            ::close(fd);
    });
    for (int attempt = 0; attempt < 20; ++attempt) {
        for (unsigned number = 0; number < 256;) {
            const int fd = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 || ::ioctl(fd, TIOCGPTN, &number) != 0)
                return false;
            lower.push_back(fd);
        }
        terminal = std::make_unique<SessionTerminal>();
        if (!terminal->hold())
            return false;
        if (terminalNumber(terminal->slaveName()) > 255)
            return true;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(SessionTerminal *)

class TestServicePorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sessionTerminalsRefused_data();
    void sessionTerminalsRefused();
    void controlCharacterNamesRefused_data();
    void controlCharacterNamesRefused();
    void lineSettingsGivenBack_data();
    void lineSettingsGivenBack();

private:
    QString request(const QString &xml) const { return FramedClient::requestText(_port, xml); }

    std::unique_ptr<ServiceSandbox> _sandbox;
    // The service's own terminal, as the shell's it was started from.
    std::unique_ptr<SessionTerminal> _serviceTerminal;
    // Operators' logins on other terminals.
    SessionTerminal _login;
    std::unique_ptr<SessionTerminal> _loginPast255;
    ShtrihSim _sim;
    quint16 _port = 0;
};

void TestServicePorts::initTestCase()
{
    _sandbox = std::make_unique<ServiceSandbox>();
    QVERIFY(_sandbox->isValid());
    QVERIFY(_login.hold());
    QVERIFY(holdPast255(_loginPast255));
    QVERIFY(_sim.start());
    const QString output = _sandbox->path(QStringLiteral("service-output.txt"));
    const auto start = [&](quint16 tried) {
        _sandbox->run({ QStringLiteral("-s"), QStringLiteral("ip=127.0.0.1"), QStringLiteral("tcpPort=%1").arg(tried) });
        _serviceTerminal = std::make_unique<SessionTerminal>();
        QVERIFY(_serviceTerminal->run(_sandbox->program(), { QStringLiteral("-e") }, _sandbox->environment(), output));
    };
    const auto stop = [&] { _serviceTerminal->end(); };
    _port = startListening(start, stop, _sandbox->path(QStringLiteral("tmp")));
    QVERIFY2(_port, qPrintable(_sandbox->logText().right(600)));
}

void TestServicePorts::cleanupTestCase()
{
    _serviceTerminal.reset();
    _sandbox.reset();
}

void TestServicePorts::sessionTerminalsRefused_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<SessionTerminal *>("terminal");
    QTest::newRow("another session's terminal") << _login.slaveName() << &_login;
    QTest::newRow("another session's terminal past 255") << _loginPast255->slaveName() << _loginPast255.get();
    QTest::newRow("the service's own terminal by its name") << _serviceTerminal->slaveName()
                                                            << _serviceTerminal.get();
    QTest::newRow("/dev/tty") << QStringLiteral("/dev/tty") << _serviceTerminal.get();
    // The consoles' aliases, where the host has them; no byte may reach
    // whichever terminal they stand for.
    for (const char *alias : { "/dev/console", "/dev/tty0" }) {
        if (QFileInfo::exists(QLatin1String(alias)))
            QTest::newRow(alias) << QString::fromLatin1(alias) << _serviceTerminal.get();
    }
}

// The operator's terminal keeps its settings, its exclusive mode among
// them, and gets no byte; the command is answered as for a port that
// cannot be opened.
void TestServicePorts::sessionTerminalsRefused()
{
    QFETCH(QString, port);
    QFETCH(SessionTerminal *, terminal);
    terminal->takeOutput();
    const QString before = terminal->settingsText();

    const QString reply = request(xReport(port));
    QCOMPARE(reply, refusal(port, SessionTerminalReason));
    // What the service wrote to the line was written before its reply.
    QCOMPARE(terminal->takeOutput().toHex(' '), QByteArray());
    QCOMPARE(terminal->settingsText(), before);
    QVERIFY(_sandbox->logText().contains(QStringLiteral("]: ") + reply + QLatin1Char('\n')));
}

void TestServicePorts::controlCharacterNamesRefused_data()
{
    // Each name is a link to the simulator up to its first NUL, where the
    // system call would end it, and in whole otherwise.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("NUL") << QStringLiteral("fr") + QChar(0) + QStringLiteral("/no/such/port")
                         << QStringLiteral("fr\\x00/no/such/port");
    QTest::newRow("line feed") << QStringLiteral("fr\nx") << QStringLiteral("fr\\x0Ax");
    QTest::newRow("escape sequence") << QStringLiteral("fr\x1b[2J") << QStringLiteral("fr\\x1B[2J");
    QTest::newRow("DEL") << QStringLiteral("fr\x7f") << QStringLiteral("fr\\x7F");
    QTest::newRow("C1 next line") << QStringLiteral("fr") + QChar(0x85) << QStringLiteral("fr\\x85");
}

// A name with a control character opens nothing, even where a file of
// that name (or of its part before a NUL) is the register's line; the log
// and the reply show the character escaped.
void TestServicePorts::controlCharacterNamesRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString folder = _sandbox->path(QStringLiteral("ports"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    const int nul = path.indexOf(QChar(0));
    const QByteArray link = QFile::encodeName(nul < 0 ? path : path.left(nul));
    ::unlink(link.constData());
    QCOMPARE(::symlink(QFile::encodeName(_sim.portName()).constData(), link.constData()), 0);
    _sim.clearReceived();

    const QString reply = request(xReport(path));
    QCOMPARE(reply, refusal(folder + QLatin1Char('/') + shown, ControlCharacterReason));
    _sim.drain();
    QCOMPARE(_sim.received().toHex(' '), QByteArray());
    const QByteArray log = rawLogFiles(_sandbox->path(QStringLiteral("tmp")));
    QVERIFY(log.contains("]: " + reply.toUtf8() + "\r\n"));
    QVERIFY(!log.contains(QFile::encodeName(path)));
}

void TestServicePorts::lineSettingsGivenBack_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reply");
    QTest::newRow("report printed") << "X-REPORT" << "OK";
    QTest::newRow("unknown type, no byte sent") << "Y-REPORT" << "ERROR unknown command Y-REPORT";
}

// The register's line serves at the command's rate and is handed back as
// it was: here a cooked 7E1 line at 4800 baud.
void TestServicePorts::lineSettingsGivenBack()
{
    QFETCH(QString, type);
    QFETCH(QString, reply);
    const LineSettings line(_sim.portName());
    termios cooked;
    QVERIFY(line.get(cooked));
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB;
    QCOMPARE(::cfsetspeed(&cooked, B4800), 0);
    QVERIFY(line.set(cooked));
    const QString before = line.text();
    _sim.clearReceived();

    QCOMPARE(request(xReport(_sim.portName(), type)), reply);
    QCOMPARE(line.text(), before);
    if (type == QLatin1String("X-REPORT")) {
        const QStringList journal = _sim.journal();
        QVERIFY(!journal.isEmpty());
        QCOMPARE(journal.last(), QStringLiteral("X report"));
    }

    termios raw = cooked;
    ::cfmakeraw(&raw);
    QVERIFY(line.set(raw));
}

QTEST_GUILESS_MAIN(TestServicePorts)
#include "tst_serviceports.moc"
