// The simulated register as a program of its own, the way the service is
// tried by hand: it names its port (here a link to it), answers Fr2 there
// through identification, receipts and a report, and shows what it prints
// and does, refusing a receipt paid below its total as a register does.

#include "tests/atol/atolrig.h"
#include "tests/fixtures/simprogram.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

class TestAtolSimProgram : public QObject
{
    Q_OBJECT
private slots:
    void receiptOnTheStandaloneRegister();
};

void TestAtolSimProgram::receiptOnTheStandaloneRegister()
{
    QTemporaryDir folder;
    const QString link = folder.path() + QStringLiteral("/atol");
    QProcess program;
    startSimProgram(program, QStringLiteral("atol-sim"), link);
    if (QTest::currentTestFailed())
        return;

    {
        Fr2Probe fr(nullptr, nullptr);
        COMPARE_RESULT(fr.openComPort(link, QStringLiteral("115200")), 1);
        COMPARE_RESULT(fr.connectFR(), 1);
        QCOMPARE(fr.modelCode(), 30);
        COMPARE_RESULT(fr.startCheck(), 1);
        COMPARE_RESULT(fr.printString(QString::fromUtf8("Спасибо за покупку!")), 1);
        COMPARE_RESULT(fr.sale(QVariantMap({ { "kol", 1 }, { "pr", 99.9 }, { "sect", 1 } })), 1);
        COMPARE_RESULT(fr.finishCheck(QVariantMap({ { "sum1", 100.0 } })), 1);

        // 25.00 paid with 10.00 in cash, then with 10.00 in two ways.
        COMPARE_RESULT(fr.startCheck(), 1);
        COMPARE_RESULT(fr.sale(QVariantMap({ { "kol", 2.0 }, { "pr", 12.5 } })), 1);
        const QVariant belowTotal = deviceError(114, QString::fromUtf8("Сумма платежей меньше суммы чека"));
        COMPARE_RESULT(fr.finishCheck(QVariantMap({ { "sum1", 10.0 } })), belowTotal);
        COMPARE_RESULT(fr.finishCheck(QVariantMap({ { "sum1", 5.0 }, { "sum2", 5.0 } })), belowTotal);
        COMPARE_RESULT(fr.rejectCheck(), 1);

        COMPARE_RESULT(fr.Z_Report(), 1);
        fr.closePort();
    }

    stopSimProgram(program);
    if (QTest::currentTestFailed())
        return;
    const QStringList journal = QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(journal, QStringList({ QString::fromUtf8("print  |Спасибо за покупку!|"),
                                    QStringLiteral("sale   1.000 x 99.90, section 1"),
                                    QStringLiteral("close  total 99.90, paid 100.00, change 0.10"),
                                    QStringLiteral("sale   2.000 x 12.50, section 1"),
                                    QStringLiteral("cancel receipt"),
                                    QStringLiteral("Z report, shift closed") }));
    QVERIFY(!QFileInfo::exists(link));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestAtolSimProgram)
#include "tst_atolsimprogram.moc"
