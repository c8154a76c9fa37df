#ifndef SERIALLINE_H
#define SERIALLINE_H

#include <QByteArray>
#include <QString>

// The POSIX serial line under the COM-port class: one function for each step
// the COM-port class takes (open, read the line settings, apply them, time-outs,
// buffers, event mask, read, write, close). A handle is a file descriptor.

// The line settings, a device control block of our own.
struct SerialLineSettings
{
    enum Parity { NoParity = 0, OddParity = 1, EvenParity = 2 };
    enum StopBits { OneStopBit = 0, TwoStopBits = 2 };
    enum LineControl { ControlDisable = 0, ControlEnable = 1 };

    int baudRate = 0;
    bool binary = false;
    bool outX = false;
    bool inX = false;
    bool errorChar = false;
    bool null = false;
    bool abortOnError = false;
    int byteSize = 8;
    int parity = NoParity;
    int stopBits = OneStopBit;
    int rtsControl = ControlEnable;
    int dtrControl = ControlEnable;
};

// Time-outs in milliseconds; a read of n bytes ends at the latest
// readTotalConstant + n * readTotalMultiplier ms after it was issued.
struct SerialLineTimeouts
{
    int readInterval = 0;
    int readTotalMultiplier = 0;
    int readTotalConstant = 0;
    int writeTotalMultiplier = 0;
    int writeTotalConstant = 0;
};

// What stands for an overlapped record with its event: the event exists from
// the line's set-up until it is closed.
struct SerialCompletion
{
    bool event = false;
    int transferred = 0;
};

namespace SerialLine {

enum ReadOutcome {
    ReadDone,        // ended: all bytes, or fewer when the read time-out ended it
    ReadFailed,      // the read could not even be issued
    ReadWaitTimeout, // the caller's wait ran out first
    ReadWaitFailed   // the line failed while waiting
};

enum WriteOutcome {
    WriteAtOnce,   // all bytes taken at once
    WriteLater,    // the write had to wait for the line (it may still have failed)
    WriteFailed    // refused at once
};

// Why open() gave no handle.
enum OpenRefusal {
    OpenFailed,           // no such device, no access, or in use
    ControlCharacterName, // the name holds a control character
    SessionTerminal       // /dev/tty, a console, or a terminal that a session holds
};

// Opens an existing device exclusively; never creates or truncates a file.
// A name holding a control character is refused before anything is
// opened, a session's terminal before any setting or byte. Returns the
// handle, or -1 with the reason in refusal.
int open(const QString &name, OpenRefusal &refusal);
void close(int handle);

// C0, DEL and C1: none of them belongs in a device path, and the system
// call would end the name at a NUL.
bool isControlCharacter(QChar c);

// True when the device open on handle is /dev/tty, /dev/console or
// /dev/tty0 (each stands for another terminal), or a terminal that some
// process on the host has as its controlling terminal: an operator's
// login, a console, a terminal a program runs in. A register's line (a
// serial device, a pseudo-terminal no session holds) is neither. Only the
// processes this one may see in /proc count.
bool isSessionTerminal(int handle);

// The line's settings whole, as the device has them now; empty for a
// device that is not a terminal.
QByteArray saveLine(int handle);
// Gives the line back settings that saveLine() took, once what was written
// has left; false when there is nothing to give back or the device
// refuses them.
bool restoreLine(int handle, const QByteArray &saved);

// Fail on anything that is not a terminal.
bool getState(int handle, SerialLineSettings &settings);
bool setState(int handle, const SerialLineSettings &settings);

bool getTimeouts(int handle, SerialLineTimeouts &timeouts);
bool setTimeouts(int handle, const SerialLineTimeouts &timeouts);
bool setupBuffers(int handle, int inSize, int outSize);
bool setEventMask(int handle, unsigned mask);

// Reads count bytes into buffer, waiting up to waitMs; a positive
// systemTimeoutMs ends the read (as ReadDone with fewer bytes) that long
// after it was issued. transferred receives the bytes read.
ReadOutcome read(int handle, char *buffer, int count, int waitMs, int systemTimeoutMs, int &transferred);

// Writes all bytes within timeoutMs.
WriteOutcome write(int handle, const QByteArray &bytes, int timeoutMs);

} // namespace SerialLine

#endif // SERIALLINE_H
