// A tiny service on the kit for the manager's tests. It notes every call the
// kit makes into the file named by TESTSERVICE_EVENTS, one line each.
//   TESTSERVICE_SUSPENDABLE=0  the service cannot be paused
//   TESTSERVICE_BUSY_MS        how long code 200 keeps the main thread busy
//   TESTSERVICE_END_IN_START   the process ends inside start()
#include "qtservice.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace {

void note(const QString &line)
{
    QFile file(QString::fromLocal8Bit(qgetenv("TESTSERVICE_EVENTS")));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

} // namespace

class TestService : public QtService<QCoreApplication>
{
public:
    TestService(int argc, char **argv)
        : QtService<QCoreApplication>(argc, argv, QStringLiteral("TestService"))
    {
        setServiceDescription(QStringLiteral("A service for tests"));
        if (qgetenv("TESTSERVICE_SUSPENDABLE") != "0")
            setServiceFlags(CanBeSuspended);
    }
    // Only the process that ran the service notes its end.
    ~TestService() override
    {
        if (_started)
            note(QStringLiteral("destroyed"));
    }

protected:
    void start() override
    {
        _started = true;
        note(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        note(QStringLiteral("start uid=%1 args=%2").arg(::getuid()).arg(arguments.join(QLatin1Char(' '))));
        if (qEnvironmentVariableIsSet("TESTSERVICE_END_IN_START"))
            std::_Exit(3);
    }
    void stop() override { note(QStringLiteral("stop")); }
    void pause() override { note(QStringLiteral("pause")); }
    void resume() override { note(QStringLiteral("resume")); }
    void processCommand(int code) override
    {
        note(QStringLiteral("command %1").arg(code));
        // 200: keep the main thread busy for a while, as a long request does.
        if (code != 200)
            return;
        QTimer::singleShot(0, [] {
            note(QStringLiteral("busy"));
            const int ms = qEnvironmentVariableIntValue("TESTSERVICE_BUSY_MS");
            QThread::msleep(ms > 0 ? ms : 1500);
            note(QStringLiteral("busy done"));
        });
    }

private:
    bool _started = false;
};

int main(int argc, char **argv)
{
    TestService service(argc, argv);
    return service.exec();
}
