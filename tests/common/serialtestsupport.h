#ifndef SERIALTESTSUPPORT_H
#define SERIALTESTSUPPORT_H

#include "common/p_serial_port.h"
#include "tests/fixtures/ptypeer.h"
#include "tests/fixtures/testlog.h"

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

#endif // SERIALTESTSUPPORT_H
