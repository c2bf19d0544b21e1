#pragma once
// BusObserver: hands every message of one pipeline bus to a handler on the
// GUI thread. Where Qt's event loop runs GLib's, a bus watch does it; other
// event loops poll the bus from a Qt timer. Destroying the observer stops
// delivery at once, also from inside the handler: no message of an old bus
// reaches whoever owns a new one.
#include "engine/gsthandles.h"

#include <functional>
#include <memory>

class QTimer;

namespace vindaro::engine {

class BusObserver {
public:
    using Handler = std::function<void(GstMessage*)>;

    BusObserver(GstBus* bus, Handler handler);
    ~BusObserver();
    BusObserver(const BusObserver&) = delete;
    BusObserver& operator=(const BusObserver&) = delete;

    // Hands every message already waiting to the handler now.
    void drain();

private:
    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self);

    BusRef bus_;
    Handler handler_;
    bool watched_ = false;
    std::unique_ptr<QTimer> poll_;
    // Cleared when the observer goes; a drain loop checks it after each
    // message, since the handler may have destroyed the observer.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vindaro::engine
