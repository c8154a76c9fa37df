#include "tcpframe.h"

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
    if (log.size() <= MaxFrameBody)
        return log;
    const int cut = log.size() - MaxFrameBody;
    // The tail starts at a line beginning when the byte before it ends a line;
    // otherwise the partial first line is dropped.
    if (log.at(cut - 1) == '\n')
        return log.mid(cut);
    const int lineEnd = log.indexOf('\n', cut);
    if (lineEnd < 0)
        return QByteArray();
    return log.mid(lineEnd + 1);
}
