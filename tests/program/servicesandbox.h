#ifndef SERVICESANDBOX_H
#define SERVICESANDBOX_H

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct passwd;

// The real tellvane-service binary run in a folder of its own: temporary
// folder (its logs), settings folder and service manager folder all inside
// it. The test process talks to the same manager folder.
class ServiceSandbox
{
public:
    ServiceSandbox();
    ~ServiceSandbox();

    bool isValid() const { return _dir.isValid(); }
    QString path(const QString &name) const { return _dir.filePath(name); }
    QProcessEnvironment environment() const;

    // For a service installed under the account: the sandbox is opened for
    // everyone to pass and read, as /run and /etc are, and where the account
    // cannot reach the program in the build tree, run() starts a copy in
    // the sandbox from then on. False when the account can run neither.
    bool openTo(const passwd *account);

    struct Run {
        int exitCode = -1;
        QString output;
    };
    // Runs the program (TELLVANE_SERVICE_PATH, or the copy openTo() made)
    // to its end.
    Run run(const QStringList &arguments) const;

    QString settingsFile() const;
    void writeSettings(const QString &text) const;
    // The settings as the service stored them, from the file itself.
    QString setting(const QString &name, bool *present = nullptr) const;

    // Every log file of the runs so far, joined, CR bytes dropped.
    QString logText() const;
    QStringList logFileNames() const;
    bool waitForLog(const QString &text, int ms = 5000) const;

    quint32 serviceState() const;

    // Sleeps into the first part of a second, so programs started now share
    // a log name.
    static void waitForSecondStart();

private:
    QTemporaryDir _dir;
    QString _program;
};

#endif // SERVICESANDBOX_H
