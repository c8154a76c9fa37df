// tellvane-service: "-window" and "-console" are the debug modes; any other
// command line runs the service "Tellvane" and the service kit's options.
#include "common/log/plog.h"
#include "common/settings/servicesettings.h"
#include "service/core/p_tcpserver.h"
#include "service/findlistenip.h"
#include "service/fr_service.h"
#include "service/widget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QTextCodec>

#include <memory>

namespace {

QString argumentText(int argc, char **argv, int index)
{
    return index < argc ? QString::fromLocal8Bit(argv[index]) : QString();
}

// The folder that the value logFile of the settings names, or empty when
// it names none that exists.
QString configuredLogFolder()
{
    const std::unique_ptr<QSettings> settings = openServiceSettings();
    const QString folder = settings->value(QStringLiteral("logFile")).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        return QString();
    return folder;
}

// The log and the mode's objects live until the mode returns; each is
// declared before what logs through it, so it is freed after that.

// The application comes first here, so the log's header shows its paths.
int runWindow(int argc, char **argv, const QString &logName)
{
    QApplication app(argc, argv);
    const auto log = std::make_unique<PLog>(logName);
    log->writeLog(QCoreApplication::translate("main", "для отладки только -window ") + argumentText(argc, argv, 1));
    const QString ip = findListenIp(log.get());
    const auto window = std::make_unique<widget>(nullptr, ip, QString::fromLatin1(DefaultTcpPort), log.get());
    window->show();
    return app.exec();
}

// Nothing here needs a display, so a plain core application serves: the
// mode then also runs on a machine without a desktop.
int runConsole(int argc, char **argv, const QString &logName)
{
    const auto log = std::make_unique<PLog>(logName);
    log->writeLog(QCoreApplication::translate("main", "для отладки только -console ") + argumentText(argc, argv, 1));
    QCoreApplication app(argc, argv);
    const QString ip = findListenIp(log.get());
    const auto server = std::make_unique<P_TcpServer>(nullptr, ip, QString::fromLatin1(DefaultTcpPort), log.get());
    return app.exec();
}

int runService(int argc, char **argv, const QString &logName)
{
    const auto log = std::make_unique<PLog>(logName);
    log->writeLog(QCoreApplication::translate("main", "запускаем как сервис ") + argumentText(argc, argv, 1));
    FR_Service service(argc, argv, log.get());
    return service.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QString logName = QStringLiteral("tellvane-service-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
        + QStringLiteral(".txt");
    // Read at every start and not used: the log is made in the temporary
    // folder of the account whatever the settings say.
    configuredLogFolder();

    const QString only = argc == 2 ? argumentText(argc, argv, 1) : QString();
    if (only == QLatin1String("-window"))
        return runWindow(argc, argv, logName);
    if (only == QLatin1String("-console"))
        return runConsole(argc, argv, logName);
    return runService(argc, argv, logName);
}
