#ifndef SERVERTHREAD_H
#define SERVERTHREAD_H

#include <QSemaphore>
#include <QThread>

class PLog;

// A P_TcpServer on 127.0.0.1 and a free port, living in a thread of its own
// with its own event loop: the peer of a forwarding server that blocks the
// main thread.
class ServerThread : public QThread
{
public:
    explicit ServerThread(PLog *log);
    ~ServerThread() override;

    // Starts the thread and waits until the server listens; its port.
    quint16 startServer();

protected:
    void run() override;

private:
    PLog *_log;
    quint16 _port = 0;
    QSemaphore _listening;
};

#endif // SERVERTHREAD_H
