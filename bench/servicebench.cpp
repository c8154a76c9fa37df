// Figures of the command service, run by hand:
//  1. "CONNECT_IP" round trips per second through P_TcpServer on 127.0.0.1,
//     against a minimal framed server written here with plain sockets.
//  2. A 10-line receipt on each simulated register at 115200 baud, against
//     the pure wire time of every byte exchanged.

#include "bench/minimalserver.h"
#include "common/log/plog.h"
#include "tests/fixtures/atolsim.h"
#include "tests/fixtures/framedclient.h"
#include "tests/fixtures/serverthread.h"
#include "tests/fixtures/shtrihsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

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

const int Baud = 115200;
const int Receipts = 5;

QByteArray tenLineReceipt(const QString &port, int drv)
{
    QString sales;
    for (int i = 1; i <= 10; ++i)
        sales += QStringLiteral("<sale kol='%1' pr='%2.50' section='%3'/>").arg(i).arg(i * 10).arg(i);
    return QStringLiteral("<command type='CHECK' protocol='FISCALREGISTER' Port='%1' BaudRate='%2' DRV='%3'>"
                          "<parameters Typ='1'/><summs Summ1='10000'/><sales>%4</sales></command>")
        .arg(port)
        .arg(Baud)
        .arg(drv)
        .arg(sales)
        .toUtf8();
}

struct ReceiptRun {
    double bestMs = 0;
    double medianMs = 0;
    long long toRegister = 0;
    long long fromRegister = 0;
};

// Receipts one after another through the server on this port of the
// register, with the bytes of one receipt in each direction.
ReceiptRun runReceipts(quint16 server, PtyPeer &sim, int drv)
{
    ReceiptRun run;
    const QByteArray command = tenLineReceipt(sim.portName(), drv);
    FramedClient::request(server, command); // the register settles into its receipt mode
    std::vector<double> times;
    for (int i = 0; i < Receipts; ++i) {
        sim.clearReceived();
        QElapsedTimer timer;
        timer.start();
        bool ok = false;
        const QByteArray reply = FramedClient::request(server, command, &ok);
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (!ok || reply != "OK") {
            std::printf("   receipt %d failed: %s\n", i, reply.constData());
            return ReceiptRun();
        }
    }
    std::sort(times.begin(), times.end());
    run.bestMs = times.front();
    run.medianMs = times[times.size() / 2];
    run.toRegister = sim.received().size();
    run.fromRegister = sim.sentCount();
    return run;
}

// The simulated register paces its own bytes at the line's rate and takes in
// the driver's bytes only once they would have crossed the line, so the time
// of a receipt can be set against the wire time of all its bytes. It spins
// rather than sleeps: a real register costs the program no wake-up time.
void benchReceipt(const char *family, PtyPeer &sim, int drv, const QString &logFolder)
{
    sim.setPacing(Baud);
    sim.setInputPacing(Baud);
    sim.setSpinning(true);
    if (!sim.start()) {
        std::printf("   %s: no pseudo-terminal\n", family);
        return;
    }
    PLog log(QStringLiteral("bench-%1.txt").arg(QLatin1String(family)), nullptr, logFolder + QStringLiteral("/"));
    ServerThread service(&log);
    const quint16 server = service.startServer();

    const ReceiptRun run = runReceipts(server, sim, drv);
    const long long bytes = run.toRegister + run.fromRegister;
    if (bytes == 0)
        return;
    const double wireMs = bytes * 10.0 * 1000.0 / Baud;
    std::printf("   %-7s %lld bytes a receipt (%lld to the register, %lld back), wire time %.1f ms\n", family, bytes,
                run.toRegister, run.fromRegister, wireMs);
    std::printf("           receipt %6.1f ms, ratio %.3f (median %.3f)\n", run.bestMs, run.bestMs / wireMs,
                run.medianMs / wireMs);
}

void benchReceipts(const QString &logFolder)
{
    std::printf("2. A 10-line receipt at %d baud through the server, against the wire time of its bytes\n"
                "   (best of %d; target at most 1.25)\n",
                Baud, Receipts);
    ShtrihSim shtrih;
    benchReceipt("Shtrih", shtrih, 1, logFolder);
    AtolSim atol;
    benchReceipt("ATOL", atol, 2, logFolder);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Figures of the command service, on 127.0.0.1 and simulated registers only:\n"
                       " 1. CONNECT_IP round trips per second through P_TcpServer, against a minimal\n"
                       "    framed server, and their ratio (best of %1 rounds of %2; target at most 3).\n"
                       " 2. A 10-line receipt on the simulated Shtrih and ATOL registers at %3 baud,\n"
                       "    its time against the wire time of its bytes (best of %4, and the median;\n"
                       "    target at most 1.25).")
            .arg(Rounds)
            .arg(RoundTrips)
            .arg(Baud)
            .arg(Receipts));
    parser.addHelpOption();
    parser.process(app);

    QTemporaryDir folder;
    // The drivers read their passwords from the settings: the factory
    // defaults, from an empty folder.
    qputenv("TELLVANE_SERVICE_ROOT", QFile::encodeName(folder.path()));
    benchRoundTrips(folder.path());
    benchReceipts(folder.path());
    return 0;
}
