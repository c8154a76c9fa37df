/*
 * Drives a service program from its command line. exec() builds the application first, then either
 * hands the process to ServiceProcess when the manager started it as this service, or matches the
 * first argument against a table of kit options, falling back to asking the manager to start the
 * service. Each run method works through a fresh QtServiceController named after the service and
 * turns the outcome into lines for the user and the kit's exit code, 0 or 1. Install and uninstall
 * also set up or take down the boot entry through BootUnit.
 */
#include "platform/servicekit/qtservice.h"

#include "platform/servicekit/bootunit.h"
#include "platform/servicekit/printline.h"
#include "platform/servicekit/serviceprocess.h"
#include "platform/servicemanager/servicecodes.h"
#include "platform/servicemanager/servicemanager.h"

#include <QCoreApplication>

namespace {

// One kit option: both spellings the first argument may take, and the member that handles it and
// returns the exit code.
struct KitOption {
    const char *shortName;
    const char *longName;
    int (QtServiceBase::*run)();
};

} // namespace

QtServiceBase::QtServiceBase(int argc, char **argv, const QString &name)
    : _argc(argc)
    , _argv(argv)
    , _name(name)
{
}

QtServiceBase::~QtServiceBase() = default;

// The default stop, pause, resume and command handlers do nothing; a service overrides those it
// supports.
void QtServiceBase::stop()
{
}

void QtServiceBase::pause()
{
}

void QtServiceBase::resume()
{
}

void QtServiceBase::processCommand(int)
{
}

// An index out of range, such as a missing optional argument, gives an empty string: an absent
// account for -i becomes an empty one, and a missing number for -c fails toInt.
QString QtServiceBase::argument(int index) const
{
    if (index < 0 || index >= _argc)
        return QString();
    return QString::fromLocal8Bit(_argv[index]);
}

// The first argument is included: runStart calls this only when that argument is no kit option, so
// it goes to the service too.
QStringList QtServiceBase::argumentsAfterProgram() const
{
    QStringList arguments;
    for (int i = 1; i < _argc; ++i)
        arguments << argument(i);
    return arguments;
}

int QtServiceBase::exec()
{
    // _argc goes by reference, so whatever count the application leaves there is the one
    // argument() uses afterwards.
    createApplication(_argc, _argv);
    // A process the manager started as this service runs it under ServiceProcess and never looks
    // at the kit's options.
    if (ServiceManager::takeStartedAs() == _name) {
        ServiceProcess process(this);
        return process.runManaged();
    }

    static const KitOption options[] = {
        { "-i", "-install", &QtServiceBase::runInstall },
        { "-u", "-uninstall", &QtServiceBase::runUninstall },
        { "-v", "-version", &QtServiceBase::runVersion },
        { "-e", "-exec", &QtServiceBase::runExec },
        { "-t", "-terminate", &QtServiceBase::runTerminate },
        { "-p", "-pause", &QtServiceBase::runPause },
        { "-r", "-resume", &QtServiceBase::runResume },
        { "-c", "-command", &QtServiceBase::runCommand },
        { "-h", "-help", &QtServiceBase::runHelp },
    };
    // With no arguments this is empty and matches no option; an unknown first argument also falls
    // through to runStart.
    const QString first = argument(1);
    for (const KitOption &option : options) {
        if (first == QLatin1String(option.shortName) || first == QLatin1String(option.longName))
            return (this->*option.run)();
    }
    return runStart();
}

// One line for the user; 0 on success, 1 on failure (the kit's exit codes).
int QtServiceBase::report(bool ok, const QString &done, const QString &failed, const ServiceError &error) const
{
    if (ok) {
        printLine(stdout, done);
        return 0;
    }
    printFailure(failed, error);
    return 1;
}

// "-i [account] [password]". The password is not kept anywhere: the
// manager runs a program as an account without one. The service is
// installed whole, its record with the boot entry that starts it, or not
// at all: a record whose boot entry fails is removed again, and only the
// failure is told.
int QtServiceBase::runInstall()
{
    const QString failed = QStringLiteral("The service %1 could not be installed").arg(_name);
    QString reason;
    // Asked before anything is written, so a missing manager program fails the install with no
    // record to take back.
    if (!BootUnit::canStartAtBoot(&reason)) {
        printLine(stderr, QStringLiteral("%1: %2.").arg(failed, reason));
        return 1;
    }
    QtServiceController controller(_name);
    const QString program = QCoreApplication::applicationFilePath();
    // The record names this very program; argument(2) is the account, empty when not given, and a
    // password in argument(3) is never read.
    if (!controller.install(program, _description, _startupType, argument(2))) {
        printFailure(failed, controller.lastFailure());
        return 1;
    }
    QString done;
    if (!BootUnit::enable(&done, &reason)) {
        printLine(stderr, QStringLiteral("%1: %2.").arg(failed, reason));
        // The record is removed again so no service is left without its boot entry; if that fails
        // too, a second line says so, and the exit code is 1 either way.
        if (!controller.uninstall())
            printFailure(QStringLiteral("Its record could not be removed again"), controller.lastFailure());
        return 1;
    }
    printLine(stdout, QStringLiteral("The service %1 has been installed under: %2").arg(_name, program));
    // done may hold the instruction for a host whose init is not systemd rather than news of an
    // enabled unit.
    printLine(stdout, done);
    return 0;
}

int QtServiceBase::runUninstall()
{
    QtServiceController controller(_name);
    const bool ok = controller.uninstall();
    const int code = report(ok, QStringLiteral("The service %1 has been uninstalled.").arg(_name),
                            QStringLiteral("The service %1 could not be uninstalled").arg(_name),
                            controller.lastFailure());
    // The boot entry is looked at only after a successful uninstall, and afterUninstall takes it
    // down only when no service is left; its code becomes the program's.
    return code ? code : BootUnit::afterUninstall();
}

int QtServiceBase::runVersion()
{
    QtServiceController controller(_name);
    const bool installed = controller.isInstalled();
    // Always exits 0; a status that cannot be queried shows as not running.
    printLine(stdout, QStringLiteral("The service\n\t%1\n\t%2\n\n is %3 and %4.")
                          .arg(_name, QCoreApplication::applicationFilePath(),
                               installed ? QStringLiteral("installed") : QStringLiteral("not installed"),
                               controller.isRunning() ? QStringLiteral("running")
                                                      : QStringLiteral("not running")));
    return 0;
}

int QtServiceBase::runExec()
{
    ServiceProcess process(this);
    return process.runProgram();
}

// A control whose outcome the user reads as "has been <done>".
int QtServiceBase::runControl(bool (QtServiceController::*action)(), const char *done)
{
    QtServiceController controller(_name);
    const bool ok = (controller.*action)();
    // One word serves both lines: "paused" gives "The service x has been paused." or "The service
    // x could not be paused" followed by the error.
    const QString word = QString::fromLatin1(done);
    return report(ok, QStringLiteral("The service %1 has been %2.").arg(_name, word),
                  QStringLiteral("The service %1 could not be %2").arg(_name, word),
                  controller.lastFailure());
}

// A service busy with work it must finish first stops after it: it has
// taken the stop, which is no failure.
int QtServiceBase::runTerminate()
{
    QtServiceController controller(_name);
    const bool ok = controller.stop();
    // stop() true while the service still runs means the wait ran out after it took the stop, so
    // the user is told it is stopping and the exit code is 0.
    if (ok && controller.isRunning()) {
        printLine(stdout, controller.stoppingMessage());
        return 0;
    }
    return report(ok, QStringLiteral("The service %1 has been stopped.").arg(_name),
                  QStringLiteral("The service %1 could not be stopped").arg(_name),
                  controller.lastFailure());
}

int QtServiceBase::runPause()
{
    return runControl(&QtServiceController::pause, "paused");
}

int QtServiceBase::runResume()
{
    return runControl(&QtServiceController::resume, "resumed");
}

// Without a number the line names the option that wants one.
int QtServiceBase::runCommand()
{
    bool isNumber = false;
    // toInt reads decimal only, so "0x90" or an empty argument fails here; a number outside 128 to
    // 255, such as 300, passes and is refused by sendCommand, whose failure line quotes the
    // argument as typed.
    const int code = argument(2).toInt(&isNumber);
    if (!isNumber) {
        // argument(1) is the option as typed, -c or -command.
        printFailure(QStringLiteral("The command could not be sent to the service %1: %2 needs a number "
                                    "from 128 to 255")
                         .arg(_name, argument(1)),
                     ERROR_INVALID_PARAMETER);
        return 1;
    }
    QtServiceController controller(_name);
    const bool ok = controller.sendCommand(code);
    return report(ok,
                  QStringLiteral("The command %1 has been sent to the service %2.").arg(code).arg(_name),
                  QStringLiteral("The command %1 could not be sent to the service %2").arg(argument(2), _name),
                  controller.lastFailure());
}

int QtServiceBase::runHelp()
{
    const QString program = QCoreApplication::applicationFilePath();
    printLine(stdout, QStringLiteral(
        "%1 -[i|u|e|t|p|r|c|v|h]\n"
        "\t-i(nstall) [account] [password]\t: Install the service, optionally under the account\n"
        "\t-u(ninstall)\t: Uninstall the service\n"
        "\t-e(xec)\t\t: Run as an ordinary program, without the service manager\n"
        "\t-t(erminate)\t: Stop the service\n"
        "\t-p(ause)\t: Pause the service\n"
        "\t-r(esume)\t: Resume a paused service\n"
        "\t-c(ommand) num\t: Send the user-defined control code num (128-255) to the service\n"
        "\t-v(ersion)\t: Print the service's name, path and state\n"
        "\t-h(elp)\t\t: Print this help\n"
        "\tNo option\t: Ask the service manager to start the installed service with the arguments given")
        .arg(program));
    // The program's own help follows only when setServiceHelp gave some.
    if (!_help.isEmpty())
        printLine(stdout, _help);
    return 0;
}

int QtServiceBase::runStart()
{
    QtServiceController controller(_name);
    const bool ok = controller.start(argumentsAfterProgram());
    return report(ok, QStringLiteral("The service %1 has been started.").arg(_name),
                  QStringLiteral("The service %1 could not be started").arg(_name),
                  controller.lastFailure());
}
