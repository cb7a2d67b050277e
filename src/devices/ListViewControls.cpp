#include "devices/ListViewControls.h"

#include "ui/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace joyra {

namespace {

QToolButton* toggle(const QString& text, const QString& accessibleName, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    theme::setRole(button, theme::toggleButton);
    return button;
}

} // namespace

ListViewControls::ListViewControls(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("listViewControls"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::gap / 2);
    _cardsButton = toggle(tr("카드"), tr("카드로 보기"), QStringLiteral("cardsViewButton"), this);
    _tableButton = toggle(tr("표"), tr("표로 보기"), QStringLiteral("tableViewButton"), this);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(_cardsButton);
    group->addButton(_tableButton);
    _cardsButton->setChecked(true);
    layout->addWidget(_cardsButton);
    layout->addWidget(_tableButton);
    layout->addSpacing(theme::gap);
    _exportButton = new QToolButton(this);
    _exportButton->setObjectName(QStringLiteral("exportButton"));
    _exportButton->setText(tr("내보내기…"));
    _exportButton->setAccessibleName(tr("내보내기"));
    _exportButton->setToolTip(tr("보이는 목록을 CSV 파일로 내보냅니다. 선택한 장치가 있으면 그 장치만 (Ctrl+E)"));
    _exportButton->setFocusPolicy(Qt::StrongFocus);
    _exportButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    theme::setRole(_exportButton, theme::toggleButton);
    layout->addWidget(_exportButton);

    connect(_tableButton, &QToolButton::toggled, this, [this](bool table) { emit viewChosen(table); });
    connect(_exportButton, &QToolButton::clicked, this, &ListViewControls::exportRequested);
}

bool ListViewControls::tableChosen() const
{
    return _tableButton->isChecked();
}

void ListViewControls::showTableChosen(bool table)
{
    const QSignalBlocker quiet(_tableButton);
    (table ? _tableButton : _cardsButton)->setChecked(true);
}

} // namespace joyra
