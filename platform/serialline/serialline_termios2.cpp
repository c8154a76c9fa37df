// The line settings go through termios2, which takes any rate (14400 has no
// B-constant). <asm/termbits.h> cannot share a file with <termios.h>.
#include "platform/serialline/serialline.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

namespace SerialLine {

bool getState(int handle, SerialLineSettings &settings)
{
    struct termios2 tio;
    if (handle < 0 || ioctl(handle, TCGETS2, &tio) != 0)
        return false;
    settings = SerialLineSettings();
    settings.baudRate = int(tio.c_ospeed);
    settings.binary = !(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
    settings.outX = tio.c_iflag & IXON;
    settings.inX = tio.c_iflag & IXOFF;
    switch (tio.c_cflag & CSIZE) {
    case CS5: settings.byteSize = 5; break;
    case CS6: settings.byteSize = 6; break;
    case CS7: settings.byteSize = 7; break;
    default: settings.byteSize = 8; break;
    }
    if (tio.c_cflag & PARENB)
        settings.parity = (tio.c_cflag & PARODD) ? SerialLineSettings::OddParity : SerialLineSettings::EvenParity;
    settings.stopBits = (tio.c_cflag & CSTOPB) ? SerialLineSettings::TwoStopBits : SerialLineSettings::OneStopBit;
    settings.rtsControl = (tio.c_cflag & CRTSCTS) ? 2 : SerialLineSettings::ControlEnable;
    return true;
}

bool setState(int handle, const SerialLineSettings &settings)
{
    if (settings.baudRate <= 0)
        return false;
    struct termios2 tio;
    if (handle < 0 || ioctl(handle, TCGETS2, &tio) != 0)
        return false;

    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    if (settings.outX)
        tio.c_iflag |= IXON;
    if (settings.inX)
        tio.c_iflag |= IXOFF;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CBAUD | CRTSCTS);
    switch (settings.byteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return false;
    }
    if (settings.parity != SerialLineSettings::NoParity) {
        tio.c_cflag |= PARENB;
        tio.c_iflag |= INPCK;
        if (settings.parity == SerialLineSettings::OddParity)
            tio.c_cflag |= PARODD;
    }
    if (settings.stopBits == SerialLineSettings::TwoStopBits)
        tio.c_cflag |= CSTOPB;
    tio.c_cflag |= CLOCAL | CREAD | BOTHER;
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    tio.c_ispeed = unsigned(settings.baudRate);
    tio.c_ospeed = unsigned(settings.baudRate);
    // With VMIN 1 an empty non-blocking read says EAGAIN, and 0 means the line hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (ioctl(handle, TCSETS2, &tio) != 0)
        return false;

    // A line without modem lines (a pseudo-terminal) is not an error.
    int lines = 0;
    if (settings.rtsControl == SerialLineSettings::ControlDisable)
        lines |= TIOCM_RTS;
    if (settings.dtrControl == SerialLineSettings::ControlDisable)
        lines |= TIOCM_DTR;
    if (lines && ioctl(handle, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return false;
    return true;
}

QByteArray saveLine(int handle)
{
    struct termios2 tio;
    if (handle < 0 || ioctl(handle, TCGETS2, &tio) != 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(&tio), int(sizeof tio));
}

bool restoreLine(int handle, const QByteArray &saved)
{
    struct termios2 tio;
    if (handle < 0 || saved.size() != int(sizeof tio))
        return false;
    std::memcpy(&tio, saved.constData(), sizeof tio);
    // The last bytes written leave at the port's own rate first, as they
    // would before a close; the line has no flow control that could hold
    // them back.
    int r;
    do {
        r = ioctl(handle, TCSETSW2, &tio);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

} // namespace SerialLine
