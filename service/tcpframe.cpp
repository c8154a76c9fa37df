/*
 * Frames a body behind its 2-byte big-endian length and trims a log to the newest lines one frame
 * can carry.
 */
#include "tcpframe.h"

#include "plog.h"

QByteArray make_frame(const QByteArray &body)
{
    QByteArray frame;
    frame.reserve(body.size() + 2);
    frame.append(static_cast<char>((body.size() >> 8) & 0xFF));
    frame.append(static_cast<char>(body.size() & 0xFF));
    frame.append(body);
    return frame;
}

QByteArray newest_lines_that_fit(const QByteArray &log)
{
    return PLog::newestLines(log, MaxFrameBody);
}
