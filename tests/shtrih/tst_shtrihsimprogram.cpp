// The simulated register as a program of its own: started on a
// pseudo-terminal, driven by Fr1 through a receipt and a report.

#include "shtrihrig.h"

#include <QProcess>
#include <QTemporaryDir>

class TestShtrihSimProgram : public QObject
{
    Q_OBJECT
private slots:
    void receiptOnTheStandaloneRegister();
};

void TestShtrihSimProgram::receiptOnTheStandaloneRegister()
{
    const QString program = qEnvironmentVariable("TELLVANE_BUILD_DIR") + QStringLiteral("/tests/fixtures/shtrih-sim");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QTemporaryDir folder;
    const QString link = folder.path() + QStringLiteral("/ttyShtrih");

    QProcess sim;
    sim.start(program, { link });
    QVERIFY(sim.waitForStarted());
    QVERIFY(sim.waitForReadyRead(5000));
    QCOMPARE(QString::fromLocal8Bit(sim.readLine()).trimmed(), link);

    PLog log(QStringLiteral("shtrih.txt"), nullptr, folder.path() + QLatin1Char('/'));
    {
        Fr1 fr(nullptr, &log);
        QCOMPARE(fr.openComPort(link, QStringLiteral("9600")), QVariant(1));
        QCOMPARE(fr.connectFR(), QVariant(1));
        QCOMPARE(fr.startCheck(), QVariant(1));
        QCOMPARE(fr.printString(QString::fromUtf8("Спасибо за покупку!")), QVariant(1));
        QCOMPARE(fr.sale(QVariantMap({ { "kol", 1 }, { "pr", 99.9 }, { "sect", 1 } })), QVariant(1));
        QCOMPARE(fr.finishCheck(QVariantMap({ { "sum1", 100.0 } })), QVariant(1));
        QCOMPARE(fr.X_Report(), QVariant(1));
        fr.closePort();
    }

    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    const QStringList journal = QString::fromLocal8Bit(sim.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(journal, QStringList({ QString::fromUtf8("print  |Спасибо за покупку!|"),
                                    QStringLiteral("sale   1.000 x 99.90, section 1"),
                                    QStringLiteral("close  total 99.90, paid 100.00, change 0.10"),
                                    QStringLiteral("X report") }));
    QVERIFY(!QFile::exists(link));
}

SHTRIH_TEST_MAIN(TestShtrihSimProgram)
#include "tst_shtrihsimprogram.moc"
