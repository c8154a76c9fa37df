#ifndef SERVING_H
#define SERVING_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <future>

// Runs a client script in a thread of its own while the main thread's event
// loop serves it (a server in the main thread serves inside that loop).
template <typename Script>
auto serveWhile(Script script, int ms = 150000) -> decltype(script())
{
    auto future = std::async(std::launch::async, script);
    QTimer wake;
    wake.start(1);
    QElapsedTimer timer;
    timer.start();
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return future.get();
}

#endif // SERVING_H
