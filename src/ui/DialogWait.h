#pragma once

#include <QCoroTask>

class QDialog;

namespace joyra {

// Opens the dialog with open() and waits for its finished() signal. A dialog destroyed before it finished (its page
// closing under it) counts as rejected: the wait always ends, so the waiting coroutine is never left behind.
QCoro::Task<int> openAndWait(QDialog* dialog);

} // namespace joyra
