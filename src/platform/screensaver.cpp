/*
 * ScreenSaverInhibitor keeps at most one inhibit in step with wanted_. setInhibited records the
 * wish, takeInhibit sends Inhibit without blocking and sets awaitingCookie_ until the answer
 * comes, and the reply handler stores the cookie or gives it back at once when the wish was
 * dropped meanwhile. releaseInhibit sends UnInhibit for a held cookie and forgets it.
 */
#include "platform/screensaver.h"

#include "platform/platformlogging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vindaro::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage screenSaverCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    return call;
}

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QString applicationName, QObject* parent)
    : QObject(parent), application_(std::move(applicationName))
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // Only a cookie already received can be given back here.
    wanted_ = false;
    releaseInhibit();
}

void ScreenSaverInhibitor::setInhibited(bool on, const QString& reason)
{
    if (on == wanted_)
        return;
    wanted_ = on;
    // Nothing is sent while a cookie is held or awaited: on, off, on before the reply leaves
    // awaitingCookie_ set, and the handler then keeps the cookie because wanted_ is true again.
    if (on && !cookie_ && !awaitingCookie_)
        takeInhibit(reason);
    else if (!on)
        releaseInhibit();
}

void ScreenSaverInhibitor::takeInhibit(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcPlatform) << "no session bus: the screen saver is not held off";
        return;
    }
    // Set before the call so a quick off and on cannot send a second Inhibit.
    awaitingCookie_ = true;
    const QDBusPendingCall pending = bus.asyncCall(
        screenSaverCall(QStringLiteral("Inhibit"), {application_, reason.isEmpty() ? QStringLiteral("playing") : reason}));
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The watcher is deleted later because it is still emitting this signal.
        w->deleteLater();
        awaitingCookie_ = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCDebug(lcPlatform) << "screen saver inhibit refused:" << reply.error().message();
            return;
        }
        cookie_ = reply.value();
        qCDebug(lcPlatform) << "screen saver held off, cookie" << *cookie_;
        if (!wanted_)
            releaseInhibit();   // given up while the answer was on its way
    });
}

void ScreenSaverInhibitor::releaseInhibit()
{
    if (!cookie_)
        return;
    // cookie_ is cleared before the call, so a second release does nothing.
    const uint cookie = *std::exchange(cookie_, std::nullopt);
    // The answer to UnInhibit is neither awaited nor checked.
    QDBusConnection::sessionBus().asyncCall(screenSaverCall(QStringLiteral("UnInhibit"), {cookie}));
    qCDebug(lcPlatform) << "screen saver released, cookie" << cookie;
}

}  // namespace vindaro::platform
