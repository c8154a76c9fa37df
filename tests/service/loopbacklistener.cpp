/*
 * Opens a loopback TCP listener on a kernel-chosen port and runs its accept loop in a worker
 * thread, passing each connection in turn to serve and closing it afterwards. The loop rechecks
 * the atomic stop flag after every 20 ms poll and after each served connection, so stopAccepting's
 * join waits at most for the connection being served.
 */
#include "loopbacklistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int listenOnLoopback(unsigned short &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd, 64);
    // Binding port 0 lets the kernel pick a free port, which getsockname reads back.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

unsigned short closed_port()
{
    unsigned short port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

LoopbackListener::LoopbackListener()
{
    _listener = listenOnLoopback(_port);
}

LoopbackListener::~LoopbackListener()
{
    // Joining first keeps the thread from polling a closed descriptor.
    stopAccepting();
    ::close(_listener);
}

void LoopbackListener::startAccepting()
{
    _thread = std::thread([this] { run(); });
}

void LoopbackListener::stopAccepting()
{
    _stopping = true;
    if (_thread.joinable())
        _thread.join();
}

void LoopbackListener::run()
{
    while (!_stopping) {
        pollfd p { _listener, POLLIN, 0 };
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}
