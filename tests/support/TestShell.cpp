/*
 * Puts the screen under test into a navigation stack that fills the window, and passes pushes and
 * notices on to the real widgets.
 */
#include "support/TestShell.h"

#include "ui/NavigationStack.h"
#include "ui/TransientNotice.h"

#include <QVBoxLayout>

namespace joyra::test {

TestShell::TestShell(QWidget* content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new NavigationStack(this);
    _stack->setRoot(content);
    layout->addWidget(_stack);
    _notice = new TransientNotice(_stack);
    resize(480, 800);
}

QCoro::Task<QVariant> TestShell::push(Page* page)
{
    return _stack->push(page);
}

void TestShell::showNotice(const QString& text)
{
    // Counts calls, so showing the same text twice adds two; hideNotice() does not lower it.
    ++_shown;
    _notice->showText(text);
}

void TestShell::hideNotice()
{
    _notice->dismiss();
}

} // namespace joyra::test
