/*
 * Converts between the 0..10000 volume scale and linear amplitude, both ways.
 */
#include "engine/graphsettings.h"

#include <algorithm>
#include <cmath>

namespace vindaro::engine {

double amplitudeForVolume(int volume)
{
    if (volume <= 0)
        return 0.0;
    return std::pow(10.0, (std::min(volume, 10000) - 10000) / 2000.0);
}

int volumeForAmplitude(double amplitude)
{
    if (!(amplitude > 0.0))
        return 0;
    // Amplitude 0.1 gives 8000; any positive amplitude clamps to at least 1, so only zero is
    // silence.
    const long v = std::lround(10000.0 + 2000.0 * std::log10(amplitude));
    return int(std::clamp(v, 1L, 10000L));
}

}  // namespace vindaro::engine
