/*
 * Serves one connection of the framed protocol, where each frame is a two-byte big-endian length
 * and then its body. It greets with "READY", reads one frame in full, answers "OK" and returns.
 * sendAll and receiveAll repeat until every byte has moved, and give false on an error or a closed
 * peer.
 */
#include "bench/minimalserver.h"

#include <sys/socket.h>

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
    startAccepting();
}

MinimalServer::~MinimalServer()
{
    stopAccepting();
}

void MinimalServer::serve(int fd)
{
    if (!sendAll(fd, "\0\5READY", 7))
        return;
    unsigned char length[2];
    if (!receiveAll(fd, reinterpret_cast<char *>(length), 2))
        return;
    char body[65536];
    // The length is high byte times 256 plus low: 0x01 0x02 gives 258. At most 65535 bytes, so it
    // always fits the buffer.
    if (!receiveAll(fd, body, size_t(length[0] * 256 + length[1])))
        return;
    sendAll(fd, "\0\2OK", 4);
}
