#pragma once
// Getting the engine ready while the window is built: GStreamer's start-up
// (its plug-in registry) and the choice of sound output run on a thread of
// their own from the start of the process. Whoever needs either first waits
// for that thread's work instead of doing it again. No GStreamer header here.
#include <thread>

namespace vindaro::engine {

// What the first graph will render: nothing yet, a file, or a DVD volume.
enum class FirstGraph { None, File, Dvd };

// Starts the work and returns its thread; the thread is joined when the
// returned object goes, so keep it for the life of the player. Called while
// the process has no other thread, it starts GStreamer at once and tries the
// sound outputs in a short-lived child process, so that the plug-ins of the
// outputs that fail are never loaded in the player. When a name waits to be
// opened it also loads the plug-ins its first render needs, which the render
// would otherwise wait for: those of a file, or those of a DVD volume (whose
// render needs none of libav, the longest to load).
[[nodiscard]] std::jthread startEngineEarly(FirstGraph firstGraph);

}  // namespace vindaro::engine
