#ifndef ATOLRIG_H
#define ATOLRIG_H

#include "atolsim.h"
#include "fr2.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PLog;

// Fr2 with what a test needs to look at from outside.
class Fr2Probe : public Fr2
{
public:
    using Fr2::Fr2;

    QByteArray &answerBuffer() { return _answerBuffer; }
    QByteArray sendBuffer() const { return _sendBuffer; }
    unsigned char modelCode() const { return _modelCode; }
    unsigned char stateCode() const { return _stateCode; }
    const QMap<int, QString> &errorTable() const { return _errorTable; }
    const QMap<unsigned char, QPair<QString, int>> &modelTable() const { return _modelTable; }
};

// The driver on one end of a pseudo-terminal, the simulated register on the
// other, and the driver's log in a folder of its own.
class AtolRig
{
public:
    AtolRig();
    ~AtolRig();

    // True when the register runs and the driver opened the port.
    bool ready() const { return _ready; }
    // A new driver on the same line, as the next command of the service
    // would create (it reads the settings afresh).
    void renewDriver();
    // The log's lines without their time stamps.
    QStringList logLines() const;
    // The data of the command frames with this code, in order.
    QList<QByteArray> commandsWith(unsigned char code) const;

    // Points the settings of this process at a folder of its own. Call it
    // before the first driver is built: Qt reads the folder once.
    static void isolateSettings();
    static void setSetting(const QString &name, const QString &value);
    static void clearSettings();

    AtolSim sim;
    PLog *log = nullptr;
    Fr2Probe *fr = nullptr;

private:
    QTemporaryDir _folder;
    bool _ready = false;
};

// The bytes a test writes in hex, e.g. hex("02 41 10 03").
QByteArray hex(const char *text);

// Command results compare by kind as well as by value: int 1 is not "1".
bool sameResult(const QVariant &actual, const QVariant &expected);

// A device error result.
QVariant deviceError(int code, const QString &text);

#endif // ATOLRIG_H
