#ifndef FRAMEDCLIENT_H
#define FRAMEDCLIENT_H

#include <QByteArray>

// A blocking TCP client on 127.0.0.1 that speaks the command protocol's
// frames with plain sockets, so it can run in a thread of its own while the
// server under test blocks the main thread.
class FramedClient
{
public:
    FramedClient() = default;
    ~FramedClient();
    FramedClient(const FramedClient &) = delete;
    FramedClient &operator=(const FramedClient &) = delete;

    // With a tiny receive buffer, a reply the client does not read soon
    // stays with the server.
    bool connectTo(quint16 port, bool tinyReceiveBuffer = false);
    void close();
    // The end of the client's input; the connection still takes the reply.
    bool shutdownWrite();

    bool sendRaw(const QByteArray &bytes);
    bool sendFrame(const QByteArray &body);

    // One whole frame within ms; false on time-out or when the peer closed.
    bool readFrame(QByteArray &body, int ms);
    // True when the peer closed the connection within ms; bytes that came
    // before the close are kept in leftover().
    bool waitClosed(int ms);
    QByteArray leftover() const { return _buffer; }

    // Connect, take the greeting, send one command, read the reply.
    static QByteArray request(quint16 port, const QByteArray &command, bool *ok = nullptr);

private:
    // Reads what arrives within ms into the buffer; false on time-out, close
    // or error (closed() tells which).
    bool fill(int ms);

    int _fd = -1;
    bool _peerClosed = false;
    QByteArray _buffer;
};

#endif // FRAMEDCLIENT_H
