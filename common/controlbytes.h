#ifndef CONTROLBYTES_H
#define CONTROLBYTES_H

// The ASCII control bytes both register families frame their exchanges with.
namespace ControlBytes {
const unsigned char STX = 0x02;
const unsigned char ETX = 0x03;
const unsigned char EOT = 0x04;
const unsigned char ENQ = 0x05;
const unsigned char ACK = 0x06;
const unsigned char DLE = 0x10;
const unsigned char NAK = 0x15;
} // namespace ControlBytes

#endif // CONTROLBYTES_H
