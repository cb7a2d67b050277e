#include "devices/DeviceRemarkField.h"

#include "ui/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

#include <utility>

namespace joyra {

DeviceRemarkField::DeviceRemarkField(const QString& initialText, Submit onSubmit, QWidget* parent)
    : QPlainTextEdit(parent), _onSubmit(std::move(onSubmit)), _editStart(initialText)
{
    setObjectName(QStringLiteral("memoField"));
    setAccessibleName(tr("메모"));
    // The outline is painted by event() around a viewport inset by the padding, the way the card paints it while
    // no field is open, so opening the field does not move the text.
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(theme::memoPadding, theme::memoPadding, theme::memoPadding, theme::memoPadding);
    document()->setDocumentMargin(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setAutoFillBackground(false);
    setPlainText(initialText);
    moveCursor(QTextCursor::End);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { emit edited(toPlainText()); });
    // Lines come and go as the text is typed and as it wraps anew.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &DeviceRemarkField::grow);
    // After the edit has scrolled the text to its cursor.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &DeviceRemarkField::grow, Qt::QueuedConnection);
}

void DeviceRemarkField::cancelEdit()
{
    _cancelled = true;
    setText(_onCancel ? _onCancel(_editStart) : _editStart);
}

void DeviceRemarkField::placeAt(const QRect& cardPlace)
{
    _cardPlace = cardPlace;
    grow();
}

int DeviceRemarkField::wantedHeight() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines < maxLines; block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    const int base = fieldHeight(fontMetrics());
    // The lines start a few pixels down, and the text cursor reaches under the last line's spacing.
    return std::max(base, std::min(lines, maxLines) * fontMetrics().lineSpacing() + 2 * theme::memoPadding + 4);
}

void DeviceRemarkField::grow()
{
    if (_cardPlace.isEmpty())
        return;
    QRect place = _cardPlace;
    place.setHeight(std::max(_cardPlace.height(), wantedHeight()));
    // Near the bottom of the list the field grows upwards instead, so that its last line stays in sight.
    if (parentWidget() && place.bottom() >= parentWidget()->height())
        place.moveBottom(std::max(_cardPlace.bottom(), parentWidget()->height() - 1));
    if (place != geometry())
        setGeometry(place);
    // The lines scrolled while the field was shorter: now that they all show, from the first.
    if (place.height() > _cardPlace.height() && wantedHeight() < maxLines * fontMetrics().lineSpacing())
        verticalScrollBar()->setValue(0);
    // Over the cards below it while it is taller than its place.
    raise();
}

void DeviceRemarkField::setText(const QString& text)
{
    if (text == toPlainText())
        return;
    const QSignalBlocker blocker(this);
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void DeviceRemarkField::placeCursorAt(const QPoint& globalPosition)
{
    setTextCursor(cursorForPosition(viewport()->mapFromGlobal(globalPosition)));
}

int DeviceRemarkField::fieldHeight(const QFontMetrics& metrics)
{
    return 2 * metrics.lineSpacing() + 2 * theme::memoPadding;
}

void DeviceRemarkField::paintOutline(QPainter& painter, const QRectF& rect, const QPalette& palette, bool focused)
{
    const qreal width = focused ? theme::focusRingWidth : 1.0;
    const QRectF box = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focused ? theme::focusRing : theme::fieldBorder, width));
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawRoundedRect(box, theme::fieldRadius, theme::fieldRadius);
    painter.restore();
}

bool DeviceRemarkField::event(QEvent* event)
{
    // The field's own paint event (the viewport paints the text): only the outline, which no frame style draws.
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        paintOutline(painter, rect(), palette(), hasFocus());
        return true;
    }
    return QPlainTextEdit::event(event);
}

void DeviceRemarkField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Another window taking over, or the field's own context menu, leaves the focus in the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (_onSubmit && !_cancelled)
        _onSubmit(toPlainText());
}

} // namespace joyra
