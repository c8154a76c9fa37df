#ifndef FR_SERVICE_H
#define FR_SERVICE_H

#include "platform/servicekit/qtservice.h"

#include <QCoreApplication>
#include <QString>
#include <QVariant>

#include <memory>

class PLog;
class P_TcpServer;
class QSettings;

// tellvane-service as a service "Tellvane": keeps the listening address and
// port in the settings key and runs the command server while it is started.
class FR_Service : public QtService<QCoreApplication>
{
    Q_DECLARE_TR_FUNCTIONS(FR_Service)
public:
    FR_Service(int argc, char **argv, PLog *log);
    ~FR_Service() override;

protected:
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;

private:
    void applyArguments(int argc, char **argv, QSettings *settings, QVariant *ip, QVariant *port);
    void fillDefaults(QVariant *ip, QVariant *port);
    void writeToLog(const QString &text);

    PLog *_log;
    std::unique_ptr<P_TcpServer> _server; // while the service is started
};

#endif // FR_SERVICE_H
