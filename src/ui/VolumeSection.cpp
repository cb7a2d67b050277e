#include "ui/VolumeSection.h"

#include "ui/AccentSlider.h"
#include "ui/Icons.h"
#include "ui/SectionTitle.h"
#include "ui/Theme.h"
#include "zone/VolumeScale.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace joyra {

VolumeSection::VolumeSection(Reach reach, const QColor& accent, int step, QWidget* parent) : SectionCard(parent)
{
    setObjectName(QStringLiteral("volumeCard"));
    body()->addWidget(
        new SectionTitle(symbolIcon(Symbol::VolumeUp, theme::text), tr("볼륨"), std::nullopt, Qt::PlainText, this));
    if (reach == Reach::ManyDevices) {
        _change = new QCheckBox(tr("변경"), this);
        _change->setObjectName(QStringLiteral("volumeChange"));
        _change->setAccessibleName(tr("볼륨 변경"));
        body()->addWidget(_change);
    } else {
        body()->addSpacing(theme::gap);
    }

    _percent = new QLabel(this);
    _percent->setObjectName(QStringLiteral("volumePercent"));
    _percent->setTextFormat(Qt::PlainText);
    _percent->setAlignment(Qt::AlignCenter);
    if (reach == Reach::OneDevice) {
        QFont font = _percent->font();
        font.setPointSizeF(font.pointSizeF() * theme::displayScale);
        font.setBold(true);
        _percent->setFont(font);
    } else {
        _percent->setWordWrap(true);
    }
    body()->addWidget(_percent);

    _slider = new AccentSlider(accent, this);
    _slider->setObjectName(QStringLiteral("volumeSlider"));
    _slider->setAccessibleName(tr("볼륨"));
    _slider->setRange(0, volumeSteps);
    _slider->setSingleStep(1);
    _slider->setPageStep(2);
    _slider->setValue(step);
    body()->addWidget(_slider);
}

} // namespace joyra
