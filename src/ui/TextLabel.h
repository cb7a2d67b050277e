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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool paintsItself() const;

    QTextLayout _shaped;
    QString _shapedText;
    QFont _shapedFont;
    Qt::LayoutDirection _shapedDirection = Qt::LeftToRight;
    qreal _shapedWidth = 0;
    qreal _shapedHeight = 0;
};

} // namespace joyra
