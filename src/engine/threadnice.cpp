#include "engine/threadnice.h"

#include "engine/enginelog.h"

#include <gst/gst.h>

#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vindaro::engine {

namespace {

std::atomic<int> wantedNice{0};

// Runs on the thread that posted the message: a streaming thread entering.
GstBusSyncReply onSyncMessage(GstBus*, GstMessage* message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
        return GST_BUS_PASS;
    GstStreamStatusType type;
    GstElement* owner = nullptr;
    gst_message_parse_stream_status(message, &type, &owner);
    if (type != GST_STREAM_STATUS_TYPE_ENTER)
        return GST_BUS_PASS;
    const int nice = wantedNice.load();
    const auto self = id_t(::syscall(SYS_gettid));
    errno = 0;
    if (::getpriority(PRIO_PROCESS, self) != nice || errno != 0) {
        // A refusal (raising needs the right to) passes silently, as for the process.
        if (::setpriority(PRIO_PROCESS, self, nice) != 0)
            qCDebug(lcEngine) << "streaming thread keeps its nice value; nice" << nice << "refused";
    }
    return GST_BUS_PASS;
}

}  // namespace

void setStreamingThreadNice(int nice) { wantedNice.store(nice); }

int streamingThreadNice() { return wantedNice.load(); }

void followStreamingThreadNice(GstBus* bus)
{
    gst_bus_set_sync_handler(bus, &onSyncMessage, nullptr, nullptr);
}

}  // namespace vindaro::engine
