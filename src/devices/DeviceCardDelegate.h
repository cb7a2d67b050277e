#pragma once

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

namespace joyra {

class DeviceListModel;

// Paints the rows of DeviceListModel: a bold group heading (two lines when the administrator sees the group's note)
// and the device card under it: picture, the shown label in large bold type, the MAC, in administrator mode the
// memo field, and at the right edge the online indicator. Every text is drawn as plain text on one line (two for the
// memo) and elided to the card, however long it is.
//
// Row heights depend only on what a row shows (DeviceListModel::ShapeRole) and the font, so sizeHint() costs a
// lookup, which keeps laying out thousands of rows cheap. The memo field is the delegate's editor, a
// DeviceRemarkField that writes its text into the model as it changes and submits it when it loses the focus.
class DeviceCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DeviceCardDelegate(QObject* parent = nullptr);

    // The model whose memo state the editor writes; editors open only for its rows.
    void setModel(DeviceListModel* model);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Only for a card with a memo field, that is in administrator mode.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Where the card and its memo field lie within the row's rectangle (option.rect); empty when the row has none.
    QRect cardRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QRect memoRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The retry button of a card whose memo is not saved; empty for every other row.
    QRect retryRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    // Escape in the memo field gives the edit up and Ctrl+Enter hands it on, both closing the field.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Fonts and line heights for one base font; every row height follows from them.
    struct Metrics
    {
        QFont base;
        QFont heading;
        QFont label;
        int headingLine = 0;
        int labelLine = 0;
        int line = 0;
        int memoHeight = 0;
        int textBlock = 0;
        int cardHeight = 0;
        int memoCardHeight = 0;
    };
    struct Layout
    {
        QRect heading;
        QRect card;
        QRect picture;
        QRect label;
        QRect mac;
        QRect memo;
        QRect indicator;
        // On the MAC's line, at its end, while the memo is not saved: the mark and the retry button.
        QRect unsavedMark;
        QRect retry;
    };

    const Metrics& metrics(const QFont& font) const;
    int shapeOf(const QModelIndex& index) const;
    Layout layout(const QRect& row, int pageWidth, int shape, const Metrics& m, bool unsaved = false) const;
    Layout layoutOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The width of the list the row is shown in, scroll bar included.
    static int pageWidth(const QStyleOptionViewItem& option);
    QPixmap indicator(bool online, qreal devicePixelRatio) const;

    QPointer<DeviceListModel> _model;
    mutable Metrics _metrics;
    mutable bool _haveMetrics = false;
    mutable qreal _indicatorRatio = 0;
    mutable QPixmap _onlineIndicator;
    mutable QPixmap _offlineIndicator;
};

} // namespace joyra
