// tellvane-servicemanager: the manager's boot entry. The systemd unit
// tellvane-servicemanager.service runs "boot" once the network is up and
// "shutdown" when the host stops; any other init can run the same commands.
#include "platform/servicekit/printline.h"
#include "platform/servicekit/qtservicecontroller.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"
#include "platform/servicemanager/servicerecord.h"

#include <QCoreApplication>

namespace {

// Every installed service whose start type is automatic; one that runs
// already is left as it is. 1 when any of them could not be started.
int startAutomatic()
{
    int code = 0;
    for (const QString &name : ServiceManager::serviceNames()) {
        ServiceRecord record;
        if (ServiceManager::findService(name, &record) != ERROR_SUCCESS
            || record.startType != SERVICE_AUTO_START)
            continue;
        QtServiceController controller(name);
        if (controller.start(QStringList())) {
            printLine(stdout, QStringLiteral("The service %1 has been started.").arg(name));
        } else if (controller.lastError() == ERROR_SERVICE_ALREADY_RUNNING) {
            printLine(stdout, QStringLiteral("The service %1 is running already.").arg(name));
        } else {
            printFailure(QStringLiteral("The service %1 could not be started").arg(name), controller.lastFailure());
            code = 1;
        }
    }
    return code;
}

// Every installed service that runs, whatever its start type: the host is
// going down. 1 when any of them could not be stopped; one that is still
// busy with the work in hand when the wait is over has taken the stop.
int stopRunning()
{
    int code = 0;
    for (const QString &name : ServiceManager::serviceNames()) {
        QtServiceController controller(name);
        if (!controller.isRunning())
            continue;
        if (controller.stop()) {
            printLine(stdout, controller.isRunning() ? controller.stoppingMessage()
                                                     : QStringLiteral("The service %1 has been stopped.").arg(name));
        } else {
            printFailure(QStringLiteral("The service %1 could not be stopped").arg(name), controller.lastFailure());
            code = 1;
        }
    }
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("boot"))
        return startAutomatic();
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("shutdown"))
        return stopRunning();
    const QString usage = QStringLiteral(
        "%1 boot|shutdown|-h\n"
        "\tboot\t\t: Start every installed service whose start type is automatic\n"
        "\tshutdown\t: Stop every running service\n"
        "\t-h, --help\t: Print this help\n"
        "Run it as root: it starts and stops the system's services, each as the account it is installed under.\n"
        "Records: /etc/xdg/tellvane-servicemanager/services.conf; with TELLVANE_SERVICE_ROOT=folder, "
        "folder/services.conf, and the services' run and temporary folders in folder")
        .arg(QCoreApplication::applicationFilePath());
    const bool help = arguments.size() == 2
        && (arguments.at(1) == QLatin1String("-h") || arguments.at(1) == QLatin1String("--help"));
    printLine(help ? stdout : stderr, usage);
    return help ? 0 : 1;
}
