/*
 * Routes SIGTERM and SIGINT through one socket pair shared by every notifier in the process: the
 * handler writes a byte into one end, and a socket notifier on the other end emits
 * terminationRequested in the creating thread's event loop.
 */
#include "platform/servicekit/terminationnotifier.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = { -1, -1 };
}

TerminationNotifier::TerminationNotifier(QObject *parent)
    : QObject(parent)
{
    // The pair is made once per process; when socketpair fails, this notifier gets no socket
    // notifier and installs no handler.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    _notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationNotifier::readSignal);

    struct sigaction action = {};
    action.sa_handler = &TerminationNotifier::handleSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationNotifier::~TerminationNotifier()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

// Only async-signal-safe work here: one byte into the pair.
void TerminationNotifier::handleSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[0], &byte, 1);
    (void)written;
}

void TerminationNotifier::readSignal()
{
    char byte = 0;
    // Takes one byte per activation; bytes still pending make the notifier fire again.
    const ssize_t got = ::read(signalPipe[1], &byte, 1);
    (void)got;
    emit terminationRequested();
}
