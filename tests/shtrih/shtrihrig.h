#ifndef SHTRIHRIG_H
#define SHTRIHRIG_H

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include "commandresult.h"
#include "fr1.h"
#include "plog.h"
#include "shtrihsim.h"

// A simulated register on a pseudo-terminal and an Fr1 with the port open,
// logging into a folder of its own.
class ShtrihRig
{
public:
    ShtrihRig();
    ~ShtrihRig();

    // Starts the register and opens the port; false when either fails.
    bool open();
    // A second driver object on the same line (the first one closes first).
    void renewDriver();

    QString logText() const;
    // The bytes the driver wrote since the last clear, once at least count
    // of them have arrived and the line has been quiet for a moment.
    QByteArray line(int count = 0) const;
    void clear() { sim.clearRecords(); }

    ShtrihSim sim;
    QTemporaryDir folder;
    PLog *log = nullptr;
    Fr1 *fr = nullptr;
};

// The bytes of a hex text such as "02 01 FC FD".
QByteArray hex(const char *text);

// The frame of a command with the factory operator password 30 in front of
// its data.
QByteArray commandFrame(int code, const QByteArray &data = QByteArray());

// Runs a test class with the settings folder pointed at an empty temporary
// folder, so no setting of the machine reaches the driver.
int runShtrihTest(QObject *test, int argc, char **argv);

#define SHTRIH_TEST_MAIN(TestClass)                                        \
    int main(int argc, char **argv)                                        \
    {                                                                      \
        QCoreApplication app(argc, argv);                                  \
        TestClass test;                                                    \
        return runShtrihTest(&test, argc, argv);                           \
    }

#endif // SHTRIHRIG_H
