#ifndef QTSERVICECONTROLLER_H
#define QTSERVICECONTROLLER_H

#include "platform/servicemanager/serviceerror.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Installs, starts and controls a service through the local service manager.
// Each operation returns true on success; lastError() then holds the
// Windows error code of the last failure, and lastFailure() the code with
// its cause.
class QtServiceController
{
public:
    enum StartupType { AutoStartup = 0, ManualStartup };

    explicit QtServiceController(const QString &name);

    quint32 lastError() const { return _lastFailure.code(); }
    ServiceError lastFailure() const { return _lastFailure; }

    bool isInstalled() const;
    bool isRunning() const;

    // No password is taken: none is needed to run a program as an account here.
    bool install(const QString &program, const QString &description, StartupType startupType,
                 const QString &account);
    // Stops a running service first; one still stopping when the wait is
    // over keeps its record (ERROR_SERVICE_REQUEST_TIMEOUT), and so does one
    // started again meanwhile (ERROR_SERVICE_ALREADY_RUNNING).
    bool uninstall();

    // Returns once the service runs, like a start command at a prompt; a
    // service that ends while it starts has failed (ERROR_PROCESS_ABORTED).
    bool start(const QStringList &arguments);
    // True once the service has taken the stop, or was stopping already. It
    // waits for the service to end, for at most the manager's request
    // time-out: a service busy beyond that is still stopping when this
    // returns (isRunning() says so, and stoppingMessage() tells the user)
    // and stops when its work in hand is done.
    bool stop();
    QString stoppingMessage() const;
    bool pause();
    bool resume();
    // Only the user-defined codes, 128 to 255: the standard controls have
    // calls of their own.
    bool sendCommand(int code);

private:
    bool control(quint32 code);
    bool result(const ServiceError &error);
    quint32 waitWhile(quint32 pendingState);

    QString _name;
    ServiceError _lastFailure;
};

#endif // QTSERVICECONTROLLER_H
