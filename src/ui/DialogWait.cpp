#include "ui/DialogWait.h"

#include <QCoroSignal>
#include <QDialog>

namespace joyra {

namespace {

// Lives in the waiting coroutine rather than with the dialog, so the wait also ends when the dialog is destroyed.
class DialogOutcome : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void settled(int result);
};

} // namespace

QCoro::Task<int> openAndWait(QDialog* dialog)
{
    DialogOutcome outcome;
    QObject::connect(dialog, &QDialog::finished, &outcome, &DialogOutcome::settled);
    QObject::connect(dialog, &QObject::destroyed, &outcome, [&outcome] { emit outcome.settled(QDialog::Rejected); });
    dialog->open();
    const int result = co_await qCoro(&outcome, &DialogOutcome::settled);
    co_return result;
}

} // namespace joyra

#include "DialogWait.moc"
