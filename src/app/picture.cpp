// The picture: the four colour knobs, the reset, and the knobs following
// the engine's present values.
#include "app/knobmapping.h"
#include "app/vindaro1form.h"

#include "controls/tsumami.h"
#include "engine/filtergraph.h"
#include "engine/picturecontrols.h"

#include <algorithm>
#include <cmath>

namespace vindaro::app {

namespace {

// Every rounding here goes to the nearest integer, halves to even.
int roundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

int knobRange(int position)
{
    return std::clamp(position, 0, 100);
}

}  // namespace

int brightnessForKnob(int p) { return p * p; }
int contrastForKnob(int p) { return 200 * p; }
int hueForKnob(int p) { return roundHalfEven(3.6 * p) - 180; }
int saturationForKnob(int p) { return 200 * p; }

int knobForBrightness(int b) { return knobRange(roundHalfEven(std::sqrt(double(std::max(b, 0))))); }
int knobForContrast(int c) { return knobRange(c / 200); }
int knobForHue(int h) { return knobRange((100 * h + 18000) / 360); }
int knobForSaturation(int s) { return knobRange(s / 200); }

int knobForRate(double rate)
{
    return knobRange(roundHalfEven(std::sqrt(2500.0 * std::max(rate, 0.0))));
}

int knobForVolume(int v)
{
    if (v < 0 || v > 10000)
        return -1;
    if (v <= 5000)
        return 0;
    return knobRange(100 - roundHalfEven(std::sqrt(2.0 * (10000 - v))));
}

void TVindaro1Form::TsumamiBright1Change()
{
    FilterGraph1->pictureControls().setBrightness(brightnessForKnob(TsumamiBright1->Position()));
}

void TVindaro1Form::TsumamiContrast1Change()
{
    FilterGraph1->pictureControls().setContrast(contrastForKnob(TsumamiContrast1->Position()));
}

void TVindaro1Form::TsumamiHue1Change()
{
    FilterGraph1->pictureControls().setHue(hueForKnob(TsumamiHue1->Position()));
}

void TVindaro1Form::TsumamiSaturation1Change()
{
    FilterGraph1->pictureControls().setSaturation(saturationForKnob(TsumamiSaturation1->Position()));
}

void TVindaro1Form::RestoreColorDefaults()
{
    FilterGraph1->pictureControls().restoreDefaults();
}

// The rate goes back to 1.0 in every mode; the volume stays.
void TVindaro1Form::ActionReset1Execute()
{
    RestoreColorDefaults();
    FilterGraph1->setRate(1.0);
    FilterGraph1->pictureControls().setDigitalZoom(0);
    SyncKnobs();
}

// Moves the knobs to the engine's present values. Writing a knob's position
// raises no change event, so nothing here writes back to the engine.
void TVindaro1Form::SyncKnobs()
{
    engine::PictureControls& picture = FilterGraph1->pictureControls();
    TsumamiSaturation1->setPosition(knobForSaturation(picture.saturation()));
    TsumamiHue1->setPosition(knobForHue(picture.hue()));
    TsumamiContrast1->setPosition(knobForContrast(picture.contrast()));
    TsumamiBright1->setPosition(knobForBrightness(picture.brightness()));
    if (!FilterGraph1->active() || S.RealActive)
        return;
    TsumamiRate1->setPosition(knobForRate(FilterGraph1->rate()));
    const int volumeKnob = knobForVolume(FilterGraph1->volume());
    if (volumeKnob >= 0)
        TsumamiVol1->setPosition(volumeKnob);
}

}  // namespace vindaro::app
