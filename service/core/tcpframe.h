#ifndef TCPFRAME_H
#define TCPFRAME_H

#include <QByteArray>
#include <QtGlobal>

// The frame of the command protocol: a 2-byte big-endian body length, then
// the body. The length field cannot hold more than this.
const int MaxFrameBody = 65535;

// The size of the length field in front of every body.
const int FrameLengthSize = 2;

// The frame for a body of at most MaxFrameBody bytes.
QByteArray tcpFrame(const QByteArray &body);

// The body length that a frame's first FrameLengthSize bytes announce.
quint16 frameBodyLength(const QByteArray &lengthField);

// The newest part of a log text that one frame can carry: the whole text
// when it fits, otherwise its tail, starting at the beginning of a line.
QByteArray newestLinesThatFit(const QByteArray &log);

#endif // TCPFRAME_H
