#include "ui/PageScroll.h"

#include "ui/ContentColumn.h"
#include "ui/Theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace joyra {

PageScroll::PageScroll(const QString& objectName, QWidget* page) : _area(new QScrollArea(page))
{
    _area->setObjectName(objectName);
    _area->setWidgetResizable(true);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setFocusPolicy(Qt::NoFocus);
    _content = new ContentColumn(theme::readingColumnWidth, _area);
    _content->centreIn(_area);
    _cards = _content->body();
    _cards->setContentsMargins(theme::pageMargin, theme::pageMargin, theme::pageMargin, theme::pageMargin);
    _cards->setSpacing(0);
}

} // namespace joyra
