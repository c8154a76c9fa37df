#include "decodexml.h"
#include "plog.h"
#include "tcpframe.h"
#include "tcppeer.h"
#include "testlog.h"

#include <QtTest>

Q_DECLARE_METATYPE(QVariant)

namespace {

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
    void forwardsToPrinter();
    void forwardsToServer();
    void unknownForwardingProtocolConnectsNowhere();
};

void DecodeXmlTest::routes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QVariant>("result");

    const QString port = QString::number(closed_port());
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
    script.greeting = make_frame("READY");
    script.answerFrame = true;
    script.reply = make_frame(QStringLiteral("код ошибки = 107  = Нет бумаги").toUtf8());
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

QTEST_GUILESS_MAIN(DecodeXmlTest)
#include "tst_decodexml.moc"
