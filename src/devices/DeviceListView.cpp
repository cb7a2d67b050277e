#include "devices/DeviceListView.h"

#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceRemarkField.h"
#include "devices/SelectionKeys.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "zone/DeviceSelection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace joyra {

// The round badge at the top of the list: while the list is pulled, an arc that closes as the pull nears the
// threshold and turns solid once letting go would refresh; while the refresh runs, a spinner.
class PullIndicator : public QWidget
{
public:
    explicit PullIndicator(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pullIndicator"));
        setFixedSize(theme::pullIndicatorSize, theme::pullIndicatorSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int inset = theme::pullIndicatorSize / 4;
        _spinner = new Spinner(theme::pullIndicatorSize - 2 * inset, theme::progressStroke, this);
        _spinner->setObjectName(QStringLiteral("pullSpinner"));
        _spinner->move(inset, inset);
        _spinner->hide();
        hide();
    }

    Spinner* spinner() const { return _spinner; }

    // 0 for no pull, 1 at the threshold; more than 1 past it.
    void setProgress(qreal progress)
    {
        _progress = progress;
        update();
    }
    void setSpinning(bool spinning) { _spinner->setVisible(spinning); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF badge = QRectF(rect()).adjusted(theme::cardShadowOffset, theme::cardShadowOffset,
                                                     -theme::cardShadowOffset, -theme::cardShadowOffset);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::cardShadow);
        painter.drawEllipse(badge.translated(0, theme::cardShadowOffset));
        painter.setPen(QPen(theme::cardBorder, 1));
        painter.setBrush(theme::cardFill);
        painter.drawEllipse(badge);
        if (_spinner->isVisible())
            return;

        const bool armed = _progress >= 1.0;
        QColor color = theme::primary;
        if (!armed)
            color.setAlphaF(0.55);
        const qreal inset = theme::pullIndicatorSize / 4.0 + 1.0;
        const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const qreal sweep = 300.0 * std::clamp(_progress, 0.0, 1.0);
        // Turning a little with the pull, as the spinner will once it is let go.
        const qreal start = 90.0 - 120.0 * std::clamp(_progress, 0.0, 1.5);
        painter.setPen(QPen(color, theme::progressStroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(ring, qRound(start * 16), qRound(-sweep * 16));
        // The arrowhead at the arc's moving end points the way it grows.
        const qreal end = qDegreesToRadians(start - sweep);
        const QPointF centre = ring.center();
        const qreal radius = ring.width() / 2.0;
        const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
        const QPointF along(std::sin(end), std::cos(end));
        const QPointF outward(std::cos(end), -std::sin(end));
        const qreal head = theme::pullArrowHead;
        QPolygonF arrow;
        arrow << tip + along * head << tip + outward * head << tip - outward * head;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(arrow);
    }

private:
    Spinner* _spinner;
    qreal _progress = 0;
};

DeviceListView::DeviceListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("deviceList"));
    setAccessibleName(tr("장치 목록"));
    _delegate = new DeviceCardDelegate(this);
    setItemDelegate(_delegate);

    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Static);
    setLayoutMode(QListView::SinglePass);
    // Rows are as tall as what they show (a heading, a card, a memo field), but every row of one kind is as tall as
    // the next, so the delegate answers sizeHint() from a few cached heights.
    setUniformItemSizes(false);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The memo field opens where the administrator clicks or tabs into it, never on other triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(theme::listScrollStep);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, theme::listBackground);
    palette.setColor(QPalette::Window, theme::listBackground);
    setPalette(palette);

    // Pull to refresh and drag to scroll are the list's own mouse handling (touches reach it as mouse events too),
    // not QScroller's mouse gesture: that gesture holds back every press and sends it again later, and under a
    // scale factor other than 1 it sends it where another card lies.
    _indicator = new PullIndicator(this);
}

void DeviceListView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    _model = qobject_cast<DeviceListModel*>(model);
    _delegate->setModel(_model);
}

void DeviceListView::setSelection(DeviceSelection* selection)
{
    _selection = selection;
}

void DeviceListView::setRefreshing(bool refreshing)
{
    _refreshing = refreshing;
    _indicator->setSpinning(refreshing);
    placeIndicator();
}

void DeviceListView::setBottomInset(int pixels)
{
    if (viewportMargins().bottom() != pixels)
        setViewportMargins(0, 0, 0, pixels);
}

bool DeviceListView::isRefreshing() const
{
    return _refreshing;
}

void DeviceListView::reset()
{
    QListView::reset();
    _pressedRow = -1;
    // A new set of cards: the keyboard starts again at the first one.
    if (hasFocus()) {
        const int first = cardRowFrom(0, 1);
        if (first >= 0)
            selectionModel()->setCurrentIndex(model()->index(first, 0), QItemSelectionModel::NoUpdate);
    }
}

void DeviceListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab out of a memo goes on to the next card's memo, Shift+Tab back to the previous one; past the last memo Tab
    // leaves the list for the next control, and before the first Shift+Tab stays on the card.
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
    if (next || previous)
        hint = QAbstractItemDelegate::NoHint;
    const int from = currentIndex().row();
    // A field closes when a press elsewhere takes the focus, before the press itself arrives: whatever its closing
    // sets off (the memo handed on) must not move the cards under that pointer. The press puts the list back.
    _scrollAtClose = verticalScrollBar()->value();
    _editorJustClosed = true;
    QTimer::singleShot(0, this, [this] { _editorJustClosed = false; });
    QListView::closeEditor(editor, hint);
    if (!(next || previous) || !_model)
        return;
    const int to = cardRowFrom(from + (next ? 1 : -1), next ? 1 : -1);
    if (to >= 0 && openMemo(_model->index(to, 0), nullptr))
        return;
    if (next)
        QListView::focusNextPrevChild(true);
}

int DeviceListView::cardRowFrom(int row, int step) const
{
    if (!_model)
        return -1;
    const int count = _model->rowCount();
    for (; row >= 0 && row < count; row += step) {
        if (_model->hasCard(row))
            return row;
    }
    return -1;
}

QModelIndex DeviceListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    if (!_model || _model->rowCount() == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int count = _model->rowCount();
    const int first = cardRowFrom(0, 1);
    const int last = cardRowFrom(count - 1, -1);
    if (first < 0)
        return {};
    if (!current.isValid() || !_model->hasCard(current.row())) {
        const bool backwards = cursorAction == MoveEnd;
        return _model->index(backwards ? last : first, 0);
    }

    int row = current.row();
    switch (cursorAction) {
    case MoveDown:
    case MoveNext: {
        const int next = cardRowFrom(row + 1, 1);
        row = next >= 0 ? next : row;
        break;
    }
    case MoveUp:
    case MovePrevious: {
        const int previous = cardRowFrom(row - 1, -1);
        row = previous >= 0 ? previous : row;
        break;
    }
    case MoveHome:
        row = first;
        break;
    case MoveEnd:
        row = last;
        break;
    case MovePageDown:
    case MovePageUp: {
        // A page is the viewport's height: the card about that far away, or the last one in that direction.
        const bool down = cursorAction == MovePageDown;
        const QRect from = visualRect(current);
        const int y = down ? from.top() + viewport()->height() : from.bottom() - viewport()->height();
        const QModelIndex there = indexAt(QPoint(viewport()->width() / 2, std::clamp(y, 0, viewport()->height())));
        int target = -1;
        if (there.isValid() && y >= 0 && y <= viewport()->height())
            target = cardRowFrom(there.row(), down ? -1 : 1);
        if (target < 0 || (down ? target <= row : target >= row)) {
            // Beyond the viewport: step through the rows below (or above) until a page's height is passed.
            int travelled = 0;
            int candidate = row;
            int r = row;
            while (travelled < viewport()->height()) {
                const int nextRow = cardRowFrom(r + (down ? 1 : -1), down ? 1 : -1);
                if (nextRow < 0)
                    break;
                travelled +=
                    std::abs(visualRect(_model->index(nextRow, 0)).top() - visualRect(_model->index(r, 0)).top());
                candidate = nextRow;
                r = nextRow;
            }
            target = candidate;
        }
        row = target;
        break;
    }
    case MoveLeft:
    case MoveRight:
        break;
    }
    return _model->index(row, 0);
}

bool DeviceListView::openMemo(const QModelIndex& index, const QPoint* globalPosition)
{
    if (!index.isValid() || !_model || !(_model->shape(index.row()) & DeviceListModel::MemoShape))
        return false;
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Tab can reach the memo of a card scrolled out of sight: bring it into view first.
    scrollTo(index);
    if (!edit(index, QAbstractItemView::AllEditTriggers, nullptr))
        return false;
    // The editor has just taken the focus; the click that opened it also places its text cursor.
    if (auto* field = qobject_cast<DeviceRemarkField*>(focusWidget()); field && globalPosition)
        field->placeCursorAt(*globalPosition);
    return true;
}

bool DeviceListView::focusNextPrevChild(bool next)
{
    // Tab from the current card goes into its memo field first (administrator mode).
    if (next && hasFocus() && state() != EditingState && openMemo(currentIndex(), nullptr))
        return true;
    return QListView::focusNextPrevChild(next);
}

void DeviceListView::openDevice(const QModelIndex& index)
{
    if (!index.isValid() || !_model || !_model->hasCard(index.row()))
        return;
    emit deviceOpened(_model->recordAt(index.row()));
}

QString DeviceListView::macAt(const QModelIndex& index) const
{
    if (!index.isValid() || !_model || !_model->hasCard(index.row()))
        return {};
    const std::shared_ptr<DeviceRecord> record = _model->recordAt(index.row());
    return record ? record->mac() : QString();
}

bool DeviceListView::pick(const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    const QString mac = macAt(index);
    if (!_selection || mac.isEmpty())
        return false;
    if (modifiers & Qt::ControlModifier)
        _selection->toggle(mac);
    else if (modifiers & Qt::ShiftModifier)
        _selection->extendTo(_model->shownMacs(), mac);
    else
        return false;
    return true;
}

void DeviceListView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (state() == EditingState || !_model) {
        QListView::keyPressEvent(event);
        return;
    }
    if (takeSelectionKey(event, _selection, macAt(currentIndex()), [this] { return _model->shownMacs(); }))
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers)
            break;
        if (currentIndex().isValid()) {
            openDevice(currentIndex());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

QRect DeviceListView::cardRectAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return _delegate->cardRect(option, index);
}

QRect DeviceListView::memoRectAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return _delegate->memoRect(option, index);
}

QRect DeviceListView::retryRectAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return _delegate->retryRect(option, index);
}

bool DeviceListView::inMemo(const QPoint& position) const
{
    if (!_model || !_model->isAdministrator())
        return false;
    return memoRectAt(indexAt(position)).contains(position);
}

void DeviceListView::mousePressEvent(QMouseEvent* event)
{
    _pressedRow = -1;
    _pressedCard = {};
    _pressedModifiers = Qt::NoModifier;
    if (std::exchange(_editorJustClosed, false))
        verticalScrollBar()->setValue(_scrollAtClose);
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    _dragFrom.reset();
    _dragging = false;
    if (event->button() == Qt::LeftButton && !inMemo(position) && !retryRectAt(index).contains(position) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Anywhere but a memo field (whose drags select its text) the press may become a pull or a scroll.
        _dragFrom = position;
        _dragScrollFrom = verticalScrollBar()->value();
    }
    if (event->button() == Qt::LeftButton && index.isValid()) {
        if (retryRectAt(index).contains(position)) {
            // The memo's save failed: this sends it again, and the card does not open.
            _model->retryMemo(index.row());
            event->accept();
            return;
        }
        if (inMemo(position)) {
            // The memo field takes its own clicks; the card does not open.
            const QPoint global = event->globalPosition().toPoint();
            openMemo(index, &global);
            event->accept();
            return;
        }
        if (!cardRectAt(index).contains(position)) {
            // The heading above a card, or the gap between cards.
            event->accept();
            return;
        }
        _pressedRow = index.row();
        _pressedCard = cardRectAt(index);
        _pressedModifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        if (_pressedModifiers && _selection) {
            // Picking moves the keyboard to the card but leaves Qt's own selection to follow the current card only. A
            // card at the edge stays where it is: scrolling it into view would put the next click on another card.
            const bool autoScrolling = hasAutoScroll();
            setAutoScroll(false);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            setAutoScroll(autoScrolling);
            event->accept();
            return;
        }
    }
    // Qt scrolls a card clicked at the edge fully into view a moment after the press; under a pointer about to be
    // released that moves another card there.
    const bool autoScrolling = hasAutoScroll();
    setAutoScroll(false);
    QListView::mousePressEvent(event);
    setAutoScroll(autoScrolling);
}

void DeviceListView::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragFrom && (event->buttons() & Qt::LeftButton)) {
        const int travelled = event->position().toPoint().y() - _dragFrom->y();
        if (!_dragging && std::abs(travelled) >= QApplication::startDragDistance()) {
            // The press becomes a drag: it no longer opens or picks the card it began on.
            _dragging = true;
            _pressedRow = -1;
        }
        if (_dragging) {
            // The list follows the pointer; beyond its top the rest becomes the pull, at half the pointer's pace so
            // that it feels held back.
            const int wanted = _dragScrollFrom - travelled;
            verticalScrollBar()->setValue(wanted);
            setPull(wanted < 0 ? -wanted / 2 : 0);
            event->accept();
            return;
        }
    }
    if (event->buttons() == Qt::NoButton) {
        const bool overMemo = inMemo(event->position().toPoint());
        if (overMemo != (viewport()->cursor().shape() == Qt::IBeamCursor)) {
            if (overMemo)
                viewport()->setCursor(Qt::IBeamCursor);
            else
                viewport()->unsetCursor();
        }
    }
    QListView::mouseMoveEvent(event);
}

void DeviceListView::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = std::exchange(_pressedRow, -1);
    const QRect pressedCard = std::exchange(_pressedCard, QRect());
    const Qt::KeyboardModifiers modifiers = std::exchange(_pressedModifiers, Qt::NoModifier);
    _dragFrom.reset();
    QListView::mouseReleaseEvent(event);
    if (std::exchange(_dragging, false) && event->button() == Qt::LeftButton) {
        // Let go: far enough past the top starts a refresh; the list springs back either way.
        const bool armed = _pull >= theme::pullThreshold;
        setPull(0);
        if (armed && !_refreshing) {
            setRefreshing(true);
            emit refreshRequested();
        }
        return;
    }
    if (event->button() != Qt::LeftButton || pressed < 0 || !_model)
        return;
    // The press chose the card: it opens (or, with Ctrl or Shift held at the press, is picked) when the button comes
    // up where that card was at the press, whatever moved in between. A drag that became a pull or a scroll ends
    // elsewhere.
    if (!pressedCard.contains(event->position().toPoint()))
        return;
    const QModelIndex index = _model->index(pressed, 0);
    if (!pick(index, modifiers))
        openDevice(index);
}

void DeviceListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click opened the card already; the second must not open it again.
    if (inMemo(event->position().toPoint())) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
}

void DeviceListView::setPull(int distance)
{
    if (distance == _pull)
        return;
    _pull = distance;
    _indicator->setProgress(qreal(_pull) / theme::pullThreshold);
    placeIndicator();
}

void DeviceListView::placeIndicator()
{
    const QRect area = contentsRect();
    const int size = theme::pullIndicatorSize;
    const int x = area.left() + (area.width() - size) / 2;
    // While pulled the badge comes down with the list, above the first card; while refreshing it rests just below
    // the top edge.
    const int resting = area.top() + theme::sectionGap;
    if (_refreshing) {
        _indicator->move(x, qMax(resting, area.top() + _pull - size - theme::gap));
        _indicator->show();
        _indicator->raise();
        return;
    }
    if (_pull <= 0) {
        _indicator->hide();
        return;
    }
    const int travel = qMin(_pull, theme::pullThreshold * 2);
    _indicator->move(x, area.top() + travel - size - theme::gap);
    _indicator->show();
    _indicator->raise();
}

void DeviceListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // The list is what the page is for: the keyboard works on it as soon as it shows.
    setFocus(Qt::OtherFocusReason);
}

void DeviceListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    placeIndicator();
}

} // namespace joyra
