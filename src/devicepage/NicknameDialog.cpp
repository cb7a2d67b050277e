#include "devicepage/NicknameDialog.h"

#include "ui/Graphemes.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace joyra {

NicknameEdit filterNicknameEdit(const QString& before, int cursorBefore, bool selectionBefore, const QString& after,
                                int cursorAfter)
{
    // Line breaks are refused: they leave the edit, the rest of it stays.
    NicknameEdit edit{after, cursorAfter};
    for (qsizetype i = edit.text.size() - 1; i >= 0; --i) {
        const QChar c = edit.text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            edit.text.remove(i, 1);
            if (i < edit.cursor)
                --edit.cursor;
        }
    }
    const int limit = NicknameDialog::maxCharacters;
    if (graphemes::count(edit.text) <= limit)
        return edit;
    // Already full and nothing selected: the edit is ignored.
    if (graphemes::count(before) == limit && !selectionBefore)
        return NicknameEdit{before, std::clamp(cursorBefore, 0, static_cast<int>(before.size()))};
    edit.text = graphemes::left(edit.text, limit);
    edit.cursor = std::min(edit.cursor, static_cast<int>(edit.text.size()));
    return edit;
}

NicknameDialog::NicknameDialog(const QString& nickname, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("nicknameDialog"));
    setWindowTitle(tr("별명 설정"));
    // A title but no close button: only the two buttons below close the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setMinimumWidth(340);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(0);

    auto* heading = new QLabel(tr("별명 설정"), this);
    heading->setObjectName(QStringLiteral("nicknameDialogTitle"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * theme::largeScale);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    layout->addSpacing(16);

    _field = new QLineEdit(nickname, this);
    _field->setObjectName(QStringLiteral("nicknameField"));
    _field->setPlaceholderText(tr("ex) 1번세트, 오른쪽"));
    _field->setAccessibleName(tr("별명 설정"));
    theme::setRole(_field, theme::compactOutlinedField);
    // Decided once: a field that opens with text gets the clear button for the life of the dialog.
    if (!nickname.isEmpty())
        addClearAction();
    layout->addWidget(_field);
    layout->addSpacing(theme::gap);

    auto* helper = new QLabel(tr("비워두면 기기종류로 표시됩니다."), this);
    helper->setObjectName(QStringLiteral("nicknameHelper"));
    QFont small = helper->font();
    small.setPointSizeF(small.pointSizeF() * theme::smallScale);
    helper->setFont(small);
    QPalette grey = helper->palette();
    grey.setColor(QPalette::WindowText, theme::secondaryText);
    helper->setPalette(grey);
    layout->addWidget(helper);
    layout->addSpacing(20);

    layout->addLayout(buildButtons());

    _accepted = _field->text();
    _cursor = _field->cursorPosition();
    // The filter sees committed text only: an input method's composition in progress (a Hangul syllable being
    // built) is not part of text() and never reaches it, and the filter changes the field only when an edit goes
    // beyond the limit, so a composition is never broken.
    connect(_field, &QLineEdit::textEdited, this, &NicknameDialog::onEdited);
    // Signalled after textEdited for the same edit, so these hold the state before the edit being filtered.
    connect(_field, &QLineEdit::cursorPositionChanged, this, [this](int, int now) { _cursor = now; });
    connect(_field, &QLineEdit::selectionChanged, this, [this] { _selection = _field->hasSelectedText(); });
    connect(_applyButton, &QPushButton::clicked, this, &NicknameDialog::apply);
    connect(_cancelButton, &QPushButton::clicked, this, &NicknameDialog::cancel);
    _field->setFocus();
}

void NicknameDialog::addClearAction()
{
    _clear = _field->addAction(symbolIcon(Symbol::Close, theme::secondaryText), QLineEdit::TrailingPosition);
    _clear->setObjectName(QStringLiteral("clearNicknameAction"));
    _clear->setToolTip(tr("지우기"));
    _clear->setText(tr("지우기"));
    for (QObject* object : _clear->associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(object)) {
            button->setObjectName(QStringLiteral("clearNicknameButton"));
            button->setCursor(Qt::ArrowCursor);
        }
    }
    connect(_clear, &QAction::triggered, this, [this] {
        _field->clear();
        _accepted.clear();
        _field->setFocus();
    });
}

QLayout* NicknameDialog::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::gap);
    buttons->addStretch(1);
    _cancelButton = new QPushButton(tr("취소"), this);
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _cancelButton->setAutoDefault(false);
    _cancelButton->setMinimumSize(theme::dialogButtonWidth, theme::dialogButtonHeight);
    _applyButton = new QPushButton(tr("적용"), this);
    _applyButton->setObjectName(QStringLiteral("applyButton"));
    _applyButton->setDefault(true);
    _applyButton->setMinimumSize(theme::dialogButtonWidth, theme::dialogButtonHeight);
    theme::setRole(_applyButton, theme::primaryButton);
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_applyButton);
    return buttons;
}

void NicknameDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // A dialog hands its first field the focus as if by Tab, which selects the whole text; the nickname opens with
    // the cursor at its end instead, so a first key adds to it and the 10-character rule applies from the start.
    if (visible) {
        _field->deselect();
        _field->end(false);
    }
}

void NicknameDialog::onEdited(const QString& text)
{
    const NicknameEdit filtered = filterNicknameEdit(_accepted, _cursor, _selection, text, _field->cursorPosition());
    _accepted = filtered.text;
    if (filtered.text != text) {
        _field->setText(filtered.text);
        _field->setCursorPosition(filtered.cursor);
    }
}

void NicknameDialog::apply()
{
    _nickname = _field->text().trimmed();
    done(QDialog::Accepted);
}

void NicknameDialog::cancel()
{
    _nickname.reset();
    done(QDialog::Rejected);
}

void NicknameDialog::reject()
{
    // Escape and the close request: the dialog stays.
}

void NicknameDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

} // namespace joyra
