#pragma once

#include <QLayout>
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

private:
    QSize withMargins(QSize size) const;
    int columnWidth(int width) const;

    QLayoutItem* _item = nullptr;
    int _maxWidth;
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

private:
    QWidget* _column;
    QVBoxLayout* _body;
};

} // namespace joyra
