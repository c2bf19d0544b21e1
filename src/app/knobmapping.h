#pragma once
// Knob positions (0..100) to engine values and back, each mapping beside its
// inverse. The way back is what SyncKnobs shows; it truncates where the
// values are multiples of a knob step and rounds (halves to even) where they
// are squares.
namespace vindaro::app {

int brightnessForKnob(int position);   // p * p: 0..10000
int knobForBrightness(int brightness); // round(sqrt(b))

int contrastForKnob(int position);     // 200 * p: 0..20000
int knobForContrast(int contrast);     // c div 200

int hueForKnob(int position);          // round(3.6 * p) - 180: -180..180
int knobForHue(int hue);               // (100 * h + 18000) div 360

int saturationForKnob(int position);   // 200 * p: 0..20000
int knobForSaturation(int saturation); // s div 200

double rateForKnob(int position);      // max(p, 1)^2 / 2500: 0.0004..4.0, 1.0 at 50
int knobForRate(double rate);          // round(sqrt(2500 * r))

// The volume the knob stands for on the 0..10000 scale: 10000 - (100 - p)^2 div 2.
int volumeForKnob(int position);
// The inverse: 0 for 0..5000 (silence), none (-1) outside 0..10000.
int knobForVolume(int volume);
// What is sent for the knob: its volume, or 0 (silence) at 5000 and below.
int audibleVolumeForKnob(int position);

}  // namespace vindaro::app
