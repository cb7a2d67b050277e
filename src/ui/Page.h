#pragma once

#include <QCoroTask>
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

    // Whether leaving the page now would drop something the operator should first be asked about; the window asks
    // before it closes over such a page.
    virtual bool asksBeforeLeaving() const { return false; }
    // Asks, without a nested event loop, and completes with whether the page may be left now. The page stays on the
    // stack either way; the caller does the leaving.
    virtual QCoro::Task<bool> confirmLeave();

signals:
    void finished(const QVariant& result);

private:
    bool _finished = false;
};

} // namespace joyra
