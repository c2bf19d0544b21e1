/*
 * Turns knob positions 0..100 into engine values and back. Forward mappings are plain integer
 * arithmetic; each inverse clamps its result into 0..100 through knobRange, and square-law
 * inverses round the square root half to even.
 */
#include "app/knobmapping.h"

#include "dvd/dvdmapping.h"

#include <algorithm>
#include <cmath>

namespace vindaro::app {

namespace {

// Every rounding here goes to the nearest integer, halves to even.
int roundHalfEven(double v)
{
    // Under the default rounding mode nearbyint rounds ties to even, so 2.5 gives 2.
    return int(std::nearbyint(v));
}

int knobRange(int position)
{
    return std::clamp(position, 0, 100);
}

}  // namespace

int brightnessForKnob(int p) { return p * p; }
int knobForBrightness(int b) { return knobRange(roundHalfEven(std::sqrt(double(std::max(b, 0))))); }

int contrastForKnob(int p) { return 200 * p; }
int knobForContrast(int c) { return knobRange(c / 200); }

int hueForKnob(int p) { return roundHalfEven(3.6 * p) - 180; }
// Example: -180 gives 0, 0 gives 50, 180 gives 100.
int knobForHue(int h) { return knobRange((100 * h + 18000) / 360); }

int saturationForKnob(int p) { return 200 * p; }
int knobForSaturation(int s) { return knobRange(s / 200); }

// The DVD navigator's scan speed is the same mapping.
double rateForKnob(int position)
{
    return dvd::speedForKnob(position);
}

int knobForRate(double rate)
{
    return knobRange(roundHalfEven(std::sqrt(2500.0 * std::max(rate, 0.0))));
}

int volumeForKnob(int position)
{
    const int fromTop = 100 - position;
    // Example: position 100 gives 10000, 50 gives 8750, 0 gives 5000.
    return 10000 - fromTop * fromTop / 2;
}

int knobForVolume(int v)
{
    if (v < 0 || v > 10000)
        return -1;
    if (v <= 5000)
        return 0;
    return knobRange(100 - roundHalfEven(std::sqrt(2.0 * (10000 - v))));
}

int audibleVolumeForKnob(int position)
{
    const int volume = volumeForKnob(position);
    // Position 0 lands on 5000, so it sends silence.
    return volume > 5000 ? volume : 0;
}

}  // namespace vindaro::app
