#ifndef MINIMALSERVER_H
#define MINIMALSERVER_H

#include <atomic>
#include <thread>

// The least a server of the command protocol can do, with plain sockets in
// a thread of its own: greet, take one frame, answer "OK", close. The yard-
// stick for the service's own server.
class MinimalServer
{
public:
    MinimalServer();
    ~MinimalServer();

    unsigned short port() const { return _port; }

private:
    void run();
    void serve(int fd);

    int _listener = -1;
    unsigned short _port = 0;
    std::atomic<bool> _stopping { false };
    std::thread _thread;
};

#endif // MINIMALSERVER_H
