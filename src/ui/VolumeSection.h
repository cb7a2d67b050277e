#pragma once

#include "ui/SectionCard.h"

class QCheckBox;
class QColor;
class QLabel;

namespace joyra {

class AccentSlider;

// The volume card of a settings page: its title, the percentage, and the slider on the 0 to 20 scale in the family's
// accent. For many devices at once it has a "변경" switch under the title and shows the percentage in body type; for
// one device the percentage stands large.
class VolumeSection : public SectionCard
{
    Q_OBJECT
public:
    enum class Reach
    {
        OneDevice,
        ManyDevices,
    };

    VolumeSection(Reach reach, const QColor& accent, int step, QWidget* parent);

    AccentSlider* slider() const { return _slider; }
    QLabel* percentLabel() const { return _percent; }
    // Null for one device.
    QCheckBox* changeSwitch() const { return _change; }

private:
    AccentSlider* _slider;
    QLabel* _percent;
    QCheckBox* _change = nullptr;
};

} // namespace joyra
