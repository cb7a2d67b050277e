#include "devices/DeviceCardDelegate.h"

#include "devices/DeviceListModel.h"
#include "devices/DeviceRemarkField.h"
#include "protocol/DisplayText.h"
#include "ui/DevicePictures.h"
#include "ui/FrameCache.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace joyra {

namespace {

// Texts from the zone server can be any length. No card is wide enough to show more than this many characters of
// one line, so a longer text is cut here, which keeps eliding it as cheap as eliding a short one.
constexpr qsizetype maxLineLength = 512;
// The memo shows two wrapped lines at most.
constexpr qsizetype maxMemoLength = 1024;

QFont scaled(QFont font, qreal factor, bool bold)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    font.setBold(bold);
    return font;
}

// The text cut to at most `limit` UTF-16 units, never inside a surrogate pair, with an ellipsis where it was cut.
QString cut(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

bool breaksLine(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// One line of plain text: control characters and line breaks become spaces, and direction controls go.
QString singleLine(const QString& text)
{
    QString line = displayText(cut(text, maxLineLength));
    for (QChar& c : line) {
        if (breaksLine(c))
            c = QLatin1Char(' ');
    }
    return line;
}

// The memo as QTextLayout wraps it: its line breaks as line separators, other control characters as spaces.
QString memoLines(const QString& text)
{
    QString lines = displayText(cut(text, maxMemoLength));
    for (QChar& c : lines) {
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
        else if (c != QChar::LineSeparator && breaksLine(c))
            c = QLatin1Char(' ');
    }
    return lines;
}

void drawLine(QPainter* painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(singleLine(text), Qt::ElideRight, rect.width());
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The memo wrapped like the field wraps it, two lines at most; the second is elided when more follows.
void drawMemo(QPainter* painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QString lines = memoLines(text);
    const QFontMetrics metrics(font);
    QTextLayout layout(lines, font, painter->device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return;
    }
    first.setLineWidth(rect.width());
    first.setPosition(QPointF(0, 0));
    QTextLine second = layout.createLine();
    if (second.isValid()) {
        second.setLineWidth(rect.width());
        second.setPosition(QPointF(0, metrics.lineSpacing()));
    }
    layout.endLayout();

    painter->setFont(font);
    painter->setPen(color);
    first.draw(painter, rect.topLeft());
    if (!second.isValid())
        return;
    if (second.textStart() + second.textLength() >= lines.size()) {
        second.draw(painter, rect.topLeft());
        return;
    }
    QString rest = lines.mid(second.textStart(), second.textLength());
    while (!rest.isEmpty() && (rest.back() == QChar::LineSeparator || rest.back().isSpace()))
        rest.chop(1);
    // The second line ends in an ellipsis: there is more than the field shows without scrolling.
    const QString elided = metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, rect.width());
    const QRect secondRect(rect.left(), rect.top() + metrics.lineSpacing(), rect.width(), metrics.lineSpacing());
    painter->drawText(secondRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
}

} // namespace

DeviceCardDelegate::DeviceCardDelegate(QObject* parent) : QStyledItemDelegate(parent)
{}

int DeviceCardDelegate::pageWidth(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->width() : option.rect.width();
}

void DeviceCardDelegate::setModel(DeviceListModel* model)
{
    _model = model;
}

const DeviceCardDelegate::Metrics& DeviceCardDelegate::metrics(const QFont& font) const
{
    if (_haveMetrics && _metrics.base == font)
        return _metrics;
    Metrics m;
    m.base = font;
    m.heading = scaled(font, 1.0, true);
    m.label = scaled(font, theme::largeScale, true);
    m.headingLine = QFontMetrics(m.heading).lineSpacing();
    m.labelLine = QFontMetrics(m.label).lineSpacing();
    m.line = QFontMetrics(font).lineSpacing();
    m.memoHeight = DeviceRemarkField::fieldHeight(QFontMetrics(font));
    m.textBlock = m.labelLine + m.line;
    const int picture = theme::devicePictureSize;
    const int textTop = qMax(0, (picture - m.textBlock) / 2);
    m.cardHeight = 2 * theme::cardPadding + qMax(picture, m.textBlock);
    m.memoCardHeight =
        2 * theme::cardPadding + qMax(picture, textTop + m.textBlock + theme::memoPadding + m.memoHeight);
    _metrics = m;
    _haveMetrics = true;
    return _metrics;
}

static QString unsavedMarkText()
{
    return QCoreApplication::translate("DeviceCardDelegate", "메모 저장 안 됨");
}

static QString retryText()
{
    return QCoreApplication::translate("DeviceCardDelegate", "다시 시도");
}

DeviceCardDelegate::Layout DeviceCardDelegate::layout(const QRect& row, int pageWidth, int shape, const Metrics& m,
                                                      bool unsaved) const
{
    Layout result;
    int y = row.top();
    // Cards and headings keep to the list's column, centred in the page like the ID line and selectors above them:
    // the page's width counts, scroll bar included, so the two columns line up. Near the scroll bar the card keeps
    // the page margin from it.
    const int page = qMax(pageWidth, row.width());
    const int column = qMin(page, theme::listColumnWidth);
    const int left = row.left() + (page - column) / 2 + theme::pageMargin;
    const int right = qMin(left + column - 2 * theme::pageMargin, row.right() + 1 - theme::pageMargin);
    const int width = qMax(0, right - left);
    if (shape & DeviceListModel::HeadingShape) {
        y += theme::headingTopGap;
        const int lines = (shape & DeviceListModel::TwoLineHeading) ? 2 : 1;
        result.heading = QRect(left, y, width, lines * m.headingLine);
        y += lines * m.headingLine + theme::headingBottomGap;
    }
    if (!(shape & DeviceListModel::CardShape))
        return result;

    const bool memo = shape & DeviceListModel::MemoShape;
    result.card = QRect(left, y, width, memo ? m.memoCardHeight : m.cardHeight);
    const QRect inner =
        result.card.adjusted(theme::cardPadding, theme::cardPadding, -theme::cardPadding, -theme::cardPadding);
    const int picture = theme::devicePictureSize;
    result.picture = QRect(inner.left(), inner.top(), picture, picture);
    result.indicator = QRect(inner.right() - theme::iconSize + 1, result.picture.center().y() - theme::iconSize / 2 + 1,
                             theme::iconSize, theme::iconSize);
    const int columnLeft = result.picture.right() + 1 + theme::sectionGap;
    const int columnWidth = qMax(0, result.indicator.left() - theme::sectionGap - columnLeft);
    const int textTop = inner.top() + qMax(0, (picture - m.textBlock) / 2);
    result.label = QRect(columnLeft, textTop, columnWidth, m.labelLine);
    result.mac = QRect(columnLeft, textTop + m.labelLine, columnWidth, m.line);
    if (memo)
        result.memo = QRect(columnLeft, result.mac.bottom() + 1 + theme::memoPadding, columnWidth, m.memoHeight);
    if (memo && unsaved) {
        // The MAC gives up the end of its line: it is short, and the mark must show whatever the width.
        const QFontMetrics metrics(m.base);
        const int retryWidth = metrics.horizontalAdvance(retryText()) + 2 * theme::memoPadding;
        const int markWidth = metrics.horizontalAdvance(unsavedMarkText());
        result.retry = QRect(result.mac.right() + 1 - retryWidth, result.mac.top(), retryWidth, m.line);
        const int markLeft = std::max(result.mac.left(), result.retry.left() - theme::gap - markWidth);
        result.unsavedMark = QRect(markLeft, result.mac.top(), result.retry.left() - theme::gap - markLeft, m.line);
        result.mac.setRight(std::max(result.mac.left(), markLeft - theme::gap) - 1);
    }
    return result;
}

DeviceCardDelegate::Layout DeviceCardDelegate::layoutOf(const QStyleOptionViewItem& option,
                                                        const QModelIndex& index) const
{
    const int shape = index.data(DeviceListModel::ShapeRole).toInt();
    const bool unsaved =
        (shape & DeviceListModel::MemoShape) && !index.data(DeviceListModel::MemoUnsavedRole).toString().isEmpty();
    return layout(option.rect, pageWidth(option), shape, metrics(option.font), unsaved);
}

int DeviceCardDelegate::shapeOf(const QModelIndex& index) const
{
    // Laying out the list asks every row for its size: straight from the model, without a QVariant, where possible.
    if (_model && index.model() == _model)
        return _model->shape(index.row());
    return index.data(DeviceListModel::ShapeRole).toInt();
}

QSize DeviceCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Metrics& m = metrics(option.font);
    const int shape = shapeOf(index);
    int height = 0;
    if (shape & DeviceListModel::HeadingShape) {
        const int lines = (shape & DeviceListModel::TwoLineHeading) ? 2 : 1;
        height += theme::headingTopGap + lines * m.headingLine + theme::headingBottomGap;
    }
    if (shape & DeviceListModel::CardShape)
        height += ((shape & DeviceListModel::MemoShape) ? m.memoCardHeight : m.cardHeight) + theme::cardGap;
    // No width of its own: the list makes every row as wide as its viewport and never scrolls sideways.
    return QSize(0, height);
}

QRect DeviceCardDelegate::cardRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return layoutOf(option, index).card;
}

QRect DeviceCardDelegate::memoRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return layoutOf(option, index).memo;
}

QRect DeviceCardDelegate::retryRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return layoutOf(option, index).retry;
}

QPixmap DeviceCardDelegate::indicator(bool online, qreal devicePixelRatio) const
{
    if (_indicatorRatio != devicePixelRatio) {
        const QSize size(theme::iconSize, theme::iconSize);
        _onlineIndicator = symbolIcon(Symbol::WifiTethering, theme::online).pixmap(size, devicePixelRatio);
        _offlineIndicator = symbolIcon(Symbol::WifiTetheringOff, theme::offline).pixmap(size, devicePixelRatio);
        _indicatorRatio = devicePixelRatio;
    }
    return online ? _onlineIndicator : _offlineIndicator;
}

namespace {

// A card whose settings the zone server was not seen to store carries a warning disc with "!" before its online
// indicator; the label and the MAC give way to it. The text of the mark is the row's tooltip and accessible text.
QRect notStoredSaveMark(const QRect& indicator)
{
    const int size = theme::iconSize - 4;
    return QRect(indicator.left() - theme::gap - size, indicator.center().y() - size / 2 + 1, size, size);
}

// A card picked for a bulk change carries a check mark on its picture's upper left corner, where it reads first
// and takes nothing from the texts. Its name for screen readers is in the card's accessible text.
QRect checkMark(const QRect& picture)
{
    const int size = theme::iconSize - 2;
    return QRect(picture.left() - size / 4, picture.top() - size / 4, size, size);
}

void paintCheckMark(QPainter* painter, const QRect& mark)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(mark).adjusted(0.75, 0.75, -0.75, -0.75);
    painter->setPen(QPen(theme::cardFill, 1.5));
    painter->setBrush(theme::primary);
    painter->drawEllipse(disc);
    const qreal w = disc.width();
    QPainterPath tick;
    tick.moveTo(disc.left() + 0.27 * w, disc.top() + 0.52 * w);
    tick.lineTo(disc.left() + 0.44 * w, disc.top() + 0.68 * w);
    tick.lineTo(disc.left() + 0.74 * w, disc.top() + 0.36 * w);
    painter->setPen(QPen(theme::cardFill, qMax(1.5, w / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
    painter->restore();
}

void paintNotStoredSaveMark(QPainter* painter, const QRect& mark, QFont font)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme::warning);
    painter->drawEllipse(mark);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(mark, Qt::AlignCenter, QStringLiteral("!"));
    painter->restore();
}

} // namespace

void DeviceCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int shape = index.data(DeviceListModel::ShapeRole).toInt();
    if (shape == DeviceListModel::EmptyRow)
        return;
    const Metrics& m = metrics(option.font);
    const Layout parts = layoutOf(option, index);
    painter->save();

    if (shape & DeviceListModel::HeadingShape) {
        const QStringList lines = index.data(DeviceListModel::HeadingLinesRole).toStringList();
        QRect line(parts.heading.left(), parts.heading.top(), parts.heading.width(), m.headingLine);
        for (qsizetype i = 0; i < lines.size() && i < 2; ++i) {
            drawLine(painter, line, lines.at(i), m.heading, i == 0 ? theme::text : theme::caption);
            line.translate(0, m.headingLine);
        }
    }

    if (shape & DeviceListModel::CardShape) {
        const bool selected = option.state & QStyle::State_Selected;
        const bool picked = index.data(DeviceListModel::SelectedRole).toBool();
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active);
        QColor fill = theme::cardFill;
        QColor border = theme::cardBorder;
        if (picked) {
            fill = theme::pickedCardFill;
            border = theme::primary;
        } else if (selected) {
            fill = theme::selectedFill;
            border = theme::primary;
        } else if (hovered) {
            fill = theme::cardHoverFill;
            border = theme::cardHoverBorder;
        }
        // A faint shadow under the lower edge lifts the card off the page.
        FrameCache::paint(*painter, parts.card,
                          {fill, border, qreal(theme::cardRadius), 0, theme::cardShadow, theme::cardShadowOffset});
        if (focused)
            theme::drawFocusRing(*painter, QRectF(parts.card), theme::cardRadius);

        const qreal ratio = painter->device()->devicePixelRatio();
        const QString picture = index.data(DeviceListModel::PictureRole).toString();
        painter->drawPixmap(parts.picture.topLeft(), devicePicture(picture, theme::devicePictureSize, ratio));
        if (picked)
            paintCheckMark(painter, checkMark(parts.picture));
        painter->drawPixmap(parts.indicator.topLeft(),
                            indicator(index.data(DeviceListModel::OnlineRole).toBool(), ratio));

        QRect label = parts.label;
        QRect mac = parts.mac;
        if (index.data(DeviceListModel::NotStoredSaveRole).toBool()) {
            const QRect mark = notStoredSaveMark(parts.indicator);
            paintNotStoredSaveMark(painter, mark, m.base);
            label.setRight(std::min(label.right(), mark.left() - theme::gap));
            mac.setRight(std::min(mac.right(), mark.left() - theme::gap));
        }
        if ((shape & DeviceListModel::MemoShape) && index.data(DeviceListModel::MemoSavedRole).toBool()) {
            // For a moment after the zone's broker took the memo, where an unsaved one would say so.
            const QString saved = DeviceListModel::memoSavedText();
            const int width = std::min(QFontMetrics(m.base).horizontalAdvance(saved), mac.width());
            const QRect mark(mac.right() + 1 - width, mac.top(), width, mac.height());
            drawLine(painter, mark, saved, m.base, theme::primary);
            mac.setRight(std::max(mac.left(), mark.left() - theme::gap) - 1);
        }
        // Whether the device is muted and since when it is offline, at the end of the MAC line; a dot before the
        // label while the operator has not looked at a change of its state.
        const auto markAtEnd = [&](const QString& text, const QColor& colour) {
            // Rounded up: a rectangle a fraction narrower than the text elides it.
            const int advance = int(std::ceil(QFontMetricsF(m.base).horizontalAdvance(text))) + 1;
            const int width = std::min(advance, mac.width() / 2);
            const QRect mark(mac.right() + 1 - width, mac.top(), width, mac.height());
            drawLine(painter, mark, text, m.base, colour);
            mac.setRight(std::max(mac.left(), mark.left() - theme::gap) - 1);
        };
        if (index.data(DeviceListModel::MutedRole).toBool())
            markAtEnd(DeviceListModel::mutedText(), theme::caption);
        if (const QString since = index.data(DeviceListModel::PresenceTextRole).toString(); !since.isEmpty())
            markAtEnd(since, theme::offline);
        if (index.data(DeviceListModel::PresenceChangedRole).toBool()) {
            const int size = m.base.pixelSize() > 0 ? m.base.pixelSize() / 2 : QFontMetrics(m.base).height() / 3;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme::primary);
            painter->drawEllipse(QRect(label.left(), label.center().y() - size / 2, size, size));
            painter->restore();
            label.setLeft(label.left() + size + theme::gap / 2);
        }
        drawLine(painter, label, index.data(DeviceListModel::LabelRole).toString(), m.label, theme::text);
        drawLine(painter, mac, index.data(DeviceListModel::MacRole).toString(), m.base, theme::secondaryText);

        if (shape & DeviceListModel::MemoShape) {
            QPalette palette = option.palette;
            palette.setColor(QPalette::Base, theme::cardFill);
            DeviceRemarkField::paintOutline(*painter, parts.memo, palette, false);
            if (!parts.retry.isEmpty()) {
                // Not saved: the memo's box, a mark in the warning colour, and the button that tries again.
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(QPen(theme::warning, 1.5));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(QRectF(parts.memo).adjusted(0.75, 0.75, -0.75, -0.75), theme::fieldRadius,
                                         theme::fieldRadius);
                painter->setPen(QPen(theme::primary, 1));
                painter->drawRoundedRect(QRectF(parts.retry).adjusted(0.5, 0.5, -0.5, -0.5), theme::fieldRadius,
                                         theme::fieldRadius);
                painter->restore();
                drawLine(painter, parts.unsavedMark, unsavedMarkText(), m.base, theme::warning);
                painter->setPen(theme::primary);
                painter->setFont(m.base);
                painter->drawText(parts.retry, Qt::AlignCenter | Qt::TextSingleLine, retryText());
            }
            const QRect text =
                parts.memo.adjusted(theme::memoPadding, theme::memoPadding, -theme::memoPadding, -theme::memoPadding);
            drawMemo(painter, text, index.data(DeviceListModel::MemoRole).toString(), m.base, theme::text);
        }
    }
    painter->restore();
}

QWidget* DeviceCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (!_model || index.model() != _model || !(_model->shape(index.row()) & DeviceListModel::MemoShape))
        return nullptr;
    const QPointer<DeviceListModel> model = _model;
    // A reload replaces every row and so invalidates this index: an edit still open then is dropped, not submitted.
    const QPersistentModelIndex row(index);
    auto* field = new DeviceRemarkField(
        _model->memoText(index.row()),
        [model, row](const QString& text) {
            if (model && row.isValid())
                model->submitMemo(row.row(), text);
        },
        parent);
    field->setOnCancel([model, row](const QString& editStart) {
        return model && row.isValid() ? model->cancelMemo(row.row(), editStart) : editStart;
    });
    if (const QString failure = _model->memoFailure(index.row()); !failure.isEmpty())
        field->setAccessibleDescription(tr("메모가 저장되지 않았습니다: %1").arg(failure));
    field->setFont(option.font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, theme::cardFill);
    palette.setColor(QPalette::Text, theme::text);
    field->setPalette(palette);
    connect(field, &DeviceRemarkField::edited, field, [model, row](const QString& text) {
        if (model && row.isValid())
            model->setMemoText(row.row(), text);
    });
    return field;
}

void DeviceCardDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* field = qobject_cast<DeviceRemarkField*>(editor))
        field->setText(index.data(DeviceListModel::MemoRole).toString());
}

void DeviceCardDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* field = qobject_cast<DeviceRemarkField*>(editor);
    auto* devices = qobject_cast<DeviceListModel*>(model);
    if (field && devices)
        devices->setMemoText(index.row(), field->text());
}

void DeviceCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    if (auto* field = qobject_cast<DeviceRemarkField*>(editor))
        field->placeAt(memoRect(option, index));
    else
        editor->setGeometry(memoRect(option, index));
}

bool DeviceCardDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* field = qobject_cast<DeviceRemarkField*>(object);
    if (field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            field->cancelEdit();
            emit closeEditor(field, QAbstractItemDelegate::NoHint);
            return true;
        }
        if ((key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) || key->key() == Qt::Key_Backtab) {
            // On to the next card's memo, or back to the previous one: the list decides where.
            emit commitData(field);
            emit closeEditor(field, key->key() == Qt::Key_Tab ? QAbstractItemDelegate::EditNextItem
                                                              : QAbstractItemDelegate::EditPreviousItem);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (modifiers & Qt::ControlModifier)) {
            // Leaving the field hands the memo on.
            emit commitData(field);
            emit closeEditor(field, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace joyra
