#include "JoyraConfig.h"
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "support/TempSettings.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "ui/Shell.h"
#include "ui/TransientNotice.h"
#include "zone/ZoneSession.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace joyra;

namespace {

QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

QCoro::Task<ZoneCheck> rejected()
{
    co_return ZoneCheck{};
}

RootPageDeps quietDeps(std::shared_ptr<SettingsStore> store)
{
    RootPageDeps deps;
    deps.store = std::move(store);
    deps.checkInternet = [] { return answer(true); };
    deps.validateSerialNo = [] { return rejected(); };
    deps.makeSignIn = [](std::function<void(const QString&)>) -> QWidget* { return new QLabel; };
    deps.makeHome = []() -> QWidget* { return new QLabel; };
    return deps;
}

using namespace std::chrono_literals;

// The notice's duration: short for the behaviour, the product's four seconds in the slow build (JOYRA_REAL_LIMITS).
#ifdef JOYRA_REAL_LIMITS
constexpr std::chrono::milliseconds noticeDuration = ZoneTimings{}.noticeDuration;
#else
constexpr std::chrono::milliseconds noticeDuration = 200ms;
#endif

ZoneSession* session(std::chrono::milliseconds notice = noticeDuration)
{
    auto* zone = new ZoneSession(BrokerEndpoint{});
    ZoneTimings timings;
    timings.noticeDuration = notice;
    zone->setTimings(timings);
    return zone;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void titleAndRoot();
    void pushCompletesWithResult();
    void destroyedPageCompletesEmpty();
    void noticeReplacesAndOutlivesPage();
    void noticeDisappearsAfterItsDuration();
    void unusableStoreShowsWhyAndStaysUntouched_data();
    void unusableStoreShowsWhyAndStaysUntouched();
};

void TestMainWindow::titleAndRoot()
{
    test::TempSettings settings;
    MainWindow app(session(), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    QCOMPARE(app.windowTitle(), QStringLiteral("조이라 매니저"));
    QCOMPARE(config::windowTitle(), QStringLiteral("조이라 매니저"));
    QCOMPARE(app.navigation()->top(), app.rootPage());
    QCOMPARE(Shell::of(app.rootPage()), &app);
}

void TestMainWindow::pushCompletesWithResult()
{
    test::TempSettings settings;
    MainWindow app(session(), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    auto* page = new Page;
    QPointer<Page> guard(page);
    auto task = app.push(page);
    QCOMPARE(app.navigation()->top(), page);
    QCOMPARE(app.navigation()->depth(), 2);
    page->finish(QStringLiteral("saved"));
    page->finish(QStringLiteral("ignored"));
    QCOMPARE(QCoro::waitFor(task), QVariant(QStringLiteral("saved")));
    QCOMPARE(app.navigation()->top(), app.rootPage());
    QTRY_VERIFY(!guard);
}

void TestMainWindow::destroyedPageCompletesEmpty()
{
    test::TempSettings settings;
    MainWindow app(session(), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    auto* page = new Page;
    auto task = app.push(page);
    delete page;
    QCOMPARE(QCoro::waitFor(task), QVariant());
    QCOMPARE(app.navigation()->top(), app.rootPage());
}

void TestMainWindow::noticeReplacesAndOutlivesPage()
{
    test::TempSettings settings;
    // Long enough that only the replacement can have removed the first notice.
    MainWindow app(session(ZoneTimings{}.noticeDuration), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    app.show();
    auto* page = new Page;
    auto task = app.push(page);
    Shell::of(page)->showNotice(QStringLiteral("첫 번째"));
    Shell::of(page)->showNotice(QStringLiteral("두 번째"));
    QCOMPARE(app.findChildren<TransientNotice*>().size(), 1);
    QCOMPARE(app.notice()->text(), QStringLiteral("두 번째"));
    // On top of the page, along the bottom of the window.
    const QRect area = app.notice()->geometry();
    QVERIFY2(
        app.navigation()->rect().contains(area),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    QVERIFY(area.bottom() > app.navigation()->height() - 40);
    QCOMPARE(app.navigation()->childAt(area.center()), app.notice());
    page->finish();
    QCoro::waitFor(task);
    QVERIFY(app.notice()->isVisible());
    QCOMPARE(app.notice()->text(), QStringLiteral("두 번째"));
}

void TestMainWindow::noticeDisappearsAfterItsDuration()
{
    test::TempSettings settings;
    MainWindow app(session(), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    app.show();
    QElapsedTimer timer;
    app.showNotice(QStringLiteral("알림"));
    timer.start();
    QVERIFY(app.notice()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!app.notice()->isVisible(), int(noticeDuration.count()) * 2 + 1000);
    QVERIFY(timer.elapsed() >= noticeDuration.count());
}

void TestMainWindow::unusableStoreShowsWhyAndStaysUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("lines the store would lose")
        << QByteArray("; front desk PC, do not edit\n[General]\nserial_number=ZONE-7\n") << false
        << QStringLiteral("writing would change what is in it");
    QTest::newRow("a folder in place of the file") << QByteArray() << true << QStringLiteral("not a regular file");
}

// The real store on a file it must not use: the window names the file and the reason, and the file is left as it was.
void TestMainWindow::unusableStoreShowsWhyAndStaysUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    test::TempSettings settings;
    if (folder)
        QVERIFY(QDir().mkpath(settings.path()));
    else
        settings.writeRaw(content);
    MainWindow app(session(), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    app.show();
    QTRY_COMPARE(app.rootPage()->state(), RootPage::State::StoreUnusable);
    QWidget* screen = app.rootPage()->content();
    QCOMPARE(screen->objectName(), QStringLiteral("storeErrorScreen"));
    QVERIFY(screen->isVisible());
    const auto text = [screen](const char* name) {
        auto* label = screen->findChild<QLabel*>(QLatin1String(name));
        return label && label->isVisible() ? label->text() : QString();
    };
    QCOMPARE(text("storeErrorTitle"), QStringLiteral("설정 파일을 사용할 수 없습니다"));
    QCOMPARE(text("storeErrorPath"), QFileInfo(settings.path()).absoluteFilePath());
    QVERIFY2(text("storeErrorReason").contains(reason), qPrintable(text("storeErrorReason")));
    if (folder)
        QVERIFY(QFileInfo(settings.path()).isDir());
    else
        QCOMPARE(settings.readRaw(), content);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
