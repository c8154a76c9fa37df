#ifndef QTSERVICE_H
#define QTSERVICE_H

#include "platform/servicekit/qtservicecontroller.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>

class ServiceProcess;

// A service program on the local service manager. exec() handles the kit's
// options; without one it runs the service when the manager started the
// process, and otherwise asks the manager to start the installed service.
class QtServiceBase
{
public:
    enum ServiceFlag { Default = 0x00, CanBeSuspended = 0x01 };
    Q_DECLARE_FLAGS(ServiceFlags, ServiceFlag)

    QtServiceBase(int argc, char **argv, const QString &name);
    virtual ~QtServiceBase();

    QString serviceName() const { return _name; }
    void setServiceDescription(const QString &description) { _description = description; }
    void setStartupType(QtServiceController::StartupType type) { _startupType = type; }
    ServiceFlags serviceFlags() const { return _flags; }
    void setServiceFlags(ServiceFlags flags) { _flags = flags; }
    // Lines that -h prints after the kit's options: the program's own
    // options and where it keeps what it reads.
    void setServiceHelp(const QString &help) { _help = help; }

    int exec();

protected:
    virtual void start() = 0;
    virtual void stop();
    virtual void pause();
    virtual void resume();
    virtual void processCommand(int code);

    virtual void createApplication(int &argc, char **argv) = 0;
    virtual int executeApplication() = 0;

private:
    friend class ServiceProcess;

    QString argument(int index) const;
    QStringList argumentsAfterProgram() const;
    int report(bool ok, const QString &done, const QString &failed, const ServiceError &error) const;

    int runControl(bool (QtServiceController::*action)(), const char *done);
    int runInstall();
    int runUninstall();
    int runVersion();
    int runExec();
    int runTerminate();
    int runPause();
    int runResume();
    int runCommand();
    int runHelp();
    int runStart();

    int _argc;
    char **_argv;
    QString _name;
    QString _description;
    QtServiceController::StartupType _startupType = QtServiceController::AutoStartup;
    ServiceFlags _flags = Default;
    QString _help;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtServiceBase::ServiceFlags)

template <typename Application>
class QtService : public QtServiceBase
{
public:
    QtService(int argc, char **argv, const QString &name)
        : QtServiceBase(argc, argv, name)
    {
    }

protected:
    Application *application() const { return _application.get(); }

    // The application lives as long as the service object, whichever way
    // exec() returns.
    void createApplication(int &argc, char **argv) override
    {
        _application = std::make_unique<Application>(argc, argv);
    }
    int executeApplication() override { return Application::exec(); }

private:
    std::unique_ptr<Application> _application;
};

#endif // QTSERVICE_H
