#ifndef TINYBUFFERNETWORK_H
#define TINYBUFFERNETWORK_H

#include <QString>

// Moves the calling process (threads started later included) into a network
// namespace of its own: loopback up, and every TCP socket with buffers of
// 4096 bytes, so a peer that does not read holds back a sender within a few
// kilobytes. Call it before any socket or thread is made; false, with the
// reason, where namespaces are not permitted.
bool enter_tiny_buffer_network(QString *reason);

// The smallest receive buffer the system grants, for a socket that is still
// to connect or listen.
void shrink_receive_buffer(int fd);

#endif // TINYBUFFERNETWORK_H
