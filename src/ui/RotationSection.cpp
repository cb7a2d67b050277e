#include "ui/RotationSection.h"

#include "ui/AccentRadio.h"
#include "ui/IconView.h"
#include "ui/Icons.h"
#include "ui/SectionTitle.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace joyra {

namespace {

// A click on a rotation's arrow picks that rotation, as a click on its radio does: the arrow is what the operator
// aims at.
class ArrowClicks : public QObject
{
public:
    ArrowClicks(QWidget* arrow, AccentRadio* radio) : QObject(arrow), _radio(radio) { arrow->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* arrow = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && arrow->rect().contains(mouse->position().toPoint())) {
            _radio->setFocus(Qt::MouseFocusReason);
            _radio->click();
        }
        return false;
    }

private:
    AccentRadio* _radio;
};

} // namespace

RotationSection::RotationSection(Reach reach, const QString& subtitle, int rotation, QWidget* parent)
    : SectionCard(parent)
{
    setObjectName(QStringLiteral("rotationCard"));
    body()->addWidget(new SectionTitle(symbolIcon(Symbol::ScreenRotation, theme::text), tr("화면 회전"), subtitle,
                                       Qt::PlainText, this));
    const bool one = reach == Reach::OneDevice;
    if (one) {
        body()->addSpacing(theme::gap);
    } else {
        _change = new QCheckBox(tr("변경"), this);
        _change->setObjectName(QStringLiteral("rotationChange"));
        _change->setAccessibleName(tr("화면 회전 변경"));
        body()->addWidget(_change);
    }

    const std::array<Symbol, 4> arrows{Symbol::ArrowUpward, Symbol::ArrowForward, Symbol::ArrowDownward,
                                       Symbol::ArrowBack};
    const std::array<QString, 4> names{tr("위쪽"), tr("오른쪽"), tr("아래쪽"), tr("왼쪽")};
    _group = new QButtonGroup(this);
    _group->setExclusive(true);
    const bool known = rotation >= 0 && rotation < 4;
    auto* row = new QHBoxLayout;
    if (one)
        row->setSpacing(0);
    for (int value = 0; value < 4; ++value) {
        auto* column = new QVBoxLayout;
        if (one)
            column->setSpacing(0);
        auto* radio = new AccentRadio(theme::hopmatAccent, this);
        radio->setObjectName(QStringLiteral("rotationRadio%1").arg(value));
        radio->setAccessibleName(names.at(value));
        // The direction is the rotation: a screen reader says which setting it is.
        radio->setAccessibleDescription(tr("화면 회전"));
        radio->setToolTip(names.at(value));
        radio->setChecked(known && value == rotation);
        radio->setFocusPolicy(value == (known ? rotation : 0) ? Qt::StrongFocus : Qt::ClickFocus);
        _group->addButton(radio, value);
        _radios.at(value) = radio;
        column->addWidget(radio, 0, Qt::AlignHCenter);
        if (one) {
            auto* arrow = new IconView(symbolIcon(arrows.at(value), theme::hopmatAccent), 28, this);
            arrow->setObjectName(QStringLiteral("rotationArrow%1").arg(value));
            arrow->setCursor(Qt::PointingHandCursor);
            new ArrowClicks(arrow, radio);
            column->addWidget(arrow, 0, Qt::AlignHCenter);
        } else {
            auto* label = new QLabel(names.at(value), this);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignHCenter);
            column->addWidget(label);
        }
        row->addLayout(column, 1);
    }
    body()->addLayout(row);
}

} // namespace joyra
