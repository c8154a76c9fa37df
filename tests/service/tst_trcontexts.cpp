// Texts of the command service that no Q_OBJECT class of their own writes
// reach a translator under a context named for them, not under "QObject",
// which every text without a context of its own would share; and a text
// that the drivers' shared code writes reaches it under the driver's class,
// with the driver's other texts.
#include "recordingdriver.h"
#include "atol/fr2.h"
#include "common/plog.h"
#include "service/decodeandrunfr.h"
#include "service/decodexml.h"
#include "service/socketerrortext.h"
#include "shtrih/fr1.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QTranslator>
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

} // namespace

Q_DECLARE_METATYPE(TextSource)

class TrContextsTest : public QObject
{
    Q_OBJECT
private slots:
    void namedContext_data();
    void namedContext();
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

QTEST_GUILESS_MAIN(TrContextsTest)
#include "tst_trcontexts.moc"
