#pragma once

#include <QListView>
#include <QPointer>

#include <memory>
#include <optional>

namespace joyra {

class DeviceCardDelegate;
class DeviceListModel;
class DeviceRecord;
class DeviceSelection;
class PullIndicator;

// The scrolling list of device cards: a QListView over DeviceListModel whose delegate paints headings and cards,
// scrolling per pixel, dragged with the mouse or a finger to scroll and past its top to refresh, and the memo field
// as the delegate's editor in administrator mode. The keyboard moves the current card; Enter opens it.
//
// Cards can also be picked for a bulk change without leaving the list: Ctrl+click or Space toggles a card,
// Shift+click picks the shown cards from the last toggled one on, Ctrl+A picks every shown card and Escape drops
// them all. The picking itself is the DeviceSelection's; the list only hands it the cards shown.
class DeviceListView : public QListView
{
    Q_OBJECT
public:
    explicit DeviceListView(QWidget* parent = nullptr);

    // Takes a DeviceListModel; any other model is shown without memo fields.
    void setModel(QAbstractItemModel* model) override;
    DeviceListModel* deviceModel() const { return _model; }
    DeviceCardDelegate* cardDelegate() const { return _delegate; }
    // Where Ctrl+click, Shift+click, Space, Ctrl+A and Escape pick cards; without one they do nothing of the kind.
    void setSelection(DeviceSelection* selection);

    // Shows the pull indicator until the refresh it started has finished.
    void setRefreshing(bool refreshing);
    bool isRefreshing() const;

    // Leaves this many pixels at the bottom free of cards, for what floats there; the cards stay where they are.
    void setBottomInset(int pixels);

    // How far the list is pulled past its top right now, in pixels (0 when it is not).
    int pullDistance() const { return _pull; }

signals:
    // A card was clicked or tapped (not its memo field, and without Ctrl or Shift), or Enter was pressed on the
    // current card.
    void deviceOpened(std::shared_ptr<joyra::DeviceRecord> record);
    // The list was pulled down past its top beyond the threshold and let go.
    void refreshRequested();

public slots:
    void reset() override;

protected slots:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

protected:
    // The view's own rectangle selection stays what the item view machinery calls.
    using QListView::setSelection;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect cardRectAt(const QModelIndex& index) const;
    QRect memoRectAt(const QModelIndex& index) const;
    QRect retryRectAt(const QModelIndex& index) const;
    bool inMemo(const QPoint& viewportPosition) const;
    // The nearest row with a card from `row` on, stepping by `step` (+1 or -1); -1 when there is none.
    int cardRowFrom(int row, int step) const;
    bool openMemo(const QModelIndex& index, const QPoint* globalPosition);
    void openDevice(const QModelIndex& index);
    // Ctrl (toggle) or Shift (range) with a click on a card; false when neither applies.
    bool pick(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    QString macAt(const QModelIndex& index) const;
    void setPull(int distance);
    void placeIndicator();

    DeviceCardDelegate* _delegate;
    QPointer<DeviceListModel> _model;
    QPointer<DeviceSelection> _selection;
    PullIndicator* _indicator;
    // The row whose card the left button went down on, for the click that opens it.
    int _pressedRow = -1;
    // Where that card was at the press, in the viewport.
    QRect _pressedCard;
    // Ctrl or Shift held at that press: the click picks the card rather than opening it.
    Qt::KeyboardModifiers _pressedModifiers;
    // A memo field closed in this turn of the event loop, with the list scrolled this far: a press that took the
    // focus from it is about to arrive.
    int _scrollAtClose = 0;
    bool _editorJustClosed = false;
    int _pull = 0;
    // Where a left-button press that may become a drag went down, and how far the list was scrolled then.
    std::optional<QPoint> _dragFrom;
    int _dragScrollFrom = 0;
    // That press has moved far enough to be a drag: it scrolls or pulls, and opens nothing.
    bool _dragging = false;
    bool _refreshing = false;
};

} // namespace joyra
