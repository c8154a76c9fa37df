// A tiny service on the kit for the manager's tests. It notes every call the
// kit makes into the file named by TESTSERVICE_EVENTS, one line each.
#include "qtservice.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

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
    }
    void stop() override { note(QStringLiteral("stop")); }
    void pause() override { note(QStringLiteral("pause")); }
    void resume() override { note(QStringLiteral("resume")); }
    void processCommand(int code) override
    {
        note(QStringLiteral("command %1").arg(code));
        // 200: keep the main thread busy for a while, as a long request does.
        if (code == 200)
            QTimer::singleShot(0, [] { QThread::msleep(1500); });
    }

private:
    bool _started = false;
};

int main(int argc, char **argv)
{
    TestService service(argc, argv);
    return service.exec();
}
