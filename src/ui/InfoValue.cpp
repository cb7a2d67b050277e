/*
 * Draws a bordered box whose text wraps to the width left beside an optional button. Measuring and
 * painting both take the string from displayedText(), the width from textWidthFor() and the lines
 * from layOut(), so the height reported to the parent layout matches what is drawn; a change to
 * one path must reach the other. Setters that alter the content ask for a new layout as well as a
 * repaint.
 */
#include "ui/InfoValue.h"

#include "ui/Graphemes.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace joyra {

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 10;
constexpr int buttonGap = 4;
const QChar bullet(0x2022);

// Lays the text out in lines of at most that width, breaking inside a word when a word is longer than a line.
// Returns the height the lines take.
qreal layOut(QTextLayout& layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        // An invalid line means the text is used up. The width must be set before the height is
        // read, because it decides what the line holds.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

InfoValue::InfoValue(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(theme::valueHeight);
}

void InfoValue::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void InfoValue::setMasked(bool masked)
{
    if (masked == _masked)
        return;
    _masked = masked;
    // The bullets can wrap into a different number of lines than the text, so the height may
    // change too.
    updateGeometry();
    update();
}

QString InfoValue::displayedText() const
{
    return _masked ? QString(graphemes::count(_text), bullet) : _text;
}

void InfoValue::setTrailingButton(QAbstractButton* button)
{
    _button = button;
    if (!button)
        return;
    button->setParent(this);
    button->show();
    // Placed here as well as on resize, since adding a button need not resize the box.
    placeButton();
    updateGeometry();
    update();
}

// With a button 24 wide, a box of 240 leaves 240 - 24 - 28 = 188 for text. The floor of 1 keeps
// the line width positive in a very narrow box.
int InfoValue::textWidthFor(int width) const
{
    int textWidth = width - 2 * horizontalPadding;
    if (_button)
        textWidth -= _button->sizeHint().width() + buttonGap;
    return std::max(textWidth, 1);
}

int InfoValue::heightForWidth(int width) const
{
    // An empty text still counts as one line of the font.
    int textHeight = fontMetrics().height();
    const QString shown = displayedText();
    if (!shown.isEmpty()) {
        QTextLayout layout(shown, font());
        textHeight = static_cast<int>(std::ceil(layOut(layout, textWidthFor(width))));
    }
    return std::max(theme::valueHeight, textHeight + 2 * verticalPadding);
}

QSize InfoValue::sizeHint() const
{
    // A modest width: the box grows with its column, and long texts wrap instead of widening the page.
    const int width = 240;
    return QSize(width, heightForWidth(width));
}

QSize InfoValue::minimumSizeHint() const
{
    // Keeps 24 pixels for text between the paddings, beside the button if there is one; the text
    // wraps to fit.
    const int width = 2 * horizontalPadding + (_button ? _button->sizeHint().width() + buttonGap : 0) + 24;
    return QSize(width, theme::valueHeight);
}

void InfoValue::placeButton()
{
    if (!_button)
        return;
    const QSize size = _button->sizeHint();
    // The button sits 6 pixels from the right edge, half the text's padding: in a box of 240, one
    // 24 wide starts at 210, while the text ends at 200.
    _button->setGeometry(width() - horizontalPadding / 2 - size.width(), (height() - size.height()) / 2, size.width(),
                         size.height());
}

void InfoValue::resizeEvent(QResizeEvent* event)
{
    placeButton();
    QWidget::resizeEvent(event);
}

void InfoValue::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void InfoValue::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::cardBorder, 1));
    painter.setBrush(theme::valueFill);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::valueRadius, theme::valueRadius);

    const QString shown = displayedText();
    if (shown.isEmpty())
        return;
    QTextLayout layout(shown, font());
    const qreal textHeight = layOut(layout, textWidthFor(width()));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // Centres the text but never above the padding: at height 60, text 20 high starts at 20, and
    // text 50 high at 10 rather than 5.
    const qreal top = std::max<qreal>(verticalPadding, (height() - textHeight) / 2.0);
    layout.draw(&painter, QPointF(horizontalPadding, top));
}

} // namespace joyra
