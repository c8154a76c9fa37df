#include <QtTest>

#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>

#include <pwd.h>
#include <unistd.h>

#include "panel/server.h"
#include "platform/servicemanager/servicecontrolmanager.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicepaths.h"
#include "tests/fixtures/accountprogram.h"
#include "tests/fixtures/messageboxcatcher.h"
#include "tests/fixtures/paneltestenvironment.h"
#include "tests/fixtures/prerequisite.h"

namespace {

// Moves the manager's folders for one case; the test's own come back after.
struct ServiceRootFor
{
    explicit ServiceRootFor(const QByteArray &path) { qputenv("TELLVANE_SERVICE_ROOT", path); }
    ~ServiceRootFor()
    {
        qputenv("TELLVANE_SERVICE_ROOT", QFile::encodeName(panelTestEnvironment().serviceRoot()));
    }
};

} // namespace

// The panel of an operator without the rights it needs: no access to the
// manager, or to the running service's own folder. Root passes every
// permission check, so as root each case runs again in this program (or
// its copy) under the account "nobody".
class TestPanelAccess : public QObject
{
    Q_OBJECT
private slots:
    void noServiceManager();
    void statusQueryFails();

private:
    bool ranAsNobody();
    void verifyBare(Server *window) const;
};

bool TestPanelAccess::ranAsNobody()
{
    if (::geteuid() != 0)
        return false;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        missingPrerequisite("setpriv is not installed", __FILE__, __LINE__);
        return true;
    }
    const struct passwd *nobody = accountNobody();
    if (!nobody)
        return true;
    // A folder the account can reach, for a copy of this program when the
    // build lies where the account cannot pass.
    QTemporaryDir copyDir(QStringLiteral("/tmp/tellvane-panel-access-XXXXXX"));
    const QString program =
        QFile::setPermissions(copyDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther)
            ? programForAccount(QCoreApplication::applicationFilePath(), nobody, copyDir.path())
            : QString();
    if (program.isEmpty()) {
        QTest::qFail("the account can run this program neither in the build tree nor copied", __FILE__,
                     __LINE__);
        return true;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                          QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                          QStringLiteral("--clear-groups"), program,
                          QString::fromLatin1(QTest::currentTestFunction())});
    const bool finished = child.waitForFinished(60000);
    if (!finished)
        child.kill();
    const QByteArray output = child.readAll();
    const QByteArray passed = QByteArray("PASS   : TestPanelAccess::") + QTest::currentTestFunction() + "()";
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || !output.contains(passed))
        QTest::qFail(output.constData(), __FILE__, __LINE__);
    return true;
}

void TestPanelAccess::verifyBare(Server *window) const
{
    QCOMPARE(window->findChild<QComboBox *>("cmb_comPort")->count(), 0);
    QCOMPARE(window->findChild<QComboBox *>("cmb_BaudRate")->count(), 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Tellvane"));
    QVERIFY(!window->findChild<QSystemTrayIcon *>());
    for (QWidget *w : window->findChildren<QWidget *>())
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
}

// The manager's records cannot be written: the manager cannot be opened
// with full access.
void TestPanelAccess::noServiceManager()
{
    if (ranAsNobody())
        return;
    const ServiceRootFor unwritable("/nonexistent-tellvane/services");
    QVERIFY(!ServiceManager::canWriteRecords());

    MessageBoxCatcher catcher;
    Server window;
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error",
                    "Не удалось получить доступ к менеджеру служб. Возможно недостаточно прав.", nullptr);
    verifyBare(&window);

    catcher.clear();
    QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStart"), Qt::LeftButton);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error",
                    QStringLiteral("QueryServiceStatusEx failed=%1").arg(ERROR_INVALID_HANDLE), &window);
}

// The service's folder, where the manager keeps its state, cannot be read
// (here it is closed to everyone): the first status query fails, both
// handles are closed and the window closes.
void TestPanelAccess::statusQueryFails()
{
    if (ranAsNobody())
        return;
    QVERIFY(ServiceManager::canWriteRecords());
    QCOMPARE(panelTestEnvironment().installService(), quint32(ERROR_SUCCESS));

    const QString serviceFolder = ServicePaths::serviceFolder(QStringLiteral("Tellvane"));
    QVERIFY(QDir().mkpath(serviceFolder));
    QVERIFY(QFile::setPermissions(serviceFolder, QFileDevice::Permissions()));

    MessageBoxCatcher catcher;
    Server window;
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error", "QueryServiceStatusEx", &window);
    verifyBare(&window);

    // The handles are gone: the next query fails on the handle itself, not
    // on the socket.
    catcher.clear();
    QTest::mouseClick(window.findChild<QPushButton *>("btnServiceStart"), Qt::LeftButton);
    VERIFY_ONLY_BOX(catcher, QMessageBox::Warning, "error",
                    QStringLiteral("QueryServiceStatusEx failed=%1").arg(ERROR_INVALID_HANDLE), &window);
    ServiceManager::deleteService(QStringLiteral("Tellvane"));
    QFile::setPermissions(serviceFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TELLVANE_PANEL_TEST_MAIN(TestPanelAccess)
#include "tst_panelaccess.moc"
