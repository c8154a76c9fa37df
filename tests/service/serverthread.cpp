/*
 * Builds the server inside run so it lives in this thread; startServer blocks on the semaphore
 * until run has stored the port.
 */
#include "serverthread.h"

#include "p_tcpserver.h"

ServerThread::ServerThread(PLog *log)
    : _log(log)
{
}

ServerThread::~ServerThread()
{
    quit();
    wait();
}

quint16 ServerThread::startServer()
{
    start();
    _listening.acquire();
    return _port;
}

void ServerThread::run()
{
    P_TcpServer server(nullptr, QStringLiteral("127.0.0.1"), QStringLiteral("0"), _log);
    _port = server.serverPort();
    _listening.release();
    exec();
}
