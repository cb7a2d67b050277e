#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace joyra {

// A dialog's button at the size every dialog button has; it leaves Enter to the dialog's default button.
QPushButton* dialogButton(const QString& text, const QString& objectName, QWidget* parent);

// The row that ends a dialog: a button that backs out, and right of it the primary one, which Enter presses. Both
// keep to the right; a button of the dialog's own goes in at the row's left (insertWidget(0, ...)).
struct DialogButtonRow
{
    QHBoxLayout* layout;
    QPushButton* cancel;
    QPushButton* primary;
};

DialogButtonRow dialogButtonRow(QWidget* parent, const QString& cancelText, const QString& cancelName,
                                const QString& primaryText, const QString& primaryName);

} // namespace joyra
