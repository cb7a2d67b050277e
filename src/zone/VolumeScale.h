#pragma once

namespace joyra {

// The volume slider's scale: 0 to 20 steps, one step being 5 %.
constexpr int volumeSteps = 20;
constexpr int percentPerVolumeStep = 5;

// The volume as a page reads it from a record.
struct VolumeReading
{
    // v / 5, not rounded and not clamped.
    double sliderValue = 0.0;
    // round(v / 5) × 5, a half rounding away from zero; not clamped.
    int percent = 0;
    // The step the thumb is drawn on: the nearest one, at the nearer end outside 0 to 20.
    int thumbStep = 0;
};
// The reading of a stored volume v. A volume whose percentage does not fit an int reads as 0, as a rotation beyond
// int does.
VolumeReading readVolume(double v);
// The step nearest to a slider value, at the nearer end outside 0 to 20.
int thumbStepFor(double sliderValue);
// The percentage of a slider position moved by the operator.
int percentForStep(int step);

} // namespace joyra
