#pragma once
// Waiting in tests with the event loop running.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <QTest>

namespace vindaro::test {

// Runs the event loop until `done` holds or `ms` passed; returns `done()`.
template <typename Pred>
bool waitUntil(Pred done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// Runs the event loop until everything posted to this thread before the call
// (queued calls and signals, reports of worker threads) has been delivered:
// what a handler hands on to the event loop has run when this returns true.
inline bool deliverPosted(int ms = 10000)
{
    bool delivered = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&delivered] { delivered = true; },
                              Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return delivered; }, ms);
}

// Runs the event loop until `timer` next times out: what that timer's handler
// would do on its next round has been done.
inline bool waitNextTimeout(QTimer* timer, int ms = 10000)
{
    if (!timer || !timer->isActive())
        return false;
    QSignalSpy ticks(timer, &QTimer::timeout);
    return QTest::qWaitFor([&] { return !ticks.isEmpty(); }, ms);
}

// Whether `positionMs()` (a medium's position) comes to advance against the
// wall clock at a speed between `low` and `high`, measured over windows of
// half a second, within `ms`. A new rate takes effect once its seek is
// through, which a loaded machine delays; the bounds are wide, the point is
// that the rate reaches the pipeline, not how exact the timing is.
template <typename Position>
bool reachesSpeed(Position positionMs, double low, double high, int ms = 10000)
{
    QElapsedTimer wall;
    wall.start();
    qint64 fromWall = 0, fromPosition = positionMs();
    while (wall.elapsed() < ms) {
        QTest::qWait(500);
        const qint64 now = wall.elapsed(), position = positionMs();
        const double speed = double(position - fromPosition) / double(now - fromWall);
        if (speed > low && speed < high)
            return true;
        fromWall = now;
        fromPosition = position;
    }
    return false;
}

// The speed at which `positionMs()` (a medium's position) advances against
// the wall clock while it moves on by `advanceMs` of media time: media
// milliseconds per wall millisecond, or 0 when it does not get that far
// within `ms`. Call it once the medium flows at the speed to measure.
template <typename Position>
double speedOver(Position positionMs, qint64 advanceMs, int ms = 20000)
{
    QElapsedTimer wall;
    wall.start();
    const qint64 from = positionMs();
    qint64 position = from, elapsed = 0;
    const bool advanced = waitUntil([&] {
        position = positionMs();
        elapsed = wall.elapsed();
        return position >= from + advanceMs;
    }, ms);
    return advanced ? double(position - from) / double(std::max<qint64>(elapsed, 1)) : 0.0;
}

}  // namespace vindaro::test
