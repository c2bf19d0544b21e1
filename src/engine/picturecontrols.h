#pragma once
// PictureControls: the video window's colour controls and digital zoom, as
// the graph hands them out (TFilterGraph::pictureControls()).
//
// The values live in the graph settings, so they hold across renders; a set
// stores the value and, while a pipeline exists, hands all four colour values
// to playbin's colour-balance interface (playbin passes them on to the
// videobalance of our video sink and re-applies them whenever the video path
// connects; values set on that element directly would be overwritten). A get
// reads the pipeline's present values first, so it reflects what the picture
// uses. The defaults are what the video path itself uses before we set
// anything; until a pipeline was asked they are the values at creation.
#include "engine/graphsettings.h"

typedef struct _GstElement GstElement;

namespace vindaro::engine {

class VideoSink;

// The four channels the player writes, on the player's scales:
// brightness 0..10000 (750 leaves the picture unchanged), contrast and
// saturation 0..20000 (10000 unchanged), hue -180..180 degrees (0 unchanged).
enum class ColourChannel { Brightness, Contrast, Hue, Saturation };

class PictureControls {
public:
    explicit PictureControls(GraphSettings& settings) : settings_(settings) {}

    // Current values. Reading refreshes them from the pipeline, when one exists.
    int brightness() { return value(ColourChannel::Brightness); }
    int contrast() { return value(ColourChannel::Contrast); }
    int hue() { return value(ColourChannel::Hue); }
    int saturation() { return value(ColourChannel::Saturation); }
    int value(ColourChannel channel);
    const ColourValues& values();
    const ColourValues& defaults() const { return settings_.colourDefaults; }

    // Out-of-range values are clamped to the channel's accepted range.
    void setBrightness(int v) { setValue(ColourChannel::Brightness, v); }
    void setContrast(int v) { setValue(ColourChannel::Contrast, v); }
    void setHue(int v) { setValue(ColourChannel::Hue, v); }
    void setSaturation(int v) { setValue(ColourChannel::Saturation, v); }
    void setValue(ColourChannel channel, int v);

    // Current values := defaults, applied as a set is.
    void restoreDefaults();

    // Digital zoom z (0..99 percent): the centred part of the picture whose
    // sides are (100 - z) % of the whole, cropped before the picture is
    // scaled to the window. 0 shows the whole picture.
    int digitalZoom() const { return settings_.zoomPercent; }
    void setDigitalZoom(int percent);

    // --- for TFilterGraph ---
    // A new pipeline (or none): reads its own colour values as the defaults,
    // then applies the current values and the zoom to it.
    void attach(GstElement* playbin, VideoSink* video);

private:
    void apply();
    void refresh();
    template <typename Use>
    void forEachChannel(Use use);

    GraphSettings& settings_;
    GstElement* playbin_ = nullptr;
    VideoSink* video_ = nullptr;
};

// Player scale <-> position in a colour-balance channel's range, as a
// fraction in -1..1 where 0 leaves the picture unchanged. Exposed for tests.
double channelFraction(ColourChannel channel, int value);
int valueForFraction(ColourChannel channel, double fraction);

}  // namespace vindaro::engine
