#include "app/StoreErrorScreen.h"

#include "ui/Accessibility.h"
#include "ui/AppBar.h"
#include "ui/ContentColumn.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace joyra {

namespace {

// Support asks for the path and the reason word for word, so both can be selected and copied.
QLabel* selectableLine(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // QLabel's automatic detection could take a path or reason with angle brackets for markup and
    // show it altered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

StoreErrorScreen::StoreErrorScreen(const QString& store, const QString& reason, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("storeErrorScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(tr("설정 오류"), theme::readingColumnWidth, this));

    auto* content = new ContentColumn(theme::readingColumnWidth, this);
    QWidget* column = content->column();
    QVBoxLayout* body = content->body();
    body->setContentsMargins(theme::pageMargin, theme::pageMargin, theme::pageMargin, theme::pageMargin);
    body->setSpacing(theme::sectionGap);
    auto* title = new QLabel(tr("설정 파일을 사용할 수 없습니다"), column);
    _title = title;
    // Said when the screen comes: nothing else on it takes the keyboard before the operator does.
    accessibility::markAlert(title);
    title->setObjectName(QStringLiteral("storeErrorTitle"));
    title->setWordWrap(true);
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * theme::largeScale);
    large.setBold(true);
    title->setFont(large);
    body->addWidget(title);

    auto* path =
        selectableLine(store.isEmpty() ? tr("시스템 설정 저장소") : store, QStringLiteral("storeErrorPath"), column);
    body->addWidget(path);
    _path = path;
    // The keyboard starts on the file, which support asks for; a screen reader says why with it.
    path->setAccessibleDescription(reason);
    auto* why = selectableLine(reason, QStringLiteral("storeErrorReason"), column);
    QPalette grey = why->palette();
    grey.setColor(QPalette::WindowText, theme::secondaryText);
    why->setPalette(grey);
    body->addWidget(why);
    auto* untouched = new QLabel(tr("파일은 변경되지 않았습니다. 파일을 고친 뒤 프로그램을 다시 시작하세요."), column);
    untouched->setObjectName(QStringLiteral("storeErrorHint"));
    untouched->setWordWrap(true);
    body->addWidget(untouched);
    body->addStretch(1);
    layout->addWidget(content, 1);
}

void StoreErrorScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!isAncestorOf(QApplication::focusWidget()))
        _path->setFocus(Qt::OtherFocusReason);
    if (!std::exchange(_announced, true))
        accessibility::announce(_title, _title->text());
}

} // namespace joyra
