#ifndef PANELTESTENVIRONMENT_H
#define PANELTESTENVIRONMENT_H

#include <QApplication>
#include <QString>
#include <QVariantMap>
#include <QTemporaryDir>
#include <QtTest>

// Points the settings key, the temporary folder and the service manager's
// folders into one temporary folder before Qt reads any of them.
class PanelTestEnvironment
{
public:
    PanelTestEnvironment();

    QString root() const { return _dir.path(); }
    QString settingsFile() const;
    QString tempFolder() const;
    QString serviceRoot() const;

    // The settings file as it is on disk, key by key ("" for a key without
    // a value, a null string for a key that is not there).
    QString valueOnDisk(const QString &key) const;
    // Installs "Tellvane" with the local manager, never started: the
    // manager's error code, 0 on success.
    quint32 installService(const QString &program = QStringLiteral("/bin/true")) const;

    // Replaces every value of the settings key.
    void resetSettings(const QVariantMap &values = QVariantMap()) const;

private:
    QTemporaryDir _dir;
};

PanelTestEnvironment &panelTestEnvironment();

// main() for a panel test: the environment first, then the application.
#define TELLVANE_PANEL_TEST_MAIN(TestObject)                  \
    int main(int argc, char *argv[])                          \
    {                                                         \
        panelTestEnvironment();                               \
        QApplication app(argc, argv);                         \
        app.setQuitOnLastWindowClosed(false);                 \
        TestObject tc;                                        \
        return QTest::qExec(&tc, argc, argv);                 \
    }

#endif // PANELTESTENVIRONMENT_H
