/*
 * Emits a page's result at most once and, by default, lets any page be left.
 */
#include "ui/Page.h"

namespace joyra {

Page::Page(QWidget* parent) : QWidget(parent)
{}

void Page::finish(const QVariant& result)
{
    if (_finished)
        return;
    // Set before the signal, so a slot that calls finish() again returns at once.
    _finished = true;
    emit finished(result);
}

QCoro::Task<bool> Page::confirmLeave()
{
    co_return true;
}

} // namespace joyra
