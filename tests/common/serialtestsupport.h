#ifndef SERIALTESTSUPPORT_H
#define SERIALTESTSUPPORT_H

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "p_serial_port.h"
#include "plog.h"
#include "ptypeer.h"

// A peer that only listens: everything the port writes is recorded.
class SilentPeer : public PtyPeer
{
public:
    // The peer's thread calls onByte: end it while this object is whole.
    ~SilentPeer() override { stop(); }

protected:
    void onByte(unsigned char) override { }
};

// The port with its handle in view, to read back what the line was set to.
class InspectablePort : public P_Serial_port
{
public:
    using P_Serial_port::P_Serial_port;
    int handle() const { return _portHandle; }
};

// A log in a folder of its own whose text a test can read.
class TestLog
{
public:
    TestLog() : log(QStringLiteral("port.txt"), nullptr, dir.path() + QLatin1Char('/')) { }
    QString text() const
    {
        QFile f(dir.path() + QStringLiteral("/port.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    QTemporaryDir dir;
    PLog log;
};

#endif // SERIALTESTSUPPORT_H
