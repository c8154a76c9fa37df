#ifndef LINERELAY_H
#define LINERELAY_H

#include <QString>

#include <atomic>
#include <deque>
#include <thread>

// A serial line between the driver and a simulated register: a pseudo-
// terminal of its own for the driver, the register's port on the far side.
// It counts every byte in both directions and gives the driver's bytes the
// time they would take on the wire; the register paces its own.
class LineRelay
{
public:
    LineRelay(const QString &registerPort, int baud);
    ~LineRelay();

    bool isOpen() const { return _near >= 0 && _far >= 0; }
    QString portName() const { return _portName; }

    long long bytesToRegister() const { return _toRegister; }
    long long bytesFromRegister() const { return _fromRegister; }
    void resetCounts();

private:
    struct Pending {
        long long dueNs;
        char byte;
    };
    void run();
    void takeFromDriver();
    void takeFromRegister();
    void passDue();

    int _near = -1;      // master of the driver's pseudo-terminal
    int _nearSlave = -1; // kept open so the line survives the driver's close
    int _far = -1;       // the register's port
    QString _portName;
    long long _byteNs;
    long long _lastDueNs = 0;
    std::deque<Pending> _toFar;
    std::atomic<long long> _toRegister { 0 };
    std::atomic<long long> _fromRegister { 0 };
    std::atomic<bool> _stopping { false };
    std::thread _thread;
};

#endif // LINERELAY_H
