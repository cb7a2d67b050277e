#pragma once

#include <QWidget>

namespace joyra {

// An empty page with a spinning indicator in its middle, shown while the application waits.
class ProgressScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressScreen(QWidget* parent = nullptr);
};

} // namespace joyra
