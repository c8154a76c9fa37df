/*
 * Runs the command server as the service "Tellvane" under the service kit. The constructor reads
 * ip and tcpPort from the settings, lets a "-s" command line replace them, fills in whatever is
 * still missing and writes them back. start later reads the values again from the settings and
 * builds the P_TcpServer, which stop deletes. pause and resume only log, leaving the server as it
 * is.
 */
#include "service/fr_service.h"

#include "common/log/plog.h"
#include "common/settings/servicesettings.h"
#include "service/core/p_tcpserver.h"

#include <QNetworkInterface>
#include <QSettings>

#include <memory>

namespace {

// The program's own options and places, which -h lists after the kit's:
// "-s" is read here, "-window" and "-console" by the program's start.
QString programHelp()
{
    return QStringLiteral(
        "\t-s ip=address tcpPort=port\t: Store the address and port the service listens on (either may be "
        "left out), then start the installed service as without an option\n"
        "\t-window\t\t: Debug mode in a small window: listen on the host's first IPv4 address other than "
        "127.0.0.1, port %1, leaving the settings alone\n"
        "\t-console\t: The same debug mode without a window\n"
        "Settings: /etc/xdg/Zarnex_Ltd/Tellvane.conf (ip, tcpPort and the registers' passwords)\n"
        "TELLVANE_SERVICE_ROOT=folder: the settings in folder/etc/xdg/Zarnex_Ltd/Tellvane.conf, and the service "
        "manager's records, run and temporary folders in folder")
        .arg(QString::fromLatin1(DefaultTcpPort));
}

} // namespace

FR_Service::FR_Service(int argc, char **argv, PLog *log)
    : QtService<QCoreApplication>(argc, argv, QString::fromLatin1(TellvaneServiceName))
    , _log(log)
{
    setStartupType(QtServiceController::AutoStartup);
    setServiceDescription(QStringLiteral("Tellvane service implemented with Qt"));
    setServiceFlags(QtServiceBase::CanBeSuspended);
    setServiceHelp(programHelp());
    writeToLog(tr("FR_Service::FR_Service ...."));

    // Every start in service mode rewrites the two values, filling in what
    // is missing, whatever the kit does next.
    const std::unique_ptr<QSettings> settings = openServiceSettings();
    QVariant ip = settings->value(QLatin1String(IpSetting));
    QVariant port = settings->value(QLatin1String(TcpPortSetting));
    // "-s" must be the first argument and be followed by at least one more, so a bare "-s" changes
    // nothing.
    if (argc >= 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("-s"))
        applyArguments(argc, argv, settings.get(), &ip, &port);
    fillDefaults(&ip, &port);
    writeToLog(tr("tcpPort=%1 IP=%2").arg(port.toString(), ip.toString()));
    // ip stays unset only when the host lists no address, and then no ip value is written; by this
    // point the port always has a value.
    if (ip.isValid())
        settings->setValue(QLatin1String(IpSetting), ip.toString());
    settings->setValue(QLatin1String(TcpPortSetting), port.toString());
    saveServiceSettings(settings.get());
}

FR_Service::~FR_Service()
{
    writeToLog(tr("FR_Service::~FR_Service"));
}

// "-s name=value ...": ip and tcpPort replace the stored values, the last
// one given wins; anything else is ignored.
void FR_Service::applyArguments(int argc, char **argv, QSettings *settings, QVariant *ip, QVariant *port)
{
    writeToLog(tr("argc=%1 %2").arg(argc).arg(QString::fromLocal8Bit(argv[1])));
    // A key that cannot be written is only logged: the values are still taken, and saving is still
    // tried.
    if (!serviceSettingsWritable(settings))
        writeToLog(tr("ветка реестра ") + serviceSettingsKeyName() + tr(" не доступна для записи"));
    for (int i = 0; i < argc; ++i) {
        const QStringList parts = QString::fromLocal8Bit(argv[i]).split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        if (parts.at(0) == QLatin1String(IpSetting))
            *ip = parts.at(1);
        else if (parts.at(0) == QLatin1String(TcpPortSetting))
            *port = parts.at(1);
    }
}

// A host that lists no address at all leaves ip unset: the service then
// logs that it has none at its start and listens nowhere.
void FR_Service::fillDefaults(QVariant *ip, QVariant *port)
{
    // Unlike findListenIp, this takes the first listed address whatever its kind, so it may be a
    // loopback or an IPv6 address.
    if (!ip->isValid()) {
        writeToLog(tr("11111"));
        const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
        if (!addresses.isEmpty())
            *ip = addresses.first().toString();
        writeToLog(tr("определили прослушиваемый IP автоматически = %1").arg(ip->toString()));
    }
    if (!port->isValid()) {
        *port = QString::fromLatin1(DefaultTcpPort);
        writeToLog(tr("установили прослушиваемый порт по умолчанию = %1").arg(port->toString()));
    }
}

void FR_Service::start()
{
    writeToLog(tr("FR_Service::start"));
    const std::unique_ptr<QSettings> settings = openServiceSettings();
    // A missing value is only logged and no server is made, so the service stays without a server
    // until it is stopped.
    if (!settings->contains(QLatin1String(IpSetting))) {
        writeToLog(tr("Ошибка! параметр ip не читается из ветки реестра ") + serviceSettingsKeyName());
        return;
    }
    const QString ip = settings->value(QLatin1String(IpSetting)).toString();
    writeToLog(tr("параметр ip=%1 из ветки реестра ").arg(ip) + serviceSettingsKeyName());
    if (!settings->contains(QLatin1String(TcpPortSetting))) {
        writeToLog(tr("Ошибка! параметр tcpPort не читается из ветки реестра ") + serviceSettingsKeyName());
        return;
    }
    // The server has no Qt parent. _server owns it, and stop or the next start frees it.
    _server.reset(new P_TcpServer(nullptr, ip, settings->value(QLatin1String(TcpPortSetting)).toString(), _log));
}

void FR_Service::stop()
{
    writeToLog(tr("FR_Service::stop"));
    _server.reset();
}

void FR_Service::pause()
{
    writeToLog(tr("FR_Service::pause"));
    // This only logs; the server is neither stopped nor changed.
    if (_server)
        writeToLog(tr("P_TcpServer::pause"));
}

void FR_Service::resume()
{
    writeToLog(tr("FR_Service::resume"));
    if (_server)
        writeToLog(tr("P_TcpServer::resume"));
}

void FR_Service::writeToLog(const QString &text)
{
    logLine(_log, text);
}
