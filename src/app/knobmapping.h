#pragma once
// Knob positions (0..100) to the picture's colour values and back. The way
// back is what SyncKnobs shows; it truncates where the values are multiples
// of a knob step and rounds (halves to even) where they are squares.
namespace vindaro::app {

int brightnessForKnob(int position);   // p * p: 0..10000
int contrastForKnob(int position);     // 200 * p: 0..20000
int hueForKnob(int position);          // round(3.6 * p) - 180: -180..180
int saturationForKnob(int position);   // 200 * p: 0..20000

int knobForBrightness(int brightness); // round(sqrt(b))
int knobForContrast(int contrast);     // c div 200
int knobForHue(int hue);               // (100 * h + 18000) div 360
int knobForSaturation(int saturation); // s div 200
int knobForRate(double rate);          // round(sqrt(2500 * r)), the inverse of max(p, 1)^2 / 2500
// The inverse of 10000 - (100 - p)^2 div 2: 0 for 0..5000 (silence), none
// (-1) outside 0..10000.
int knobForVolume(int volume);

}  // namespace vindaro::app
