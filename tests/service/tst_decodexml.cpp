#include "common/log/plog.h"
#include "service/core/decodexml.h"
#include "service/core/p_tcpserver.h"
#include "service/core/tcpframe.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/loopbackport.h"
#include "tests/fixtures/serving.h"
#include "tests/fixtures/tcppeer.h"
#include "tests/fixtures/testlog.h"
#include "tests/fixtures/testserver.h"

#include <QtTest>

Q_DECLARE_METATYPE(QVariant)

namespace {

const QString DoctypeRefusal = QStringLiteral("Error: команда не должна объявлять тип документа (<!DOCTYPE>)");

QVariant route(const QString &xml, PLog *log)
{
    decodeXML router(nullptr, log);
    return router.setContentAndRun(xml);
}

} // namespace

class DecodeXmlTest : public QObject
{
    Q_OBJECT
private slots:
    void routes_data();
    void routes();
    void logReadBack_data();
    void logReadBack();
    void logReadBackWithoutLog();
    void logReadBackPastTwoGiB();
    void forwardsToPrinter();
    void forwardsToServer();
    void unknownForwardingProtocolConnectsNowhere();
    void entityBombRefusedUnexpanded();
    void documentTypeRefusedWhateverTheProlog_data();
    void documentTypeRefusedWhateverTheProlog();

private:
    // Where nothing listens while the cases run.
    ClosedPort _nothingListens;
};

void DecodeXmlTest::routes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QVariant>("result");

    const QString port = QString::number(_nothingListens.port());
    QTest::newRow("empty text") << QString()
                                << QVariant(QStringLiteral("Error: Parse error at line 1 , column 1 unexpected end of file"));
    QTest::newRow("not well-formed") << QStringLiteral("<command type='X'>\n<sales>")
                                     << QVariant(QStringLiteral("Error: Parse error at line 2 , column 8 unexpected end of file"));
    QTest::newRow("root differs in case") << QStringLiteral("<Command type='CONNECT_IP'/>")
                                          << QVariant(QStringLiteral("отсутствует начальный tag <command>"));
    QTest::newRow("no type") << QStringLiteral("<command protocol='FISCALREGISTER'/>")
                             << QVariant(QStringLiteral("не указан параметр type in <command...>"));
    QTest::newRow("empty type") << QStringLiteral("<command type=''/>")
                                << QVariant(QStringLiteral("не указан параметр type in <command...>"));
    QTest::newRow("local connection test") << QStringLiteral("<command type='connect_ip'/>") << QVariant(1);
    QTest::newRow("empty ip runs here") << QStringLiteral("<command type='CONNECT_IP' ip='' protocol='TCP'/>")
                                        << QVariant(1);
    QTest::newRow("register command without protocol")
        << QStringLiteral("<command type='X-REPORT'/>")
        << QVariant(QStringLiteral("не указан параметр protocol in <command...>"));
    QTest::newRow("escpos without ip") << QStringLiteral("<command type='SENDBYTES' protocol='escpos'>1B</command>")
                                       << QVariant(QStringLiteral("unknown tag protocol in<command>  ESCPOS"));
    QTest::newRow("lower-case register protocol runs here")
        << QStringLiteral("<command type='X-REPORT' protocol='fiscalregister'/>")
        << QVariant(QStringLiteral("ERROR parameter BaudRate ? "));
    QTest::newRow("forwarded without protocol") << QStringLiteral("<command type='X-REPORT' ip='127.0.0.1'/>")
                                                << QVariant(QStringLiteral("не указан параметр protocol in <command...>"));
    QTest::newRow("forwarded to a server that is not there")
        << QStringLiteral("<command type='X-REPORT' ip='127.0.0.1' tcpPort='%1' protocol='FISCALREGISTER'/>").arg(port)
        << QVariant(QStringLiteral("fr удаленный сервер не отвечает в течении 10000 мс , см. параметр waitForConnected"));
    QTest::newRow("comment and CDATA section")
        << QStringLiteral("<!-- касса 2 --><command type='CONNECT_IP'><![CDATA[<b> &]]><!----></command>")
        << QVariant(1);
    const QVariant noDoctype(DoctypeRefusal);
    QTest::newRow("document type alone") << QStringLiteral("<?xml version='1.0'?>\n<!DOCTYPE command>\n"
                                                           "<command type='CONNECT_IP'/>")
                                         << noDoctype;
    QTest::newRow("internal entity")
        << QStringLiteral("<!DOCTYPE command [<!ENTITY a 'COM1'>]>"
                          "<command type='X-REPORT' protocol='FISCALREGISTER' Port='&a;'/>")
        << noDoctype;
    QTest::newRow("external entity") << QStringLiteral("<!DOCTYPE command [<!ENTITY e SYSTEM 'file:///etc/hostname'>]>"
                                                       "<command type='&e;'/>")
                                     << noDoctype;
    QTest::newRow("parameter entity") << QStringLiteral("<!-- x --><!DOCTYPE command [<!ENTITY % p SYSTEM "
                                                        "'file:///etc/hostname'> %p;]><command type='CONNECT_IP'/>")
                                      << noDoctype;
    QTest::newRow("forwarded connection test to a printer that is not there")
        << QStringLiteral("<command type='CONNECT_IP' ip='127.0.0.1' tcpPort='%1' protocol='escpos'/>").arg(port)
        << QVariant(QStringLiteral("esc pos удаленный сервер не отвечает в течении 10000 мс , см. параметр "
                                   "waitForConnected"));
}

void DecodeXmlTest::routes()
{
    QFETCH(QString, xml);
    QFETCH(QVariant, result);
    TestLog log;
    const QVariant got = route(xml, log.log());
    QCOMPARE(got.userType(), result.userType());
    QCOMPARE(got, result);
    QVERIFY(log.hasInOrder({ QStringLiteral("создаем decodeXML"), QStringLiteral("decodeXML::setContentAndRun"),
                             QStringLiteral("удаляем decodeXML") }));
}

void DecodeXmlTest::logReadBack_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("lower case") << QStringLiteral("<command type='logfromserver'/>");
    QTest::newRow("with ip and any protocol")
        << QStringLiteral("<command type='LOGFROMSERVER' ip='127.0.0.1' tcpPort='1' protocol='TCP'/>");
}

void DecodeXmlTest::logReadBack()
{
    QFETCH(QString, xml);
    TestLog log;
    log.log()->writeLog(QStringLiteral("до чтения"));
    const QVariant got = route(xml, log.log());
    QCOMPARE(got.userType(), int(QMetaType::QByteArray));
    const QByteArray content = got.toByteArray();
    QVERIFY(content.contains(QStringLiteral("до чтения\n").toUtf8()));
    QVERIFY(log.bytes().startsWith(content));
    QVERIFY(log.hasInOrder({ QStringLiteral("LOGFROMSERVER readContent  длина файла  %1").arg(content.size()),
                             QStringLiteral("   LOGFROMSERVER %1").arg(content.size()) }));
    QVERIFY(log.find(QStringLiteral("создаем remote")) < 0);
}

void DecodeXmlTest::logReadBackWithoutLog()
{
    const QVariant got = route(QStringLiteral("<command type='LOGFROMSERVER'/>"), nullptr);
    QCOMPARE(got.userType(), int(QMetaType::QByteArray));
    QVERIFY(got.toByteArray().isEmpty());
}

// A log that has grown past 2 GiB still answers with its newest lines, and
// reading them does not cost the whole file. The file is sparse: the hole
// takes no disk.
void DecodeXmlTest::logReadBackPastTwoGiB()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    QFile grown(log.log()->fileName());
    QVERIFY(grown.resize(qint64(3) << 30));
    log.log()->writeLog(QStringLiteral("первая строка после дыры"));
    for (int i = 0; i < 2000; ++i)
        log.log()->writeLog(QStringLiteral("строка номер %1").arg(i));
    log.log()->writeLog(QStringLiteral("последняя строка"));

    bool ok = false;
    const QByteArray reply =
        serveWhile([&] { return FramedClient::request(port, "<command type='LOGFROMSERVER'/>", &ok); }, 60000);
    QVERIFY(ok);
    QVERIFY(reply.size() <= MaxFrameBody);
    QVERIFY2(reply.size() > MaxFrameBody - 200, QByteArray::number(reply.size()));
    QVERIFY(!reply.contains('\r'));
    QVERIFY(!reply.contains('\0'));
    QVERIFY(reply.contains(QStringLiteral("]: строка номер 1999\n").toUtf8()));
    QVERIFY(reply.contains(QStringLiteral("]: последняя строка\n").toUtf8()));
    QVERIFY(reply.endsWith("]: decodeXML::setContentAndRun\n"));
    QVERIFY(grown.size() > (qint64(3) << 30));
}

void DecodeXmlTest::forwardsToPrinter()
{
    TcpPeer printer;
    TestLog log;
    const QVariant got = route(
        QStringLiteral("<command type='CONNECT_IP' ip='127.0.0.1' tcpPort='%1' protocol='ESCPOS'/>").arg(printer.port()),
        log.log());
    QCOMPARE(got.userType(), int(QMetaType::Int));
    QCOMPARE(got.toInt(), 1);
    QVERIFY(printer.waitForConnections(1, 5000));
    QVERIFY(printer.received(0).isEmpty());
    QVERIFY(log.find(QStringLiteral("--------------CONNECT_IP OK------------------")) < 0);
}

void DecodeXmlTest::forwardsToServer()
{
    TcpPeer::Script script;
    script.greeting = tcpFrame("READY");
    script.answerFrame = true;
    script.reply = tcpFrame(QStringLiteral("код ошибки = 107  = Нет бумаги").toUtf8());
    TcpPeer server(script);
    TestLog log;
    const QString xml =
        QStringLiteral("<command type='CONNECT_IP' ip='127.0.0.1' tcpPort='%1' protocol='FISCALREGISTER'/>").arg(server.port());
    const QVariant got = route(xml, log.log());
    QCOMPARE(got, QVariant(QStringLiteral("код ошибки = 107  = Нет бумаги")));
    QVERIFY(server.waitForConnections(1, 5000));
    QCOMPARE(QString::fromUtf8(server.received(0).mid(2)),
             QStringLiteral("<command type='CONNECT_IP' tcpPort='%1' protocol='FISCALREGISTER'/>").arg(server.port()));
}

void DecodeXmlTest::unknownForwardingProtocolConnectsNowhere()
{
    TestLog log;
    const QVariant got = route(QStringLiteral("<command type='CONNECT_IP' ip='127.0.0.1' tcpPort='1' protocol='tcp'/>"),
                               log.log());
    QCOMPARE(got, QVariant(QStringLiteral("не допустимое значение протокола TCP")));
    QVERIFY(log.hasInOrder({ QStringLiteral("создаем remote"), QStringLiteral("удаляем remote") }));
    QVERIFY(log.find(QStringLiteral("connectToHost")) < 0);
}

// One large entity used many times: a frame of some 34 KB would become a
// port name of 30 MB, logged and opened. It is refused before anything is
// expanded, and the log keeps only the command as it came.
void DecodeXmlTest::entityBombRefusedUnexpanded()
{
    TestLog log;
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), log.log());
    const quint16 port = server.serverPort();
    QByteArray command = "<!DOCTYPE command [<!ENTITY a \"" + QByteArray(30000, 'A') + "\">]>"
                         "<command type='CONNECTFR' protocol='FISCALREGISTER' BaudRate='9600' DRV='1' Port=\"";
    for (int i = 0; i < 1000; ++i)
        command += "&a;";
    command += "\"/>";
    QVERIFY(command.size() <= MaxFrameBody);
    const qint64 logBefore = log.bytes().size();

    bool ok = false;
    const QByteArray reply = serveWhile([&] { return FramedClient::request(port, command, &ok); }, 60000);
    QVERIFY(ok);
    QCOMPARE(QString::fromUtf8(reply), DoctypeRefusal);
    const QByteArray logged = log.bytes();
    QVERIFY2(logged.size() - logBefore < 2 * command.size(), QByteArray::number(logged.size() - logBefore));
    QVERIFY(logged.contains(command));
    QVERIFY(!logged.contains(QByteArray(30001, 'A')));
    QVERIFY(log.find(QStringLiteral("создаем decodeAndRunFr")) < 0);
}

// Prologs that a strict XML reader gives up on while the document parser
// reads them and expands the entities, and others it does not read at all.
// Each holds a small bomb: an entity of 1000 letters used 1000 times as the
// protocol, whose refusal would repeat the megabyte it grows into.
void DecodeXmlTest::documentTypeRefusedWhateverTheProlog_data()
{
    QTest::addColumn<QString>("xml");
    const QString entity = QStringLiteral("<!ENTITY a '%1'>").arg(QString(1000, QLatin1Char('a')));
    QString element = QStringLiteral("<command type='X-REPORT' protocol='");
    for (int i = 0; i < 1000; ++i)
        element += QStringLiteral("&a;");
    element += QStringLiteral("'/>");
    // %1 stands for the entity's declaration, %2 for the command element.
    const auto row = [&](const char *name, const char *text) {
        QTest::newRow(name) << QString::fromUtf8(text).arg(entity, element);
    };
    row("xml version 1.1", "<?xml version='1.1'?><!DOCTYPE command [%1]>%2");
    row("empty xml version", "<?xml version=''?><!DOCTYPE command [%1]>%2");
    row("empty encoding name", "<?xml version='1.0' encoding=''?><!DOCTYPE command [%1]>%2");
    row("unknown encoding name", "<?xml version=\"1.0\" encoding=\"koi9\"?><!DOCTYPE command [%1]>%2");
    row("undeclared parameter entity", "<!DOCTYPE command [%undeclared;%1]>%2");
    row("element declaration", "<!DOCTYPE command [<!ELEMENT command (a|b,c)>%1]>%2");
    row("undeclared entity in an attribute default",
        "<!DOCTYPE command [<!ATTLIST command x CDATA '&undeclared;'>%1]>%2");
    row("public identifier with braces", "<!DOCTYPE command PUBLIC '{}' 'x' [%1]>%2");
    row("entity name with a colon", "<!DOCTYPE command [<!ENTITY x:y 'z'>%1]>%2");
    row("blanks and line ends before", "\r\n \t\n<!DOCTYPE command [%undeclared;%1]>%2");
    row("comment before", "<!-- касса --><!DOCTYPE command [%undeclared;%1]>%2");
    row("processing instruction before", "<?tellvane x?><!DOCTYPE command [%undeclared;%1]>%2");
    row("byte order mark", "\xEF\xBB\xBF<?xml version='1.1'?><!DOCTYPE command [%1]>%2");
    row("lower-case doctype", "<!doctype command [%1]>%2");
    row("declaration after the element", "%2<!DOCTYPE command [%1]>");
    // Inside a comment or a CDATA section the markup is text to the document
    // parser; it refuses the command all the same.
    const auto inside = [&](const char *name, const char *text) {
        QTest::newRow(name) << QString::fromUtf8(text).arg(entity);
    };
    inside("declaration inside a comment", "<!-- <!DOCTYPE command [%1]> --><command type='CONNECT_IP'/>");
    inside("entity inside a comment", "<command type='CONNECT_IP'><!-- %1 --></command>");
    inside("declaration inside a CDATA section",
           "<command type='CONNECT_IP'><![CDATA[<!DOCTYPE command [%1]>]]></command>");
}

void DecodeXmlTest::documentTypeRefusedWhateverTheProlog()
{
    QFETCH(QString, xml);
    QVERIFY(xml.toUtf8().size() <= MaxFrameBody);
    const TestServer server;
    const int before = server.log().bytes().size();
    QCOMPARE(server.request(xml), DoctypeRefusal);
    const int refused = server.log().bytes().size();
    QCOMPARE(server.request(QStringLiteral("<command type='CONNECT_IP'/>")), QStringLiteral("OK"));
    // The refused command may add itself and its refusal (the router's line
    // and the reply's) to the server's own lines, which a whole small
    // request shows, and a few lines more when its frame came in pieces.
    const int served = server.log().bytes().size() - refused;
    const int pieces = 512;
    const int allowed = xml.toUtf8().size() + 2 * DoctypeRefusal.toUtf8().size() + served + pieces;
    QVERIFY2(refused - before <= allowed, qPrintable(QStringLiteral("%1 > %2").arg(refused - before).arg(allowed)));
}

QTEST_GUILESS_MAIN(DecodeXmlTest)
#include "tst_decodexml.moc"
