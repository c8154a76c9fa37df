// Figures of the command service, run by hand:
//  1. "CONNECT_IP" round trips per second through P_TcpServer on 127.0.0.1,
//     against a minimal framed server written here with plain sockets.
//  2. A 10-line receipt on each simulated register at 115200 baud, against
//     the pure wire time of every byte exchanged.

#include "framedclient.h"
#include "minimalserver.h"
#include "plog.h"
#include "serverthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const int RoundTrips = 1000;
const int Rounds = 5;

// Round trips per second of one "CONNECT_IP" request after another.
double roundTripsPerSecond(quint16 port)
{
    const QByteArray command("<command type='CONNECT_IP'/>");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < RoundTrips; ++i) {
        bool ok = false;
        const QByteArray reply = FramedClient::request(port, command, &ok);
        if (!ok || reply != "OK") {
            std::printf("request %d failed: %s\n", i, reply.constData());
            return 0;
        }
    }
    return RoundTrips * 1e9 / double(timer.nsecsElapsed());
}

void benchRoundTrips(const QString &logFolder)
{
    PLog log(QStringLiteral("bench-service.txt"), nullptr, logFolder + QStringLiteral("/"));
    ServerThread service(&log);
    const quint16 servicePort = service.startServer();
    MinimalServer minimal;
    // Rounds of each in turn; the best round of each is the one least
    // disturbed by the rest of the machine.
    double serviceRate = 0;
    double minimalRate = 0;
    for (int round = 0; round < Rounds; ++round) {
        serviceRate = qMax(serviceRate, roundTripsPerSecond(servicePort));
        minimalRate = qMax(minimalRate, roundTripsPerSecond(minimal.port()));
    }
    std::printf("1. CONNECT_IP round trips on 127.0.0.1 (best of %d rounds of %d)\n", Rounds, RoundTrips);
    std::printf("   P_TcpServer:     %8.0f per second\n", serviceRate);
    std::printf("   minimal server:  %8.0f per second\n", minimalRate);
    std::printf("   ratio:           %8.2f (target at most 3)\n", serviceRate > 0 ? minimalRate / serviceRate : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    benchRoundTrips(folder.path());
    return 0;
}
