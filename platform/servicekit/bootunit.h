#ifndef BOOTUNIT_H
#define BOOTUNIT_H

#include <QString>
#include <QStringList>

// The service manager's boot entry: the systemd unit
// tellvane-servicemanager.service, which runs "tellvane-servicemanager boot"
// once the network is up and "tellvane-servicemanager shutdown" when the
// host stops. The kit's -i installs and enables it on a host whose init is
// systemd; -u of the last installed service disables and removes it.
//
// With TELLVANE_SERVICE_ROOT set the manager is a private one, and so is its
// boot entry: the folder systemd/ in there stands for the file system's
// root (run/systemd/system tells that systemd is the init, the unit goes to
// etc/systemd/system), and systemctl works on it offline (--root), never
// on the host's own systemd.
class BootUnit
{
public:
    static QString unitName();
    static QString managerProgram();
    // Empty for the host itself.
    static QString systemdRoot();
    static bool systemdIsInit();
    static QString unitFile();
    static QString unitText();

    // The kit's -i installs a service whole or not at all. It asks first
    // whether the automatic services can start at boot: false, with the
    // reason, when the manager's program is missing. Once the record is
    // written, enable() sets the boot entry up: true with the line that
    // tells what was done, or false with the reason, the unit then left as
    // it was.
    static bool canStartAtBoot(QString *reason);
    static bool enable(QString *done, QString *reason);
    // Run after the kit's -u has done its part: prints what was done with
    // the boot entry and returns the kit's exit code.
    static int afterUninstall();

private:
    // The steps hand a failure on as the text of the line that reports it:
    // systemd's own words, which no error code of the manager carries.
    static bool talksToSystemd();
    static bool writeUnit(const QByteArray &text, QString *error);
    static bool install(QString *error);
    static bool remove(QString *error);
    static bool systemctl(const QStringList &arguments, QString *error);
};

#endif // BOOTUNIT_H
