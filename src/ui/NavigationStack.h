#pragma once

#include <QCoroTask>
#include <QStackedWidget>
#include <QVariant>

namespace joyra {

class Page;

// The window's stack of pages. The top page is the one shown; pushing returns a task that completes with the page's
// result once it has closed and left the stack. A page that is destroyed without closing completes with no result.
class NavigationStack : public QStackedWidget
{
    Q_OBJECT
public:
    explicit NavigationStack(QWidget* parent = nullptr);

    // The bottom page, which never closes.
    void setRoot(QWidget* root);
    QCoro::Task<QVariant> push(Page* page);
    QWidget* top() const;
    int depth() const { return count(); }
};

} // namespace joyra
