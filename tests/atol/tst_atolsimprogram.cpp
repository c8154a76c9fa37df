// The simulated register as a program of its own, the way the service is
// tried by hand: it names its port (here a link to it) and answers Fr2
// there through identification and a report.

#include "atolrig.h"
#include "simprogram.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

class TestAtolSimProgram : public QObject
{
    Q_OBJECT
private slots:
    void reportOnTheStandaloneRegister();
};

void TestAtolSimProgram::reportOnTheStandaloneRegister()
{
    QTemporaryDir folder;
    const QString link = folder.path() + QStringLiteral("/atol");
    QProcess program;
    startSimProgram(program, QStringLiteral("atol-sim"), link);
    if (QTest::currentTestFailed())
        return;

    Fr2Probe fr(nullptr, nullptr);
    COMPARE_RESULT(fr.openComPort(link, QStringLiteral("115200")), 1);
    COMPARE_RESULT(fr.connectFR(), 1);
    QCOMPARE(fr.modelCode(), 30);
    COMPARE_RESULT(fr.Z_Report(), 1);
    fr.closePort();

    stopSimProgram(program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!QFileInfo::exists(link));
}

TEST_MAIN_WITH_OWN_SETTINGS(TestAtolSimProgram)
#include "tst_atolsimprogram.moc"
