#pragma once
// What the engine needs from the GStreamer runtime, apart from any one graph:
// starting it, turning names into URIs, choosing how sound leaves the
// process, and telling whether a pipeline's streaming threads still run.
#include "engine/gsthandles.h"

#include <QByteArray>
#include <QString>

namespace vindaro::engine {

// Starts GStreamer once per process; later calls return at once.
void initGStreamer();

// The URI a pipeline is given for a name: file names become file URIs byte
// for byte (whatever their encoding), URLs pass unchanged when valid. Empty
// when the name can be neither.
QByteArray uriForName(const QByteArray& name);

// How sound leaves the process, decided once: a real device when any audio
// sink can open one, otherwise a sink that only keeps the clock, so pictures
// still play at the right speed on a machine without sound.
enum class AudioOutput { Device, ClockOnly };
AudioOutput audioOutput();

// audioconvert ! fakesink sync=true: raw sound consumed at the pace of the clock.
ElementRef makeClockOnlyAudioSink();

// Whether any streaming thread of the pipeline still runs (also true while
// none was started yet). decodebin can swallow a demuxer's error when it
// comes while the demuxer is being plugged; the demuxer's thread has then
// stopped and no preroll will come.
bool anyStreamingTaskRuns(GstElement* pipeline);

// Logs an error or warning message with the element that posted it and
// returns its text.
QString describeProblem(GstMessage* message);

}  // namespace vindaro::engine
