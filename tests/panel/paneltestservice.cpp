// A stand-in for tellvane-service, installed under the same name, for the
// panel's tests. It notes each start and stop in the file named by
// PANELTEST_EVENTS, and can take its time:
//   PANELTEST_START_MS  start() keeps serving controls this long (start pending)
//   PANELTEST_STOP_MS   stop() keeps serving controls this long (stop pending)
#include "qtservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

void note(const QString &line)
{
    QFile file(QString::fromLocal8Bit(qgetenv("PANELTEST_EVENTS")));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// Waits with the event loop running, so that the manager's status
// requests are answered meanwhile.
void linger(const char *variable)
{
    const int ms = qEnvironmentVariableIntValue(variable);
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class PanelTestService : public QtService<QCoreApplication>
{
public:
    PanelTestService(int argc, char **argv)
        : QtService<QCoreApplication>(argc, argv, QStringLiteral("Tellvane"))
    {
        setServiceDescription(QStringLiteral("Tellvane service implemented with Qt"));
        setServiceFlags(CanBeSuspended);
    }

protected:
    void start() override
    {
        note(QStringLiteral("start %1").arg(QCoreApplication::applicationPid()));
        linger("PANELTEST_START_MS");
    }
    void stop() override
    {
        note(QStringLiteral("stop"));
        linger("PANELTEST_STOP_MS");
    }
};

int main(int argc, char **argv)
{
    PanelTestService service(argc, argv);
    return service.exec();
}
