// Texts of the command service that no Q_OBJECT class of their own writes
// reach a translator under a context named for them, not under "QObject",
// which every text without a context of its own would share; a text that
// the drivers' shared code writes reaches it under the driver's class, with
// the driver's other texts; and every text the service translates while it
// serves commands of both register families is in the catalogue that
// lupdate makes of the sources, under the context it is translated in.
#include "common/log/plog.h"
#include "drivers/atol/fr2.h"
#include "drivers/shtrih/fr1.h"
#include "service/core/decodeandrunfr.h"
#include "service/core/decodexml.h"
#include "service/core/socketerrortext.h"
#include "tests/fixtures/atolsim.h"
#include "tests/fixtures/loopbackport.h"
#include "tests/fixtures/prerequisite.h"
#include "tests/fixtures/recordingdriver.h"
#include "tests/fixtures/serverthread.h"
#include "tests/fixtures/shtrihsim.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/testserver.h"
#include "tests/fixtures/testsettings.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Translates every text of one context, and nothing else.
class OneContextTranslator : public QTranslator
{
public:
    explicit OneContextTranslator(const QByteArray &context)
        : _context(context)
    {
    }

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (_context != context)
            return QString();
        return QStringLiteral("translated: ") + QString::fromUtf8(sourceText);
    }

private:
    QByteArray _context;
};

using TextSource = QString (*)();

QString routerText()
{
    decodeXML router(nullptr, nullptr);
    return router.setContentAndRun(QStringLiteral("<command type=''/>")).toString();
}

QString runnerNumberText()
{
    const QString xml = QStringLiteral("<command type='CHECK'><parameters Typ='1'/><summs Summ1='12,34'/></command>");
    QDomDocument document;
    document.setContent(xml);
    decodeAndRunFr runner(document.documentElement(), xml, nullptr, nullptr);
    RecordingDriver driver;
    return runner.runCheck(&driver, document.documentElement()).toString();
}

QString networkErrorText()
{
    return socketErrorText(QAbstractSocket::NetworkError, QStringLiteral("broken"));
}

// The line a driver logs before the text it prints, as its log holds it.
template <class Driver>
QString printLineText()
{
    QTemporaryDir folder;
    PLog log(QStringLiteral("driver.txt"), nullptr, folder.path() + QLatin1Char('/'));
    {
        Driver driver(nullptr, &log);
        driver.printString(QString(), QString());
    }
    QByteArray content;
    log.readContent(content);
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral("печать строки")))
            return line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
    }
    return QString();
}

// One text as a catalogue holds it: its context, the source text and the
// disambiguation (empty for none).
struct Message
{
    QString context;
    QString source;
    QString comment;

    bool operator==(const Message &other) const
    {
        return context == other.context && source == other.source && comment == other.comment;
    }
    QString text() const
    {
        return context + QStringLiteral(": \"") + source + QLatin1Char('"')
            + (comment.isEmpty() ? QString() : QStringLiteral(" (") + comment + QLatin1Char(')'));
    }
};

uint qHash(const Message &message, uint seed = 0)
{
    return qHash(message.context, seed) ^ qHash(message.source, seed + 1) ^ qHash(message.comment, seed + 2);
}

// Translates nothing and notes every text it is asked for, from whichever
// thread asks.
class RecordingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int) const override
    {
        const Message message { QString::fromUtf8(context), QString::fromUtf8(sourceText),
                                QString::fromUtf8(disambiguation) };
        QMutexLocker lock(&_mutex);
        _messages.insert(message);
        return QString();
    }

    QSet<Message> messages() const
    {
        QMutexLocker lock(&_mutex);
        return _messages;
    }

private:
    mutable QMutex _mutex;
    mutable QSet<Message> _messages;
};

// Qt translates texts of its own under its classes' names (a socket
// error, for one), which are no concern of this tree's catalogue. No class
// of this tree is named so, and a text of this tree that has no context of
// its own would go under "QObject", which is not passed by.
bool isQtsOwn(const QString &context)
{
    return context.size() > 1 && context.at(0) == QLatin1Char('Q') && context.at(1).isUpper()
        && context != QLatin1String("QObject");
}

// The folders of the production code, below the source tree, that the
// catalogue is made from.
const char *const ProductionFolders[] = { "common", "drivers", "service", "platform", "panel" };

// The catalogue lupdate makes of the production code; empty, with the reason
// in error, when it could not be made.
QSet<Message> extractCatalogue(QString &error)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        error = QStringLiteral("no temporary folder");
        return {};
    }
    const QString ts = folder.filePath(QStringLiteral("tellvane.ts"));
    QStringList arguments { QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none") };
    for (const char *name : ProductionFolders) {
        const QString path = QDir(QStringLiteral(TELLVANE_SOURCE_DIR)).filePath(QString::fromUtf8(name));
        if (!QFileInfo(path).isDir()) {
            error = path + QStringLiteral(" is no folder");
            return {};
        }
        arguments << path;
    }
    arguments << QStringLiteral("-ts") << ts;
    QProcess lupdate;
    lupdate.start(QStringLiteral(TELLVANE_LUPDATE), arguments);
    if (!lupdate.waitForFinished(120000) || lupdate.exitStatus() != QProcess::NormalExit || lupdate.exitCode() != 0) {
        error = QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(lupdate.readAllStandardError());
        return {};
    }
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("lupdate wrote no ") + ts;
        return {};
    }
    QSet<Message> catalogue;
    QXmlStreamReader reader(&file);
    QString context;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("name")) {
            context = reader.readElementText();
            continue;
        }
        if (reader.name() != QLatin1String("message"))
            continue;
        Message message { context, QString(), QString() };
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("source"))
                message.source = reader.readElementText();
            else if (reader.name() == QLatin1String("comment"))
                message.comment = reader.readElementText();
            else
                reader.skipCurrentElement();
        }
        catalogue.insert(message);
    }
    if (reader.hasError() || catalogue.isEmpty()) {
        error = QStringLiteral("cannot read %1: %2").arg(ts, reader.errorString());
        return {};
    }
    return catalogue;
}

// Commands of the service from a client on 127.0.0.1 to the server, the
// router, the runner and a driver on a simulated register.
using Commands = void (*)();

QString shtrihCommand(const ShtrihSim &sim, const QString &attributes, const QString &body = QString())
{
    return registerCommand(sim.portName(), attributes + QStringLiteral(" BaudRate='115200' DRV='1'"), body);
}

QString atolCommand(const AtolSim &sim, const QString &attributes, const QString &body = QString())
{
    return registerCommand(sim.portName(), attributes + QStringLiteral(" BaudRate='115200' DRV='2'"), body);
}

const QString Receipt = QStringLiteral("<parameters Typ='1'/><summs Summ1='30'/>"
                                       "<sales><Str>Магазин</Str><sale kol='2' pr='10'/><sale pr='10' section='2'/>"
                                       "<Str act='fill'>=</Str></sales>");
const QString ReceiptPaidTwoWays = QStringLiteral("<parameters Typ='1'/><summs Summ1='10' Summ2='20'/>"
                                                  "<sales><sale kol='3' pr='10'/></sales>");
const QString ReceiptPaidShort = QStringLiteral("<parameters Typ='1'/><summs Summ1='5'/><sales><sale pr='10'/></sales>");

// What the router, the runner and the server refuse before a register is
// reached, the log read back, and forwarding to a server that is not there
// and to one that is.
void serverCommands()
{
    const TestServer server;
    const ClosedPort nowhere;
    TestLog secondLog;
    ServerThread second(secondLog.log());
    const quint16 secondPort = second.startServer();
    ShtrihSim sim;
    if (!sim.start())
        return;
    const QString port = QString::number(nowhere.port());
    for (const QString &xml : {
             QStringLiteral("<command type=''/>"),
             QStringLiteral("<command"),
             QStringLiteral("<Command type='X'/>"),
             QStringLiteral("<!DOCTYPE command><command type='CONNECT_IP'/>"),
             QStringLiteral("<command type='CONNECT_IP'/>"),
             QStringLiteral("<command type='LOGFROMSERVER'/>"),
             QStringLiteral("<command type='X-REPORT'/>"),
             QStringLiteral("<command type='SENDBYTES' protocol='escpos'>1B</command>"),
             QStringLiteral("<command type='X-REPORT' protocol='FISCALREGISTER'/>"),
             registerCommand(sim.portName(), QStringLiteral("type='X-REPORT' BaudRate='300' DRV='1'")),
             shtrihCommand(sim, QStringLiteral("type='Y-REPORT'")),
             shtrihCommand(sim, QStringLiteral("type='CHECK'"), QStringLiteral("<summs/><sales/>")),
             shtrihCommand(sim, QStringLiteral("type='CHECK'"),
                           QStringLiteral("<parameters Typ='1'/><summs Summ1='1,5'/><sales><sale pr='1'/></sales>")),
             QStringLiteral("<command type='X-REPORT' ip='127.0.0.1' tcpPort='%1' protocol='FISCALREGISTER'/>").arg(port),
             QStringLiteral("<command type='CONNECT_IP' ip='127.0.0.1' tcpPort='%1' protocol='escpos'/>").arg(port),
             shtrihCommand(sim, QStringLiteral("type='X-REPORT' ip='127.0.0.1' tcpPort='%1'").arg(secondPort)),
         })
        server.request(xml);
}

void shtrihReceiptAndReports()
{
    const TestServer server;
    ShtrihSim sim;
    if (!sim.start())
        return;
    server.request(shtrihCommand(sim, QStringLiteral("type='CHECK'"), Receipt));
    server.request(shtrihCommand(sim, QStringLiteral("type='X-REPORT'")));
    server.request(shtrihCommand(sim, QStringLiteral("type='Z-REPORT'")));
}

// A code the error table lacks, and a closing the register refuses.
void shtrihRefusals()
{
    const TestServer server;
    ShtrihSim sim;
    if (!sim.start())
        return;
    sim.queueReply(0x40, ShtrihSim::Reply::withError(0xFA));
    server.request(shtrihCommand(sim, QStringLiteral("type='X-REPORT'")));
    server.request(shtrihCommand(sim, QStringLiteral("type='CHECK'"), ReceiptPaidShort));
}

// Commands the register does not take (NAK): a report, a closing and the
// cancel after it.
void shtrihFailedExchanges()
{
    const TestServer server;
    ShtrihSim sim;
    if (!sim.start())
        return;
    sim.queueReply(0x40, ShtrihSim::Reply::of(ShtrihSim::Nak));
    server.request(shtrihCommand(sim, QStringLiteral("type='X-REPORT'")));
    sim.queueReply(0x85, ShtrihSim::Reply::of(ShtrihSim::Nak));
    sim.queueReply(0x88, ShtrihSim::Reply::of(ShtrihSim::Nak));
    server.request(shtrihCommand(sim, QStringLiteral("type='CHECK'"), Receipt));
}

void atolReceiptAndReports()
{
    const TestServer server;
    AtolSim sim;
    if (!sim.start())
        return;
    sim.setState(0x01);
    server.request(atolCommand(sim, QStringLiteral("type='CHECK'"), Receipt));
    server.request(atolCommand(sim, QStringLiteral("type='CHECK'"), ReceiptPaidTwoWays));
    server.request(atolCommand(sim, QStringLiteral("type='X-REPORT'")));
    server.request(atolCommand(sim, QStringLiteral("type='Z-REPORT'")));
}

// A code the error table lacks, a payment type the register refuses, and
// a register that keeps its mode.
void atolRefusals()
{
    const TestServer server;
    AtolSim sim;
    if (!sim.start())
        return;
    sim.setState(0x01);
    sim.setError(0x67, 0x02);
    server.request(atolCommand(sim, QStringLiteral("type='X-REPORT'")));
    sim.setError(0x67, 0);
    sim.setRefusedPaymentType(1);
    server.request(atolCommand(sim, QStringLiteral("type='CHECK'"), Receipt));
    sim.setRefusedPaymentType(0);
    sim.setStateAfterExit(0x02);
    server.request(atolCommand(sim, QStringLiteral("type='Z-REPORT'")));
}

// One command on a register whose replies to the commands with these codes
// come wrong twice, so that the driver gives up on each. The register is a
// fresh one: after such a reply it is out of step with the driver.
void atolFailedExchange(const QString &attributes, const QString &body, std::initializer_list<unsigned char> codes)
{
    const TestServer server;
    AtolSim sim;
    if (!sim.start())
        return;
    sim.setState(0x01);
    for (const unsigned char code : codes)
        sim.setFault(code, AtolSim::BadCheckTwice);
    server.request(atolCommand(sim, attributes, body));
}

// Entering a mode, a report, a printed line, a payment, and a closing with
// the cancel after it, each given up on.
void atolFailedExchanges()
{
    atolFailedExchange(QStringLiteral("type='X-REPORT'"), QString(), { 0x56 });
    atolFailedExchange(QStringLiteral("type='X-REPORT'"), QString(), { 0x67 });
    atolFailedExchange(QStringLiteral("type='CHECK'"), Receipt, { 0x4C });
    atolFailedExchange(QStringLiteral("type='CHECK'"), ReceiptPaidTwoWays, { 0x99 });
    atolFailedExchange(QStringLiteral("type='CHECK'"), Receipt, { 0x4A, 0x59 });
}

} // namespace

Q_DECLARE_METATYPE(TextSource)
Q_DECLARE_METATYPE(Commands)

class TrContextsTest : public QObject
{
    Q_OBJECT
private slots:
    void namedContext_data();
    void namedContext();
    void translatedTextsAreInTheCatalogue_data();
    void translatedTextsAreInTheCatalogue();

private:
    QSet<Message> _catalogue;
    QString _catalogueError;
};

void TrContextsTest::namedContext_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<TextSource>("source");
    QTest::addColumn<QString>("text");
    QTest::newRow("router") << QByteArray("decodeXML") << &routerText
                            << QStringLiteral("translated: не указан параметр type in <command...>");
    QTest::newRow("runner's number check")
        << QByteArray("decodeAndRunFr") << &runnerNumberText
        << QStringLiteral("translated: ERROR Summ1=12,34 не является десятичным числом (дробная часть отделяется точкой)");
    QTest::newRow("socket error") << QByteArray("SocketErrorText") << &networkErrorText
                                  << QStringLiteral("translated: The following error occurred: broken.");
    // Printing is shared by both drivers; its line is each driver's own.
    QTest::newRow("Shtrih print line") << QByteArray("Fr1") << &printLineText<Fr1>
                                       << QStringLiteral("translated:  ----------печать строки---------------");
    QTest::newRow("ATOL print line") << QByteArray("Fr2") << &printLineText<Fr2>
                                     << QStringLiteral("translated:  ----------печать строки---------------");
}

void TrContextsTest::namedContext()
{
    QFETCH(QByteArray, context);
    QFETCH(TextSource, source);
    QFETCH(QString, text);
    OneContextTranslator translator(context);
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString got = source();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(got, text);
}

void TrContextsTest::translatedTextsAreInTheCatalogue_data()
{
    QTest::addColumn<Commands>("commands");
    // A text the commands are translated with, which shows they ran the
    // way they are meant to.
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("shown");
    QTest::newRow("refused, read back and forwarded")
        << &serverCommands << QStringLiteral("remote")
        << QStringLiteral("%1 удаленный сервер не отвечает в течении %2 мс , см. параметр waitForConnected");
    QTest::newRow("Shtrih receipt and reports") << &shtrihReceiptAndReports << QStringLiteral("Fr1")
                                                << QStringLiteral(" ----------печать строки---------------");
    QTest::newRow("Shtrih refusals") << &shtrihRefusals << QStringLiteral("Fr1")
                                     << QStringLiteral(" error unknown code = %1");
    QTest::newRow("Shtrih failed exchanges") << &shtrihFailedExchanges << QStringLiteral("Fr1")
                                             << QStringLiteral(" WaitEndOfCommand !=1   76984568754675");
    QTest::newRow("ATOL receipt and reports") << &atolReceiptAndReports << QStringLiteral("Fr2")
                                              << QStringLiteral("------------------  CheckCalculation ---------------------");
    QTest::newRow("ATOL refusals") << &atolRefusals << QStringLiteral("Fr2")
                                   << QStringLiteral(" error unknown code = %1");
    QTest::newRow("ATOL failed exchanges") << &atolFailedExchanges << QStringLiteral("Fr2")
                                           << QStringLiteral("error rejectCheck");
}

// A text that is translated at run time but that lupdate does not find
// under its context reaches no translator.
void TrContextsTest::translatedTextsAreInTheCatalogue()
{
    QFETCH(Commands, commands);
    QFETCH(QString, context);
    QFETCH(QString, shown);
    if (!QFileInfo(QStringLiteral(TELLVANE_LUPDATE)).isExecutable())
        MISSING_PREREQUISITE("lupdate (qttools5-dev-tools) is not installed");
    if (_catalogue.isEmpty() && _catalogueError.isEmpty())
        _catalogue = extractCatalogue(_catalogueError);
    QVERIFY2(_catalogueError.isEmpty(), qPrintable(_catalogueError));

    RecordingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    commands();
    QCoreApplication::removeTranslator(&translator);
    const QSet<Message> translated = translator.messages();
    QVERIFY2(translated.contains(Message { context, shown, QString() }), qPrintable(shown));

    QStringList missing;
    for (const Message &message : translated) {
        if (!isQtsOwn(message.context) && !_catalogue.contains(message))
            missing << message.text();
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the catalogue:\n") + missing.join(QLatin1Char('\n'))));
}

TEST_MAIN_WITH_OWN_SETTINGS(TrContextsTest)
#include "tst_trcontexts.moc"
