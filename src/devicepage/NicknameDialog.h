#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QAction;
class QLayout;
class QLineEdit;
class QPushButton;

namespace joyra {

// What the nickname field's input filter makes of one committed edit: line breaks are
// taken out; beyond maxCharacters user-perceived characters the edit is ignored when the field held exactly that
// many with nothing selected, and otherwise cut to its first maxCharacters.
struct NicknameEdit
{
    QString text;
    int cursor = 0;
};
NicknameEdit filterNicknameEdit(const QString& before, int cursorBefore, bool selectionBefore, const QString& after,
                                int cursorAfter);

// The nickname dialog: "별명 설정", a single-line field with its input filter, the helper
// line, an optional clear button, "취소" and "적용". Only its two buttons close it: Escape, a click outside and the
// window's close request do nothing. Open it with open() and wait for finished().
class NicknameDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int maxCharacters = 10;

    explicit NicknameDialog(const QString& nickname, QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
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
    void apply();
    void cancel();

    QLineEdit* _field;
    QAction* _clear = nullptr;
    QPushButton* _applyButton;
    QPushButton* _cancelButton;
    std::optional<QString> _nickname;
    // The field as the filter last left it, and its cursor and selection before the edit now being filtered.
    QString _accepted;
    int _cursor = 0;
    bool _selection = false;
};

} // namespace joyra
