#include "ui/PageHeader.h"

#include "ui/ContentColumn.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace joyra {

PageHeader::PageHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(theme::headerHeight);
    auto* outer = new CentredColumnLayout(this, theme::readingColumnWidth);
    auto* rowWidget = new QWidget(this);
    rowWidget->setObjectName(QStringLiteral("appBarRow"));
    outer->addWidget(rowWidget);
    _row = new QHBoxLayout(rowWidget);
    _row->setContentsMargins(4, 0, theme::pageMargin, 0);
    _row->setSpacing(4);

    _backButton = new QToolButton(this);
    _backButton->setObjectName(QStringLiteral("backButton"));
    _backButton->setIcon(symbolIcon(Symbol::ArrowBack, theme::text));
    _backButton->setIconSize(QSize(theme::iconSize, theme::iconSize));
    _backButton->setAutoRaise(true);
    _backButton->setToolTip(tr("뒤로"));
    _backButton->setAccessibleName(tr("뒤로"));
    _backButton->setFixedSize(44, 44);
    _row->addWidget(_backButton, 0, Qt::AlignVCenter);
}

} // namespace joyra
