#pragma once
// The nice value of the pipelines' streaming threads. On Linux each thread
// has a nice value of its own, and GLib's thread pools start their threads
// with the scheduling of the thread that made the first pool, whatever the
// process's nice is now: renicing the threads there are does not reach those
// a pipeline starts later. So each streaming thread takes the wanted value
// itself as it starts (GStreamer's stream-status "enter").

typedef struct _GstBus GstBus;

namespace vindaro::engine {

// The nice value streaming threads take from now on (0 at start).
void setStreamingThreadNice(int nice);
int streamingThreadNice();

// Makes the streaming threads of the pipeline whose bus this is follow the
// wanted nice value. Takes the bus's one synchronous handler.
void followStreamingThreadNice(GstBus* bus);

}  // namespace vindaro::engine
