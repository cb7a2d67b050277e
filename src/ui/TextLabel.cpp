/*
 * Paints a single plain line from a cached text layout and hands every other case to QLabel. Each
 * paint first asks paintsItself(), then reshapes the line only if its text, font or direction
 * changed, and finally places it by the label's alignment. Mouse selection is switched on at the
 * first press, double click or context menu, and from then on QLabel does the painting.
 */
#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLine>

#include <cmath>

namespace joyra {

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

void TextLabel::setSelectableByMouse()
{
    // Only notes the wish and shows the text cursor; the interaction flags stay as they are, so
    // paintsItself() can still hold.
    _selectableOnDemand = true;
    setCursor(Qt::IBeamCursor);
}

void TextLabel::becomeSelectable()
{
    // A selectable label keeps a whole text document for its text; it is made only for a label the user reaches for.
    if (!_selectableOnDemand)
        return;
    // Cleared first, so the switch happens once per setSelectableByMouse() call.
    _selectableOnDemand = false;
    setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByMouse);
}

void TextLabel::mousePressEvent(QMouseEvent* event)
{
    // Must precede the base handler, so that this same press can already begin a selection.
    becomeSelectable();
    QLabel::mousePressEvent(event);
}

void TextLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    becomeSelectable();
    QLabel::mouseDoubleClickEvent(event);
}

void TextLabel::contextMenuEvent(QContextMenuEvent* event)
{
    becomeSelectable();
    QLabel::contextMenuEvent(event);
}

bool TextLabel::paintsItself() const
{
    // A negative indent passes because QLabel adds an automatic one only inside a frame. An
    // ampersand matters only with a buddy, where it marks a mnemonic that has to be underlined.
    const Qt::TextInteractionFlags selectable =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return textFormat() == Qt::PlainText && !wordWrap() && !(textInteractionFlags() & selectable) &&
           frameShape() == QFrame::NoFrame && indent() <= 0 && margin() == 0 && pixmap().isNull() &&
           !text().contains(QLatin1Char('\n')) && !(buddy() && text().contains(QLatin1Char('&')));
}

void TextLabel::paintEvent(QPaintEvent* event)
{
    if (!paintsItself()) {
        QLabel::paintEvent(event);
        return;
    }
    if (text().isEmpty())
        return;
    // Text is never empty here while the cached text starts out empty, so the first paint always
    // shapes. Colour and widget size are not part of the key: the pen is set on each paint, and an
    // unwrapped line does not depend on the width.
    if (_shapedText != text() || _shapedFont != font() || _shapedDirection != layoutDirection()) {
        // The line as QPainter::drawText lays it out, shaped once: on whole pixels below the font's leading.
        _shaped.setText(text());
        _shaped.setFont(font());
        _shaped.setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(layoutDirection());
        _shaped.setTextOption(option);
        _shaped.beginLayout();
        QTextLine line = _shaped.createLine();
        qreal height = std::ceil(QFontMetricsF(font()).leading());
        if (line.isValid()) {
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            // The width the text really takes, not the line width set above; the alignment below
            // is worked out from it.
            _shapedWidth = line.naturalTextWidth();
        }
        _shaped.endLayout();
        _shapedHeight = height;
        _shapedText = text();
        _shapedFont = font();
        _shapedDirection = layoutDirection();
    }
    const QRect area = contentsRect();
    // As QLabel does: a plain text's own direction decides which side "leading" is.
    const Qt::Alignment align =
        QStyle::visualAlignment(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    qreal x = area.left();
    if (align & Qt::AlignRight)
        x += area.width() - _shapedWidth;
    else if (align & Qt::AlignHCenter)
        x += (area.width() - _shapedWidth) / 2;
    qreal y = area.top();
    if (align & Qt::AlignBottom)
        y += area.height() - _shapedHeight;
    else if (align & Qt::AlignVCenter)
        y += (area.height() - _shapedHeight) / 2;

    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Clipping is needed only when the line is larger than the area, so a line that fits skips it.
    if (_shapedWidth > area.width() || _shapedHeight > area.height())
        painter.setClipRect(area);
    _shaped.draw(&painter, QPointF(x, y));
}

} // namespace joyra
