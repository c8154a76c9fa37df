/*
 * Sets up a private network namespace where stalled readers hold back senders quickly. unshare
 * moves the process in, bringUpLoopback raises lo, and the namespace's TCP buffer sysctls are set
 * to 4096. shrink_receive_buffer instead asks one socket for a 1-byte receive buffer, which the
 * kernel raises to its minimum.
 */
#include "tinybuffernetwork.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool bringUpLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // IFF_UP is ORed into the flags read back, so the interface's other flags are kept.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// The namespace's own value: /proc/sys/net shows the caller's namespace.
bool writeSysctl(const char *path, const QByteArray &value)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
}

} // namespace

bool enter_tiny_buffer_network(QString *reason)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        *reason = QStringLiteral("no network namespace (unshare: %1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!bringUpLoopback()) {
        *reason = QStringLiteral("loopback of the new namespace does not come up");
        return false;
    }
    const QByteArray tiny = "4096 4096 4096";
    // The three numbers are the minimum, default and maximum buffer sizes.
    if (!writeSysctl("/proc/sys/net/ipv4/tcp_wmem", tiny) || !writeSysctl("/proc/sys/net/ipv4/tcp_rmem", tiny)) {
        *reason = QStringLiteral("the namespace's TCP buffer sizes cannot be set");
        return false;
    }
    return true;
}

void shrink_receive_buffer(int fd)
{
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &one, sizeof one);
}
