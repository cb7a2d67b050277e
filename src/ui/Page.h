#pragma once

#include <QVariant>
#include <QWidget>

namespace joyra {

// A screen on the navigation stack. It completes with a result when it closes; whoever pushed it gets that result.
class Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    // Closes the page with a result. Only the first call counts.
    void finish(const QVariant& result = QVariant());

signals:
    void finished(const QVariant& result);

private:
    bool _finished = false;
};

} // namespace joyra
