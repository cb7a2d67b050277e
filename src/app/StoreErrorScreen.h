#pragma once

#include <QWidget>

class QLabel;

namespace joyra {

// What the operator sees instead of the progress screen when the settings store cannot be used: which file, and why.
// The run stops here; the file is left exactly as it is.
class StoreErrorScreen : public QWidget
{
    Q_OBJECT
public:
    // store: the file, or empty for the platform's store that is no file.
    StoreErrorScreen(const QString& store, const QString& reason, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* _title;
    QLabel* _path;
    bool _announced = false;
};

} // namespace joyra
