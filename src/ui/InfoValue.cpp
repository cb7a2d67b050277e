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
// A line width no value reaches: the text laid out on one line at its natural width.
constexpr qreal unbounded = 1e6;

// Lays the text out in lines of at most that width, breaking inside a word when a word is longer than a line.
// Returns the height the lines take.
qreal layOut(QTextLayout& layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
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
    _measuredWidth = -1;
    updateGeometry();
    update();
}

void InfoValue::setMasked(bool masked)
{
    if (masked == _masked)
        return;
    _masked = masked;
    _measuredWidth = -1;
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
    _measuredWidth = -1;
    placeButton();
    updateGeometry();
    update();
}

int InfoValue::textWidthFor(int width) const
{
    int textWidth = width - 2 * horizontalPadding;
    if (_button)
        textWidth -= _button->sizeHint().width() + buttonGap;
    return std::max(textWidth, 1);
}

qreal InfoValue::layOutText(int textWidth) const
{
    // One layout kept for the text shown, shaped once. Most values fit on one line: laid out once at their natural
    // width, they need no new line breaks for any width they fit in, only for a narrower one.
    const QString shown = displayedText();
    if (shown != _layout.text() || font() != _layoutFont) {
        _layout.setText(shown);
        _layout.setFont(font());
        _layoutFont = font();
        _layoutWidth = -1;
        _oneLineHeight = layOut(_layout, unbounded);
        _naturalWidth = _layout.lineCount() == 1 ? _layout.lineAt(0).naturalTextWidth() : -1;
        _layoutWidth = oneLine;
    }
    if (_naturalWidth >= 0 && textWidth >= _naturalWidth) {
        if (_layoutWidth != oneLine) {
            layOut(_layout, unbounded);
            _layoutWidth = oneLine;
        }
        return _oneLineHeight;
    }
    if (textWidth != _layoutWidth) {
        _layoutHeight = layOut(_layout, textWidth);
        _layoutWidth = textWidth;
    }
    return _layoutHeight;
}

int InfoValue::textHeightFor(int textWidth) const
{
    if (displayedText().isEmpty())
        return fontMetrics().height();
    return static_cast<int>(std::ceil(layOutText(textWidth)));
}

int InfoValue::heightForWidth(int width) const
{
    // Layouts ask again and again for the same widths; laying the text out is the costly part.
    if (width != _measuredWidth) {
        _measuredWidth = width;
        _measuredHeight = std::max(theme::valueHeight, textHeightFor(textWidthFor(width)) + 2 * verticalPadding);
    }
    return _measuredHeight;
}

QSize InfoValue::sizeHint() const
{
    // A modest width: the box grows with its column, and long texts wrap instead of widening the page.
    const int width = 240;
    return QSize(width, heightForWidth(width));
}

QSize InfoValue::minimumSizeHint() const
{
    const int width = 2 * horizontalPadding + (_button ? _button->sizeHint().width() + buttonGap : 0) + 24;
    return QSize(width, theme::valueHeight);
}

void InfoValue::placeButton()
{
    if (!_button)
        return;
    const QSize size = _button->sizeHint();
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
    if (event->type() == QEvent::FontChange) {
        _measuredWidth = -1;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void InfoValue::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FrameCache::paint(painter, rect(), {theme::valueFill, theme::cardBorder, qreal(theme::valueRadius), 0, {}, 0});

    if (displayedText().isEmpty())
        return;
    const qreal textHeight = layOutText(textWidthFor(width()));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const qreal top = std::max<qreal>(verticalPadding, (height() - textHeight) / 2.0);
    _layout.draw(&painter, QPointF(horizontalPadding, top));
}

} // namespace joyra
