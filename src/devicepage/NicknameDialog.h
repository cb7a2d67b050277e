#pragma once

#include "zone/DeviceSettingsFlow.h"

#include <QDialog>
#include <QString>

#include <optional>

class QAction;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace joyra {

// What the nickname field's input filter makes of one committed edit: line breaks are taken out, and what the edit put
// in is cut so the field holds at most maxLength UTF-16 code units, the unit the zone server's field and the final
// check count in. The cut falls between user-perceived characters, so an emoji or a letter with its marks is kept
// whole or not at all, and text around the cursor is never lost to make room. A field that already held more (a
// nickname loaded that way) keeps its first maxLength units.
struct NicknameEdit
{
    QString text;
    int cursor = 0;
};
NicknameEdit filterNicknameEdit(const QString& before, int cursorBefore, bool selectionBefore, const QString& after,
                                int cursorAfter);

// The nickname dialog: "별명 설정", a single-line field with its input filter, the helper
// line with a counter of the room used, an optional clear button, "취소" and "적용". Only its two buttons close it:
// Escape, a click outside and the window's close request do nothing. "적용" on a nickname longer than the limit keeps
// the dialog open with the text and says why inside it. Open it with open() and wait for finished().
class NicknameDialog : public QDialog
{
    Q_OBJECT
public:
    // In UTF-16 code units, as the final check and the zone server count.
    static constexpr int maxLength = DeviceSettingsFlow::nicknameLimit;

    explicit NicknameDialog(const QString& nickname, QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    // "n/10": the room the field's text takes.
    QLabel* counter() const { return _counter; }
    // The reason "적용" was refused; hidden until then.
    QLabel* errorLabel() const { return _error; }
    // The clear button's action, present only when the dialog opened on a non-empty nickname.
    QAction* clearAction() const { return _clear; }
    // After "적용": the field's text, trimmed. Absent after "취소" and while the dialog is open.
    std::optional<QString> nickname() const { return _nickname; }

    // Escape and the window's close request end here and are refused.
    void reject() override;
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addClearAction();
    QLayout* buildButtons();
    void onEdited(const QString& text);
    void updateCounter();
    void apply();
    void cancel();

    QLineEdit* _field;
    QAction* _clear = nullptr;
    QLabel* _counter;
    QLabel* _error;
    QPushButton* _applyButton;
    QPushButton* _cancelButton;
    std::optional<QString> _nickname;
    // The field as the filter last left it, and its cursor and selection before the edit now being filtered.
    QString _accepted;
    int _cursor = 0;
    bool _selection = false;
};

} // namespace joyra
