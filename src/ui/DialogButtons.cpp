/*
 * Builds a dialog's closing buttons, giving both the same minimum size and Enter to the primary
 * one. The buttons belong to the parent passed in, but the returned layout has no parent yet, so
 * the caller must add it to the dialog's own layout.
 */
#include "ui/DialogButtons.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace joyra {

QPushButton* dialogButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    button->setMinimumSize(theme::dialogButtonWidth, theme::dialogButtonHeight);
    return button;
}

DialogButtonRow dialogButtonRow(QWidget* parent, const QString& cancelText, const QString& cancelName,
                                const QString& primaryText, const QString& primaryName)
{
    DialogButtonRow row;
    row.layout = new QHBoxLayout;
    row.layout->setSpacing(theme::gap);
    // The stretch comes first and takes the spare width, which pushes the buttons added after it
    // to the right.
    row.layout->addStretch(1);
    row.cancel = dialogButton(cancelText, cancelName, parent);
    row.primary = new QPushButton(primaryText, parent);
    row.primary->setObjectName(primaryName);
    row.primary->setDefault(true);
    row.primary->setMinimumSize(theme::dialogButtonWidth, theme::dialogButtonHeight);
    theme::setRole(row.primary, theme::primaryButton);
    row.layout->addWidget(row.cancel);
    row.layout->addWidget(row.primary);
    return row;
}

} // namespace joyra
