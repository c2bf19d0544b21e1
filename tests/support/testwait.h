#pragma once
// Waiting in tests with the event loop running.
#include <QElapsedTimer>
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

}  // namespace vindaro::test
