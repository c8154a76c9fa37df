#ifndef SHTRIHRIG_H
#define SHTRIHRIG_H

#include <QByteArray>
#include <QMap>
#include <QString>

#include "drivers/shtrih/fr1.h"
#include "tests/fixtures/driverrig.h"
#include "tests/fixtures/shtrihsim.h"

// Fr1 with what a test needs to look at from outside.
class Fr1Probe : public Fr1
{
public:
    using Fr1::Fr1;

    const QMap<int, QString> &errorTable() const { return _errorTable; }
    const QMap<int, QMap<int, QString>> &modeTable() const { return _modeTable; }
    ShortState shortState() const { return _shortState; }
    int numberOfSymbols() const { return _readFontParameters_NumberOfsymbols; }
};

// A simulated Shtrih-family register and an Fr1 on it.
class ShtrihRig : public DriverRig<Fr1Probe, ShtrihSim>
{
public:
    ShtrihRig() : DriverRig(QStringLiteral("115200")) { }
};

// ShtrihSim::commandFrame under the name the service's end-to-end test
// calls it by.
inline QByteArray commandFrame(int code, const QByteArray &data = QByteArray())
{
    return ShtrihSim::commandFrame(code, data);
}

#endif // SHTRIHRIG_H
