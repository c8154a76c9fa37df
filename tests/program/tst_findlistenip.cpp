// The address the debug modes listen on, chosen from address lists.
#include "common/log/plog.h"
#include "service/findlistenip.h"
#include "tests/fixtures/testlog.h"

#include <QTemporaryDir>
#include <QtTest>

class TestFindListenIp : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
};

void TestFindListenIp::choice_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("ip");

    QTest::newRow("only 127.0.0.1") << QStringList { "127.0.0.1" } << "?????";
    QTest::newRow("no address") << QStringList() << "?????";
    QTest::newRow("loopback and IPv6 only") << QStringList { "::1", "127.0.0.1", "fe80::1" } << "?????";
    QTest::newRow("first IPv4 after loopback") << QStringList { "127.0.0.1", "::1", "192.0.2.7", "198.51.100.3" }
                                               << "192.0.2.7";
    // Any IPv6 address is passed over, not only loopback, so a later IPv4 address still wins.
    QTest::newRow("IPv6 first") << QStringList { "2001:db8::5", "198.51.100.3" } << "198.51.100.3";
    QTest::newRow("mapped IPv4 is IPv6") << QStringList { "::ffff:192.0.2.9", "198.51.100.3" } << "198.51.100.3";
    // Only 127.0.0.1 itself is passed over.
    QTest::newRow("other loopback address") << QStringList { "127.0.0.1", "127.0.1.1" } << "127.0.1.1";
}

void TestFindListenIp::choice()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, ip);

    QList<QHostAddress> list;
    for (const QString &text : addresses)
        list << QHostAddress(text);
    QTemporaryDir dir;
    // The folder path needs its trailing slash because PLog is given it as a prefix.
    PLog log(QStringLiteral("log.txt"), nullptr, dir.path() + QLatin1Char('/'));
    QCOMPARE(findListenIp(list, &log), ip);
    // Without a log the choice is the same, so logging never decides it; this call writes nothing.
    QCOMPARE(findListenIp(list, nullptr), ip);

    const QString text = QString::fromUtf8(rawLogFile(log.fileName()));
    QVERIFY(text.contains(QStringLiteral("PLog QCoreApplication")));
    const QString line = QStringLiteral("]: определили прослушиваемый IP (ip4 не localhost) автоматически = ");
    // The line is logged only when an address is chosen, with the CRLF ending the raw file keeps.
    QCOMPARE(text.contains(line + ip + QStringLiteral("\r\n")), ip != QLatin1String("?????"));
    // Exactly one such line, from the first call only, because the second call passed no log.
    QCOMPARE(text.count(line), ip != QLatin1String("?????") ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestFindListenIp)
#include "tst_findlistenip.moc"
