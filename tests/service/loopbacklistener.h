#ifndef LOOPBACKLISTENER_H
#define LOOPBACKLISTENER_H

#include <atomic>
#include <thread>

// A plain TCP listener on 127.0.0.1 and a free port, accepting in a thread
// of its own and handing each connection to serve(), one after another.
// A derived class calls startAccepting() at the end of its constructor and
// stopAccepting() at the start of its destructor.
class LoopbackListener
{
public:
    LoopbackListener();
    virtual ~LoopbackListener();

    unsigned short port() const { return _port; }

protected:
    void startAccepting();
    void stopAccepting();
    bool stopping() const { return _stopping; }
    int listener() const { return _listener; }
    // Called in the listener's thread; the connection is closed afterwards.
    virtual void serve(int fd) = 0;

private:
    void run();

    int _listener = -1;
    unsigned short _port = 0;
    std::atomic<bool> _stopping { false };
    std::thread _thread;
};

// A port on 127.0.0.1 that nothing listens on.
unsigned short closed_port();

#endif // LOOPBACKLISTENER_H
