#ifndef ATOLRIG_H
#define ATOLRIG_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include "drivers/atol/fr2.h"
#include "tests/fixtures/atolsim.h"
#include "tests/fixtures/driverrig.h"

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

// The time between one ENQ of the driver's handshake and the next, as the
// register received them.
inline QList<qint64> handshakeGaps(const AtolSim &sim)
{
    const QList<qint64> times = sim.handshakeTimes();
    QList<qint64> gaps;
    for (int i = 1; i < times.size(); ++i)
        gaps << times.at(i) - times.at(i - 1);
    return gaps;
}

// The driver asks again 500 ms after an ENQ, whether the register let the
// wait for its answer run out or answered at once and the driver paused. A
// gap of 1000 ms or more is a wait and a pause where the protocol takes one
// of them; 900 leaves a loaded machine room.
const qint64 HandshakeGapMin = 450;
const qint64 HandshakeGapMax = 900;

// Empty when every gap lies in that range, else what lies outside it.
inline QString handshakeGapsOutOfRange(const QList<qint64> &gaps)
{
    QStringList out;
    for (const qint64 gap : gaps) {
        if (gap < HandshakeGapMin || gap >= HandshakeGapMax)
            out << QString::number(gap);
    }
    if (out.isEmpty())
        return QString();
    return QStringLiteral("ENQ gaps of %1 ms, not %2 to %3")
        .arg(out.join(QStringLiteral(", ")))
        .arg(HandshakeGapMin)
        .arg(HandshakeGapMax);
}

#endif // ATOLRIG_H
