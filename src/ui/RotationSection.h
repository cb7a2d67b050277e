#pragma once

#include "ui/SectionCard.h"

#include <array>

class QButtonGroup;
class QCheckBox;

namespace joyra {

class AccentRadio;

// The screen-rotation card of a settings page: its title with the page's subtitle and one radio per direction (0 to
// 3: up, right, down, left). For one device each radio stands over its arrow, which picks it too; for many devices
// over its name, with a "변경" switch under the title.
class RotationSection : public SectionCard
{
    Q_OBJECT
public:
    enum class Reach
    {
        OneDevice,
        ManyDevices,
    };

    // The radio of `rotation` starts checked; none for a rotation outside 0 to 3. Tab enters the row on the checked
    // radio (on the first when none is), the arrow keys move within it.
    RotationSection(Reach reach, const QString& subtitle, int rotation, QWidget* parent);

    // The radios' ids are their rotations.
    QButtonGroup* group() const { return _group; }
    const std::array<AccentRadio*, 4>& radios() const { return _radios; }
    // Null for one device.
    QCheckBox* changeSwitch() const { return _change; }

private:
    QButtonGroup* _group;
    std::array<AccentRadio*, 4> _radios{};
    QCheckBox* _change = nullptr;
};

} // namespace joyra
