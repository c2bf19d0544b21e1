#pragma once
// GraphSettings: everything about the graph that outlives one pipeline. The
// graph keeps one value of it; each setter writes it and applies it to the
// pipeline at hand, and every new pipeline (each render makes one) applies
// the whole value before anything is shown.
#include <string>

namespace vindaro::engine {

// The seven colour controls of the video window, on the scales the player
// uses; the values at creation leave the picture unchanged.
struct ColourValues {
    int brightness = 750;    // 0..10000
    int contrast = 10000;    // 0..20000
    int hue = 0;             // -180..180
    int saturation = 10000;  // 0..20000
    int sharpness = 5;       // 0..10
    int gamma = 1;           // 1..500
    bool colourEnable = true;
    bool operator==(const ColourValues&) const = default;
};

// Options the DVD navigator is given on each DVD render.
struct DvdOptions {
    bool notifyParentalLevelChange = false;
    bool timeCodeEvents = true;
    bool audioDuringScan = true;
    bool operator==(const DvdOptions&) const = default;
};

// Subtitles: whether the chosen text track is drawn over the picture, and
// the font family it is drawn in (empty: the overlay's own).
struct SubtitleOptions {
    bool shown = true;
    std::string fontFamily;
    bool operator==(const SubtitleOptions&) const = default;
};

struct GraphSettings {
    int volume = 10000;   // 0..10000: 10000 full, each step 1/100 dB below
    bool mute = false;
    double rate = 1.0;
    ColourValues colour;          // in effect
    ColourValues colourDefaults;  // what a reset of the colour controls returns to
    int zoomPercent = 0;          // digital zoom: the centred (100 - z) % of the picture
    bool frameGrab = false;       // keep the newest decoded frame at its own size
    DvdOptions dvd;
    SubtitleOptions subtitles;
    bool operator==(const GraphSettings&) const = default;
};

// Volume scale to linear amplitude and back: 10^((v - 10000) / 2000); 0 and
// below is silence.
double amplitudeForVolume(int volume);
int volumeForAmplitude(double amplitude);

}  // namespace vindaro::engine
