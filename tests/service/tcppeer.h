#ifndef TCPPEER_H
#define TCPPEER_H

#include "loopbacklistener.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

// A plain TCP listener on 127.0.0.1 in a thread of its own. It stands in for
// a network printer (records every byte of every connection) or, with a
// script, for another command server (greets, takes one frame, replies).
class TcpPeer : public LoopbackListener
{
public:
    struct Script {
        QByteArray greeting;          // raw bytes sent on accept
        bool closeAfterGreeting = false;
        bool answerFrame = false;     // wait for one whole frame, then send reply
        QByteArray reply;             // raw bytes
        int replyDelayMs = 0;         // between the whole frame and the reply
        bool tinyReceiveBuffer = false;
        int readAfterMs = 0;          // reads nothing before this
    };

    TcpPeer();
    explicit TcpPeer(const Script &script);
    ~TcpPeer() override;

    // Another command server: greets with "READY", takes one frame and
    // answers it with the frame of reply, replyDelayMs after it came in.
    static Script commandServer(const QByteArray &reply, int replyDelayMs = 0);
    // A connection test that a command server forwards to this peer.
    QByteArray forwardedConnectionTest() const;

    int connectionCount() const;
    // Everything received on connection n, once the client has closed it.
    QByteArray received(int n = 0) const;
    bool waitForConnections(int count, int ms) const;

protected:
    void serve(int fd) override;

private:
    Script _script;
    mutable QMutex _mutex;
    QList<QByteArray> _connections;
};

#endif // TCPPEER_H
