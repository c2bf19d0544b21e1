// vindaro_mpris_burst: drives an MPRIS player on the session bus with a burst
// of volume changes, as a desktop's volume slider or a script can, and tells
// how the player held up. bench/mpris_burst.py runs it against Vindaro and mpv.
//
//   vindaro_mpris_burst BUS_NAME CALLS_PER_SECOND SECONDS
//
// Prints, one per line: calls sent, answered (replies, errors apart), the
// slowest answer, and the recovery: from the burst's end until every call is
// answered and a fresh property read answers at once (within 100 ms).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s BUS_NAME CALLS_PER_SECOND SECONDS\n", argv[0]);
        return 2;
    }
    const QString service = QString::fromLocal8Bit(argv[1]);
    const int rate = std::max(1, atoi(argv[2]));
    const qint64 burstMs = qint64(std::max(1, atoi(argv[3]))) * 1000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }

    qint64 sent = 0, answered = 0, errors = 0, slowestMs = 0;
    QElapsedTimer clock;
    clock.start();
    const auto setVolume = [&](double volume) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, kPath, kProperties, QStringLiteral("Set"));
        call << kPlayer << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(volume));
        const qint64 at = clock.elapsed();
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 600000));
        ++sent;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&, at](QDBusPendingCallWatcher* w) {
            ++answered;
            if (w->isError())
                ++errors;
            slowestMs = std::max(slowestMs, clock.elapsed() - at);
            w->deleteLater();
        });
    };

    // Sends in steps of 10 ms, catching up on what a late step missed.
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(10);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const qint64 due = std::min(clock.elapsed(), burstMs) * rate / 1000;
        while (sent < due)
            setVolume(0.3 + 0.4 * double(sent % 100) / 100.0);
        if (clock.elapsed() >= burstMs)
            pace.stop();
    });
    pace.start();
    while (pace.isActive())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 burstEnd = clock.elapsed();

    // Recovery: every call answered, then a read that comes back at once.
    qint64 recoveredAt = -1;
    while (recoveredAt < 0 && clock.elapsed() - burstEnd < 600000) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (answered < sent)
            continue;
        QDBusMessage get = QDBusMessage::createMethodCall(service, kPath, kProperties, QStringLiteral("Get"));
        get << kPlayer << QStringLiteral("PlaybackStatus");
        const qint64 asked = clock.elapsed();
        const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage && clock.elapsed() - asked <= 100)
            recoveredAt = clock.elapsed();
    }
    std::printf("sent %lld\nanswered %lld\nerrors %lld\nslowest_ms %lld\nrecovery_ms %lld\n", sent, answered,
                errors, slowestMs, recoveredAt < 0 ? -1 : recoveredAt - burstEnd);
    return 0;
}
