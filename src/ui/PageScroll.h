#pragma once

#include <QString>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace joyra {

class ContentColumn;

// The scrolling body of a settings page. The cards keep to a reading column in the middle of a wide window, within
// the page's margins; the area scrolls across the whole page and is no stop of its own for Tab: the keyboard moves
// through the page's controls, and the area follows them. The page adds its cards to cards() and then sets
// content as the area's widget.
class PageScroll
{
public:
    PageScroll(const QString& objectName, QWidget* page);

    QScrollArea* area() const { return _area; }
    ContentColumn* content() const { return _content; }
    QVBoxLayout* cards() const { return _cards; }

private:
    QScrollArea* _area;
    ContentColumn* _content;
    QVBoxLayout* _cards;
};

} // namespace joyra
