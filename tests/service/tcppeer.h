#ifndef TCPPEER_H
#define TCPPEER_H

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <atomic>
#include <thread>

// A plain TCP listener on 127.0.0.1 in a thread of its own. It stands in for
// a network printer (records every byte of every connection) or, with a
// script, for another command server (greets, takes one frame, replies).
class TcpPeer
{
public:
    struct Script {
        QByteArray greeting;          // raw bytes sent on accept
        bool closeAfterGreeting = false;
        bool answerFrame = false;     // wait for one whole frame, then send reply
        QByteArray reply;             // raw bytes
    };

    TcpPeer();
    explicit TcpPeer(const Script &script);
    ~TcpPeer();

    quint16 port() const { return _port; }

    int connectionCount() const;
    // Everything received on connection n, once the client has closed it.
    QByteArray received(int n = 0) const;
    bool waitForConnections(int count, int ms) const;

private:
    void run();
    void serve(int fd);

    Script _script;
    int _listener = -1;
    quint16 _port = 0;
    std::thread _thread;
    std::atomic<bool> _stopping { false };
    mutable QMutex _mutex;
    QList<QByteArray> _connections;
};

#endif // TCPPEER_H
