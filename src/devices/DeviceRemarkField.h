#pragma once

#include <QPlainTextEdit>

#include <functional>

class QPainter;

namespace joyra {

// The administrator's memo of one device card: a compact outlined plain-text field, two lines high on the card,
// without hint text, that grows over what lies below it to show the lines being edited. Enter inserts a line break;
// leaving the field (a click elsewhere, Tab, Ctrl+Enter) hands its text to onSubmit, which decides whether it
// changed, and Escape gives the edit up instead. Typing alone never submits, and neither does the field's removal
// (a reload drops an edit that never lost the focus). Named remark, as ZoneSession::saveRemark is: the one pair of
// names that keeps the zone's older word for a memo.
class DeviceRemarkField : public QPlainTextEdit
{
    Q_OBJECT
public:
    using Submit = std::function<void(const QString& text)>;
    // Given the text the field showed when the edit began, returns the text to show after giving the edit up.
    using Cancel = std::function<QString(const QString& editStart)>;

    DeviceRemarkField(const QString& initialText, Submit onSubmit, QWidget* parent = nullptr);

    void setOnCancel(Cancel onCancel) { _onCancel = std::move(onCancel); }
    // Gives the edit up: the field shows what onCancel returns, and leaving it submits nothing.
    void cancelEdit();
    // Where the field lies while it shows two lines (its place on the card); it grows downwards from there, or
    // upwards where its parent ends.
    void placeAt(const QRect& cardPlace);
    // As many of the text's lines as fit in maxLines, laid out at the field's width, plus the outline's padding.
    int wantedHeight() const;
    static constexpr int maxLines = 8;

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
    void grow();

    Submit _onSubmit;
    Cancel _onCancel;
    QString _editStart;
    QRect _cardPlace;
    bool _cancelled = false;
};

} // namespace joyra
