#pragma once

#include <QLayout>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace joyra {

// Lays out one item as a column of at most maxWidth, centred in the width it is given; as wide as that width when
// it is narrower. Sizes and heights for a width are the item's own, so scroll areas and windows see the content's
// real needs.
class CentredColumnLayout : public QLayout
{
    Q_OBJECT
public:
    CentredColumnLayout(QWidget* parent, int maxWidth);
    ~CentredColumnLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

    // Centres the column in this widget's width rather than in the layout's own, where the two differ by a scroll
    // bar: content in a scroll area then lines up with the page's header above it.
    void centreIn(QWidget* reference);

private:
    QSize withMargins(QSize size) const;
    int columnWidth(int width) const;

    QLayoutItem* _item = nullptr;
    int _maxWidth;
    QPointer<QWidget> _reference;
};

// A page's content in one column of at most maxWidth (its margins included), centred in whatever width the page
// has. On a narrow window the column is the page; on a wide one the content keeps a comfortable measure instead of
// stretching from edge to edge.
class ContentColumn : public QWidget
{
    Q_OBJECT
public:
    explicit ContentColumn(int maxWidth, QWidget* parent = nullptr);

    // The column itself, where the content goes.
    QWidget* column() const { return _column; }
    QVBoxLayout* body() const { return _body; }
    void centreIn(QWidget* reference);

private:
    CentredColumnLayout* _layout;
    QWidget* _column;
    QVBoxLayout* _body;
};

} // namespace joyra
