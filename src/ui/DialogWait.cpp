#include "ui/DialogWait.h"

#include "core/PendingResult.h"

#include <QDialog>

namespace joyra {

QCoro::Task<int> openAndWait(QDialog* dialog)
{
    // Lives in the waiting coroutine rather than with the dialog, so the wait also ends when the dialog is destroyed.
    PendingResult<int> outcome;
    outcome.settleOn(dialog, &QDialog::finished, int(QDialog::Rejected));
    dialog->open();
    co_return co_await outcome;
}

} // namespace joyra
