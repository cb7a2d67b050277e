#include "devicepage/NicknameDialog.h"

#include "ui/DialogButtons.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace joyra {

namespace {

// The longest start of the text that takes at most `units` UTF-16 code units, ending between two user-perceived
// characters.
QString fittingStart(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next <= units; next = finder.toNextBoundary())
        end = next;
    return text.left(end);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

NicknameEdit filterNicknameEdit(const QString& before, int cursorBefore, bool selectionBefore, const QString& after,
                                int cursorAfter)
{
    Q_UNUSED(cursorBefore);
    Q_UNUSED(selectionBefore);
    // Line breaks are refused: they leave the edit, the rest of it stays.
    NicknameEdit edit{after, std::clamp(cursorAfter, 0, static_cast<int>(after.size()))};
    for (qsizetype i = edit.text.size() - 1; i >= 0; --i) {
        const QChar c = edit.text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            edit.text.remove(i, 1);
            if (i < edit.cursor)
                --edit.cursor;
        }
    }
    const qsizetype limit = NicknameDialog::maxLength;
    const QString now = edit.text;
    if (now.size() <= limit)
        return edit;

    // What the edit put in lies between what it kept of the old text's start and of its end; typing and pasting
    // leave the cursor at the end of what they put in, which settles the place when the texts alone do not.
    qsizetype tail = now.size() - edit.cursor;
    if (tail > before.size() || QStringView(now).right(tail) != QStringView(before).right(tail)) {
        tail = 0;
        while (tail < before.size() && tail < now.size() &&
               now.at(now.size() - 1 - tail) == before.at(before.size() - 1 - tail))
            ++tail;
    }
    const qsizetype headLimit = std::min(before.size(), now.size()) - tail;
    qsizetype head = 0;
    while (head < headLimit && now.at(head) == before.at(head))
        ++head;
    // Never between the two halves of a surrogate pair.
    if (head > 0 && now.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && now.at(now.size() - tail).isLowSurrogate())
        --tail;

    const QString start = now.left(head);
    const QString end = now.right(tail);
    const qsizetype room = limit - start.size() - end.size();
    if (room >= 0) {
        const QString put = fittingStart(now.mid(head, now.size() - head - tail), room);
        edit.text = start + put + end;
        edit.cursor = static_cast<int>(start.size() + put.size());
        return edit;
    }
    // Too long even without what the edit put in: a nickname loaded over the limit keeps its start.
    edit.text = fittingStart(now, limit);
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
    _counter = new QLabel(this);
    _counter->setObjectName(QStringLiteral("nicknameCounter"));
    _counter->setFont(small);
    _counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* helperRow = new QHBoxLayout;
    helperRow->setSpacing(theme::gap);
    helperRow->addWidget(helper, 1);
    helperRow->addWidget(_counter);
    layout->addLayout(helperRow);

    _error = new QLabel(tr("별명은 10자 이내로 입력해주세요."), this);
    _error->setObjectName(QStringLiteral("nicknameError"));
    _error->setFont(small);
    _error->setWordWrap(true);
    setTextColour(_error, theme::warning);
    _error->hide();
    layout->addSpacing(4);
    layout->addWidget(_error);
    layout->addSpacing(16);

    layout->addLayout(buildButtons());

    _accepted = _field->text();
    _cursor = _field->cursorPosition();
    // The filter sees committed text only: an input method's composition in progress (a Hangul syllable being
    // built) is not part of text() and never reaches it, and the filter changes the field only when an edit goes
    // beyond the limit, so a composition is never broken.
    connect(_field, &QLineEdit::textEdited, this, &NicknameDialog::onEdited);
    connect(_field, &QLineEdit::textChanged, this, &NicknameDialog::updateCounter);
    updateCounter();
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
    const DialogButtonRow row =
        dialogButtonRow(this, tr("취소"), QStringLiteral("cancelButton"), tr("적용"), QStringLiteral("applyButton"));
    _cancelButton = row.cancel;
    _applyButton = row.primary;
    return row.layout;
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

void NicknameDialog::updateCounter()
{
    const qsizetype used = _field->text().size();
    _counter->setText(tr("%1/%2").arg(used).arg(maxLength));
    _counter->setAccessibleName(tr("%1자 중 %2자 사용").arg(maxLength).arg(used));
    setTextColour(_counter, used > maxLength ? theme::warning : theme::secondaryText);
    if (used <= maxLength)
        _error->hide();
}

void NicknameDialog::apply()
{
    const QString nickname = _field->text().trimmed();
    // Only a nickname that opened over the limit gets here too long (the filter keeps edits within it): the dialog
    // stays with the text, so the operator shortens it rather than typing it again.
    if (nickname.size() > maxLength) {
        _error->show();
        _field->setFocus();
        return;
    }
    _nickname = nickname;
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
