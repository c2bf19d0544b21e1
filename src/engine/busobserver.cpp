/*
 * Delivers pipeline bus messages to a handler in one of two ways. It uses a GLib bus watch when
 * Qt's dispatcher runs a GLib loop. Otherwise a QTimer drains the bus every kBusPollIntervalMs.
 * The shared alive_ flag lets drain stop partway if the handler destroys the observer.
 */
#include "engine/busobserver.h"

#include "engine/enginelog.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

namespace vindaro::engine {

namespace {

constexpr int kBusPollIntervalMs = 20;

// A bus watch is only served from a GLib main context, so it is chosen only when the dispatcher's
// class name shows that Qt iterates one.
bool dispatcherRunsGlib()
{
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && QByteArray(dispatcher->metaObject()->className()).contains("Glib");
}

}  // namespace

BusObserver::BusObserver(GstBus* bus, Handler handler)
    : bus_(GST_BUS(gst_object_ref(bus))), handler_(std::move(handler))
{
    if (dispatcherRunsGlib()) {
        gst_bus_add_watch(bus_.get(), &BusObserver::onBusMessage, this);
        watched_ = true;
        return;
    }
    qCDebug(lcEngine) << "event loop is not GLib's; polling the bus";
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(kBusPollIntervalMs);
    QObject::connect(poll_.get(), &QTimer::timeout, [this] { drain(); });
    poll_->start();
}

BusObserver::~BusObserver()
{
    *alive_ = false;
    if (watched_)
        gst_bus_remove_watch(bus_.get());
}

gboolean BusObserver::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    // A copy: the handler may destroy the observer, and with it handler_.
    const Handler handler = static_cast<BusObserver*>(self)->handler_;
    handler(message);
    return G_SOURCE_CONTINUE;
}

void BusObserver::drain()
{
    // Local copies of the flag, an extra bus reference and the handler stay valid even when the
    // handler destroys the observer partway through the loop.
    const std::shared_ptr<bool> alive = alive_;
    const BusRef bus(GST_BUS(gst_object_ref(bus_.get())));
    const Handler handler = handler_;
    while (*alive) {
        MessageRef message(gst_bus_pop(bus.get()));
        if (!message)
            break;
        handler(message.get());
    }
}

}  // namespace vindaro::engine
