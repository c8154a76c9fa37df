#ifndef QTSERVICECONTROLLER_H
#define QTSERVICECONTROLLER_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Installs, starts and controls a service through the local service manager.
// Each operation returns true on success; lastError() then holds the
// Windows error code of the last failure.
class QtServiceController
{
public:
    enum StartupType { AutoStartup = 0, ManualStartup };

    explicit QtServiceController(const QString &name);

    QString serviceName() const { return _name; }
    quint32 lastError() const { return _lastError; }

    bool isInstalled() const;
    bool isRunning() const;
    QString serviceFilePath() const;

    // No password is taken: none is needed to run a program as an account here.
    bool install(const QString &program, const QString &description, StartupType startupType,
                 const QString &account);
    // Stops a running service first.
    bool uninstall();

    bool start(const QStringList &arguments);
    // Returns once the service has stopped (or the wait ran out).
    bool stop();
    bool pause();
    bool resume();
    bool sendCommand(int code);

private:
    bool control(quint32 code);
    bool result(quint32 error);
    bool waitUntilStopped();

    QString _name;
    quint32 _lastError = 0;
};

#endif // QTSERVICECONTROLLER_H
