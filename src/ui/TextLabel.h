#pragma once

#include <QFont>
#include <QLabel>
#include <QTextLayout>

namespace joyra {

// A label for a single line of plain text that keeps its text shaped between paints. QLabel lays the text out again
// on every paint; a page of labels shown at once spends much of its first paint doing that. Anything beyond one plain
// line (rich text, wrapping, selection, a frame, a mnemonic) is painted by QLabel as before.
class TextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TextLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text can be selected with the mouse, as with Qt::TextSelectableByMouse; the label turns selectable when the
    // mouse first asks for it, and is painted as one shaped line until then.
    void setSelectableByMouse();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool paintsItself() const;
    void becomeSelectable();

    QTextLayout _shaped;
    QString _shapedText;
    QFont _shapedFont;
    Qt::LayoutDirection _shapedDirection = Qt::LeftToRight;
    qreal _shapedWidth = 0;
    qreal _shapedHeight = 0;
    bool _selectableOnDemand = false;
};

} // namespace joyra
