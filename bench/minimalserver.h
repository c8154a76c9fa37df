#ifndef MINIMALSERVER_H
#define MINIMALSERVER_H

#include "tests/fixtures/loopbacklistener.h"

// The least a server of the command protocol can do, with plain sockets in
// a thread of its own: greet, take one frame, answer "OK", close. The yard-
// stick for the service's own server.
class MinimalServer : public LoopbackListener
{
public:
    MinimalServer();
    ~MinimalServer() override;

protected:
    void serve(int fd) override;
};

#endif // MINIMALSERVER_H
