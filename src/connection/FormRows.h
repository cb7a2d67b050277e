#pragma once

#include <QString>

class QColor;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace joyra {

// The pieces the connection dialog's sections build their rows from. Captions stand left of their fields; one width
// for all of them keeps the fields of every section in one column.
namespace formRows {

constexpr int captionWidth = 128;
constexpr int fieldWidth = 300;

void setTextColour(QWidget* widget, const QColor& colour);
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent);
// A small line under a field that says what it is for.
QLabel* helper(const QString& text, const QString& objectName, QWidget* parent);
QLineEdit* field(const QString& objectName, const QString& accessibleName, QWidget* parent);
// Captions in the first column, fields in the second.
QGridLayout* grid();

} // namespace formRows

} // namespace joyra
