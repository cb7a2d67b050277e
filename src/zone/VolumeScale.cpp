#include "zone/VolumeScale.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace joyra {

VolumeReading readVolume(double v)
{
    if (!std::isfinite(v))
        v = 0.0;
    const double percent = std::round(v / percentPerVolumeStep) * percentPerVolumeStep;
    if (percent > double(INT_MAX) || percent < double(INT_MIN))
        v = 0.0;
    VolumeReading reading;
    reading.sliderValue = v / percentPerVolumeStep;
    reading.percent = static_cast<int>(std::round(v / percentPerVolumeStep) * percentPerVolumeStep);
    reading.thumbStep = thumbStepFor(reading.sliderValue);
    return reading;
}

int thumbStepFor(double sliderValue)
{
    if (!std::isfinite(sliderValue))
        return 0;
    return static_cast<int>(std::clamp(std::round(sliderValue), 0.0, double(volumeSteps)));
}

int percentForStep(int step)
{
    return step * percentPerVolumeStep;
}

} // namespace joyra
