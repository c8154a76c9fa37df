/*
 * Builds and reads the frame of the command protocol, and trims a log to what one frame can carry.
 */
#include "service/core/tcpframe.h"

#include "common/log/plog.h"

QByteArray tcpFrame(const QByteArray &body)
{
    QByteArray frame;
    frame.reserve(FrameLengthSize + body.size());
    // The high byte comes first: a 300-byte body gets 01 2C.
    frame.append(static_cast<char>((body.size() >> 8) & 0xFF));
    frame.append(static_cast<char>(body.size() & 0xFF));
    frame.append(body);
    return frame;
}

quint16 frameBodyLength(const QByteArray &lengthField)
{
    // The bytes are read as unsigned so that values above 7F add rather than subtract; 01 2C gives
    // 300.
    return static_cast<quint16>(static_cast<unsigned char>(lengthField.at(0)) * 256
                                + static_cast<unsigned char>(lengthField.at(1)));
}

QByteArray newestLinesThatFit(const QByteArray &log)
{
    return PLog::newestLines(log, MaxFrameBody);
}
