#include "app/MyApp.h"

#include "JoyraConfig.h"
#include "app/RootPage.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "ui/TransientNotice.h"

namespace joyra {

MyApp::MyApp(RootPageDeps deps, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(config::windowTitle());
    resize(480, 800);
    _stack = new NavigationStack(this);
    setCentralWidget(_stack);
    _root = new RootPage(std::move(deps));
    _stack->setRoot(_root);
    // A child of the window rather than of any page, so a notice outlives the page that showed it.
    _notice = new TransientNotice(_stack);
}

MyApp::~MyApp() = default;

QCoro::Task<QVariant> MyApp::push(Page* page)
{
    return _stack->push(page);
}

void MyApp::showNotice(const QString& text)
{
    _notice->showText(text);
}

void MyApp::hideNotice()
{
    _notice->dismiss();
}

} // namespace joyra
