#pragma once

#include <QPlainTextEdit>

#include <functional>

class QPainter;

namespace joyra {

// The administrator's memo of one device card: a compact outlined plain-text field, at most two lines high, without
// hint text. Enter inserts a line break and there is no submit key; leaving the field hands its text to onSubmit,
// which decides whether it changed. Typing alone never submits, and neither does the field's removal (a reload
// drops an edit that never lost the focus).
class DeviceRemarkField : public QPlainTextEdit
{
    Q_OBJECT
public:
    using Submit = std::function<void(const QString& text)>;

    DeviceRemarkField(const QString& initialText, Submit onSubmit, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text without submitting it; the cursor stays where it was when the text is the same.
    void setText(const QString& text);
    // Puts the text cursor where the pointer is, for the click that opened the field.
    void placeCursorAt(const QPoint& globalPosition);

    // The height of two lines in this font, with the outline and its padding.
    static int fieldHeight(const QFontMetrics& metrics);
    // The outline, the same for the field and for the card that paints it while no field is open.
    static void paintOutline(QPainter& painter, const QRectF& rect, const QPalette& palette, bool focused);

signals:
    // The text changed by typing or pasting.
    void edited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Submit _onSubmit;
};

} // namespace joyra
