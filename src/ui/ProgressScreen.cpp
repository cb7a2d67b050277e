/*
 * Centres one spinner on a blank widget; nothing here starts it, because the spinner runs its own
 * timer whenever it is shown.
 */
#include "ui/ProgressScreen.h"

#include "ui/Spinner.h"

#include <QVBoxLayout>

namespace joyra {

ProgressScreen::ProgressScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* spinner = new Spinner(36, 4, this);
    spinner->setObjectName(QStringLiteral("progressSpinner"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
}

} // namespace joyra
