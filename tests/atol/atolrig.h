#ifndef ATOLRIG_H
#define ATOLRIG_H

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

#include "atolsim.h"
#include "driverrig.h"
#include "atol/fr2.h"

// Fr2 with what a test needs to look at from outside.
class Fr2Probe : public Fr2
{
public:
    using Fr2::Fr2;

    const QMap<int, QString> &errorTable() const { return _errorTable; }
    const QMap<unsigned char, QPair<QString, int>> &modelTable() const { return _modelTable; }
    unsigned char modelCode() const { return _modelCode; }
    unsigned char stateCode() const { return _stateCode; }
    QByteArray &answerBuffer() { return _answerBuffer; }
};

// A simulated ATOL-family register and an Fr2 on it.
class AtolRig : public DriverRig<Fr2Probe, AtolSim>
{
public:
    AtolRig() : DriverRig(QStringLiteral("9600")) { }
};

#endif // ATOLRIG_H
