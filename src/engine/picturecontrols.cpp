#include "engine/picturecontrols.h"

#include "engine/enginelog.h"
#include "engine/videosink.h"

#include <gst/video/colorbalance.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vindaro::engine {

namespace {

struct ChannelScale {
    const char* label;  // as colour-balance channels are labelled
    int minimum, maximum;
    int unchanged;      // the value that leaves the picture as it is
    int fullSwing;      // the distance from `unchanged` that is a whole fraction
    int ColourValues::*field;
};

// Brightness is an offset on the luma scale, 10000 being the whole scale
// (videobalance's brightness -1..1); contrast and saturation are factors
// (10000 = 1, up to 2); hue turns by up to a half circle either way.
constexpr std::array<ChannelScale, 4> kScales{{
    {"BRIGHTNESS", 0, 10000, 750, 10000, &ColourValues::brightness},
    {"CONTRAST", 0, 20000, 10000, 10000, &ColourValues::contrast},
    {"HUE", -180, 180, 0, 180, &ColourValues::hue},
    {"SATURATION", 0, 20000, 10000, 10000, &ColourValues::saturation},
}};

const ChannelScale& scaleOf(ColourChannel channel)
{
    return kScales[std::size_t(channel)];
}

// A channel's proxy in playbin rounds on the way in and out: a value read
// back may differ from the one written by this much and still be ours.
constexpr int kReadBackSlack = 2;

int toChannelValue(const GstColorBalanceChannel* ch, double fraction)
{
    const double span = double(ch->max_value) - ch->min_value;
    return int(std::nearbyint(ch->min_value + (std::clamp(fraction, -1.0, 1.0) + 1.0) / 2.0 * span));
}

double fromChannelValue(const GstColorBalanceChannel* ch, int value)
{
    const double span = double(ch->max_value) - ch->min_value;
    return span > 0 ? (value - ch->min_value) / span * 2.0 - 1.0 : 0.0;
}

GstColorBalanceChannel* findChannel(GstColorBalance* balance, ColourChannel channel)
{
    for (const GList* l = gst_color_balance_list_channels(balance); l; l = l->next) {
        auto* ch = static_cast<GstColorBalanceChannel*>(l->data);
        if (ch->label && g_strrstr(ch->label, scaleOf(channel).label))
            return ch;
    }
    return nullptr;
}

constexpr std::array<ColourChannel, 4> kChannels{ColourChannel::Brightness, ColourChannel::Contrast,
                                                 ColourChannel::Hue, ColourChannel::Saturation};

}  // namespace

double channelFraction(ColourChannel channel, int value)
{
    const ChannelScale& s = scaleOf(channel);
    return double(value - s.unchanged) / s.fullSwing;
}

int valueForFraction(ColourChannel channel, double fraction)
{
    const ChannelScale& s = scaleOf(channel);
    const long v = std::lround(fraction * s.fullSwing + s.unchanged);
    return int(std::clamp<long>(v, s.minimum, s.maximum));
}

int PictureControls::value(ColourChannel channel)
{
    return values().*scaleOf(channel).field;
}

const ColourValues& PictureControls::values()
{
    refresh();
    return settings_.colour;
}

void PictureControls::setValue(ColourChannel channel, int v)
{
    const ChannelScale& s = scaleOf(channel);
    settings_.colour.*s.field = std::clamp(v, s.minimum, s.maximum);
    apply();
}

void PictureControls::restoreDefaults()
{
    settings_.colour = settings_.colourDefaults;
    apply();
}

void PictureControls::setDigitalZoom(int percent)
{
    settings_.zoomPercent = std::clamp(percent, 0, 99);
    if (video_)
        video_->setCropPercent(settings_.zoomPercent);
}

void PictureControls::attach(GstElement* playbin, VideoSink* video)
{
    playbin_ = playbin && GST_IS_COLOR_BALANCE(playbin) ? playbin : nullptr;
    video_ = video;
    forEachChannel([this](GstColorBalance* balance, GstColorBalanceChannel* ch, ColourChannel c, int&) {
        settings_.colourDefaults.*scaleOf(c).field =
            valueForFraction(c, fromChannelValue(ch, gst_color_balance_get_value(balance, ch)));
    });
    apply();
    if (video_)
        video_->setCropPercent(settings_.zoomPercent);
}

namespace {

// Whether the pipeline plays, so that new frames bring the new colours by themselves.
bool framesFlow(GstElement* pipeline)
{
    GST_OBJECT_LOCK(pipeline);
    const bool playing = GST_STATE(pipeline) == GST_STATE_PLAYING && GST_STATE_PENDING(pipeline) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(pipeline);
    return playing;
}

}  // namespace

// Runs `use` for each of the four channels the pipeline offers.
template <typename Use>
void PictureControls::forEachChannel(Use use)
{
    if (!playbin_)
        return;
    auto* balance = GST_COLOR_BALANCE(playbin_);
    for (ColourChannel c : kChannels)
        if (GstColorBalanceChannel* ch = findChannel(balance, c))
            use(balance, ch, c, settings_.colour.*scaleOf(c).field);
}

void PictureControls::apply()
{
    bool changed = false;
    forEachChannel([&changed](GstColorBalance* balance, GstColorBalanceChannel* ch, ColourChannel c, int& value) {
        const int target = toChannelValue(ch, channelFraction(c, value));
        if (gst_color_balance_get_value(balance, ch) != target) {
            gst_color_balance_set_value(balance, ch, target);
            changed = true;
        }
    });
    // A paused or stopped picture follows the knob too.
    if (changed && video_ && !framesFlow(playbin_))
        video_->redrawHeldFrame();
    qCDebug(lcEngine) << "colour" << settings_.colour.brightness << settings_.colour.contrast
                      << settings_.colour.hue << settings_.colour.saturation;
}

// Takes over what the pipeline uses where it is not what we last set (within
// the proxy's rounding, which would otherwise creep into the stored values).
void PictureControls::refresh()
{
    forEachChannel([](GstColorBalance* balance, GstColorBalanceChannel* ch, ColourChannel c, int& stored) {
        const int present = gst_color_balance_get_value(balance, ch);
        if (std::abs(present - toChannelValue(ch, channelFraction(c, stored))) > kReadBackSlack)
            stored = valueForFraction(c, fromChannelValue(ch, present));
    });
}

}  // namespace vindaro::engine
