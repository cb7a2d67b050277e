#pragma once

#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace joyra {

// A read-only value box: light-grey fill and border, rounded corners, the text shown unchanged as plain text (an
// empty text shows an empty box). Long texts wrap, anywhere if they must, so no value can widen the page. Masked,
// it shows one bullet per user-perceived character instead of the text. An optional button sits at its end.
class InfoValue : public QWidget
{
    Q_OBJECT
public:
    explicit InfoValue(const QString& text = QString(), QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    bool isMasked() const { return _masked; }
    void setMasked(bool masked);
    // What the box shows: the text, or its bullets while masked.
    QString displayedText() const;

    // Places the button at the end of the box; the box takes it over.
    void setTrailingButton(QAbstractButton* button);
    QAbstractButton* trailingButton() const { return _button; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text's area inside the box for a box of that width.
    int textWidthFor(int width) const;
    void placeButton();

    QString _text;
    bool _masked = false;
    QAbstractButton* _button = nullptr;
};

} // namespace joyra
