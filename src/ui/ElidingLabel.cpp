#include "ui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

namespace joyra {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidingLabel::singleLineText() const
{
    // A line break from the zone server would make a second line the label has no room for.
    QString line = text();
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

QString ElidingLabel::shownText() const
{
    // elidedText steps back between grapheme clusters, so a syllable or an emoji is never halved.
    return fontMetrics().elidedText(singleLineText(), Qt::ElideRight, contentsRect().width());
}

QSize ElidingLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    size.setWidth(fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right());
    return size;
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // Whole, the label draws itself, so a selectable text still shows its selection.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace joyra
