/*
 * Runs the built panel program with TMPDIR in a fresh temporary folder and on the offscreen
 * platform. It waits until exactly one log file holds the dotted line, then kills the program.
 * Last it checks that the file name carries the start time, formatted yyyy-MM-dd_(hh-mm-ss), and
 * that the dotted line stands alone after the environment header.
 */
#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "tests/fixtures/paneltestenvironment.h"
#include "tests/fixtures/testlog.h"

// The real program: its log file in the temporary folder, named after the
// time it started, and the first line after the header.
class TestPanelMain : public QObject
{
    Q_OBJECT
private slots:
    void logFileOfARun();
};

void TestPanelMain::logFileOfARun()
{
    // TELLVANE_BUILD_DIR must name the build folder, or the existence check below fails and prints
    // the path it tried.
    const QString program = qEnvironmentVariable("TELLVANE_BUILD_DIR") + QStringLiteral("/panel/tellvane-panel");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess panel;
    panel.setProcessEnvironment(env);
    // The name has only whole seconds, so the lower bound goes back one second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    panel.start(program, QStringList());
    QVERIFY(panel.waitForStarted());

    const QRegularExpression name(QStringLiteral(
        "^tellvane__panel_(\\d{4}-\\d\\d-\\d\\d_\\(\\d\\d-\\d\\d-\\d\\d\\))\\.txt$"));
    QString logPath;
    QByteArray content;
    // The lambda runs again on each retry for up to 10 s. It succeeds only when the folder holds
    // one file and that file already holds the 22 dots.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList files = QDir(tmp.path()).entryList(QDir::Files);
            if (files.size() != 1)
                return false;
            logPath = tmp.path() + QLatin1Char('/') + files.first();
            content = rawLogFile(logPath);
            return content.contains("......................");
        }(),
        10000);
    // The program is killed once its first line is seen, and waitForFinished() reaps it.
    panel.kill();
    panel.waitForFinished();

    const QRegularExpressionMatch m = name.match(QFileInfo(logPath).fileName());
    QVERIFY2(m.hasMatch(), qPrintable(logPath));
    const QDateTime started = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd_(hh-mm-ss)"));
    QVERIFY(started.isValid());
    // Together with the earlier second, this gives two seconds of slack below the start time and
    // none after the check.
    QVERIFY(started >= before.addSecs(-1) && started <= QDateTime::currentDateTime());

    QVERIFY(content.contains("**************** PLog QCoreApplication ***********************\r\n"));
    const QByteArray afterHeader = content.mid(content.indexOf("**************  / ENVIROMENT ***************\r\n"));
    // The dots must fill a whole line of their own, CRLF before and after, behind a bracketed time
    // stamp in underscore form.
    const QRegularExpression dots(QStringLiteral("\r\n\\[ \\d{4}_\\d\\d_\\d\\d \\d\\d_\\d\\d_\\d\\d \\]: \\.{22}\r\n"));
    QVERIFY2(dots.match(QString::fromUtf8(afterHeader)).hasMatch(), afterHeader.constData());
}

TELLVANE_PANEL_TEST_MAIN(TestPanelMain)
#include "tst_panelmain.moc"
