#include "minimalserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool receiveAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

MinimalServer::MinimalServer()
{
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(_listener, 50);
    socklen_t size = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &size);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { run(); });
}

MinimalServer::~MinimalServer()
{
    _stopping = true;
    _thread.join();
    ::close(_listener);
}

void MinimalServer::run()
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

void MinimalServer::serve(int fd)
{
    if (!sendAll(fd, "\0\5READY", 7))
        return;
    unsigned char length[2];
    if (!receiveAll(fd, reinterpret_cast<char *>(length), 2))
        return;
    char body[65536];
    if (!receiveAll(fd, body, size_t(length[0] * 256 + length[1])))
        return;
    sendAll(fd, "\0\2OK", 4);
}
