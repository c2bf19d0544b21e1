#pragma once
// TSampleGrabber: the newest decoded frame at the clip's own size, as the
// graph hands it out (TFilterGraph::sampleGrabber()).
//
// While frame grabbing is on (a graph setting, so it holds across renders),
// a probe at the entry of the video path keeps a reference to each frame
// that passes, replacing the one before: no copy and no conversion per frame.
// Only currentFrame() converts, once, to 24-bit RGB at the frame's stored
// size, before the digital zoom and the scaling to the window. While off, no
// probe exists at all.
#include "engine/graphsettings.h"

#include <QImage>
#include <memory>

typedef struct _GstElement GstElement;

namespace vindaro::engine {

class TSampleGrabber {
public:
    explicit TSampleGrabber(GraphSettings& settings);
    ~TSampleGrabber();
    TSampleGrabber(const TSampleGrabber&) = delete;
    TSampleGrabber& operator=(const TSampleGrabber&) = delete;

    // Switches frame grabbing on or off, for the pipeline at hand and every
    // later one. Switching off drops the frame held.
    void setEnabled(bool on);
    bool enabled() const { return settings_.frameGrab; }

    // On, and a pipeline's video path to take frames from exists.
    bool attached() const;

    // The newest frame that entered the video path, as Format_RGB888 at the
    // size the clip stores it (pixel aspect ratio not applied). Null while
    // not attached or before the first frame. Any thread.
    QImage currentFrame() const;

    // --- for TFilterGraph ---
    // The video path of a new pipeline (its element whose sink pad every
    // decoded frame enters), or nullptr when the pipeline goes. Either way
    // the frame held so far is dropped.
    void attach(GstElement* videoPath);
    // The pipeline is emptied (a new clip follows): drop the frame held.
    void forget();

private:
    struct Probe;
    void applySetting();

    GraphSettings& settings_;
    std::unique_ptr<Probe> probe_;
};

}  // namespace vindaro::engine
