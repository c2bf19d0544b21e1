// A small program for the platform tests, run as a real process:
//   handoff_peer listen [stallMs]   serve hand-offs, print each name received
//   handoff_peer send HEX...        hand the names over (given in hex);
//                                   PEER_TIMEOUT_MS shortens the sender's patience
//   handoff_peer start HEX...       hand over, or become the player and serve
//   handoff_peer register           hold a window registration until killed
// Names are printed in hex, one line each ("name <hex>"), so any byte survives.
#include "platform/handoff.h"
#include "platform/windowregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <cstring>

using namespace vindaro::platform;

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QList<QByteArray> hexNames(int argc, char** argv, int first)
{
    QList<QByteArray> names;
    for (int i = first; i < argc; ++i)
        names.append(QByteArray::fromHex(QByteArray(argv[i]).mid(1)));   // "x" + hex, so "" stays an argument
    return names;
}

int serve(QCoreApplication& app, HandoffServer& server)
{
    QObject::connect(&server, &HandoffServer::nameReceived,
                     [](const QByteArray& name) { say("name " + name.toHex()); });
    QObject::connect(&server, &HandoffServer::handOffFinished, [] { say("finished"); });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "send") {
        const int timeoutMs = qEnvironmentVariableIntValue("PEER_TIMEOUT_MS");
        const auto result = timeoutMs > 0 ? HandoffClient::tryHandOff(hexNames(argc, argv, 2), timeoutMs)
                                          : HandoffClient::tryHandOff(hexNames(argc, argv, 2));
        switch (result) {
        case HandoffClient::Result::Delivered: say("handed-off"); return 0;
        case HandoffClient::Result::NoPlayer: say("no-player"); return 3;
        case HandoffClient::Result::Failed: say("failed"); return 5;
        }
    }
    if (mode == "start") {
        // The player's own start-up order: hand off first, else listen. With
        // PEER_BARRIER set, all starters wait for that file to appear, so that
        // they really start at the same moment; each says when it waits there.
        const QString barrier = qEnvironmentVariable("PEER_BARRIER");
        if (!barrier.isEmpty())
            say("at-barrier");
        QElapsedTimer waited;
        waited.start();
        while (!barrier.isEmpty() && !QFileInfo::exists(barrier) && waited.elapsed() < 30000)
            QThread::usleep(500);
        const QList<QByteArray> names = hexNames(argc, argv, 2);
        if (HandoffClient::tryHandOff(names) == HandoffClient::Result::Delivered) {
            say("handed-off");
            return 0;
        }
        QThread::msleep(100);   // the player builds its application object here
        QCoreApplication app(argc, argv);
        HandoffServer server;
        say(server.listen() ? "player" : "listen-failed");
        for (const QByteArray& name : names)
            say("own " + name.toHex());
        return serve(app, server);
    }
    QCoreApplication app(argc, argv);
    if (mode == "listen") {
        HandoffServer server;
        if (argc > 2)
            server.setStallTimeout(std::atoi(argv[2]));
        if (!server.listen()) {
            say("listen-failed");
            return 4;
        }
        say("listening");
        return serve(app, server);
    }
    if (mode == "register") {
        WindowRegistry registry;
        say(registry.registerWindow() ? "registered" : "register-failed");
        return app.exec();
    }
    say("usage: handoff_peer listen|send|start|register ...");
    return 2;
}
