// The simulated register as a program of its own: started on a
// pseudo-terminal, driven by Fr1 through a receipt and a report.

#include "tests/fixtures/simprogram.h"
#include "tests/shtrih/shtrihrig.h"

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
    // The temporary folder holds both the pseudo-terminal link and the log file, and it is removed
    // with its contents when the test returns.
    QTemporaryDir folder;
    const QString link = folder.path() + QStringLiteral("/ttyShtrih");
    QProcess program;
    startSimProgram(program, QStringLiteral("shtrih-sim"), link);
    // startSimProgram reports its own failures through QTest, so the test stops here instead of
    // driving a program that never started.
    if (QTest::currentTestFailed())
        return;

    PLog log(QStringLiteral("shtrih.txt"), nullptr, folder.path() + QLatin1Char('/'));
    {
        // Fr1 lives in its own block so that it is destroyed, after closePort, before the
        // simulated program is stopped.
        Fr1 fr(nullptr, &log);
        COMPARE_RESULT(fr.openComPort(link, QStringLiteral("9600")), 1);
        COMPARE_RESULT(fr.connectFR(), 1);
        COMPARE_RESULT(fr.startCheck(), 1);
        COMPARE_RESULT(fr.printString(QString::fromUtf8("Спасибо за покупку!")), 1);
        COMPARE_RESULT(fr.sale(QVariantMap({ { "kol", 1 }, { "pr", 99.9 }, { "sect", 1 } })), 1);
        // Paying 100.00 against the 99.90 sale is what gives the change of 0.10 expected in the
        // journal.
        COMPARE_RESULT(fr.finishCheck(QVariantMap({ { "sum1", 100.0 } })), 1);
        COMPARE_RESULT(fr.X_Report(), 1);
        fr.closePort();
    }

    stopSimProgram(program);
    if (QTest::currentTestFailed())
        return;
    // The journal is what the program printed on standard output, one line per operation, with
    // blank lines dropped.
    const QStringList journal = QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(journal, QStringList({ QString::fromUtf8("print  |Спасибо за покупку!|"),
                                    QStringLiteral("sale   1.000 x 99.90, section 1"),
                                    QStringLiteral("close  total 99.90, paid 100.00, change 0.10"),
                                    QStringLiteral("X report") }));
    // Once stopped, the program is expected to have removed its pseudo-terminal link.
    QVERIFY(!QFile::exists(link));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestShtrihSimProgram)
#include "tst_shtrihsimprogram.moc"
