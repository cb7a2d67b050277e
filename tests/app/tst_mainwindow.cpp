#include "JoyraConfig.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "protocol/DeviceRecord.h"
#include "devicepage/EditDeviceScreen.h"
#include "signin/SerialInputScreen.h"
#include "support/TempSettings.h"
#include "support/TestVariant.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "ui/Shell.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "ui/WindowFit.h"
#include "zone/ZoneSession.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QApplication>
#include <QTest>
#include <QTranslator>
#include <QWindow>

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

// The real sign-in screen, whose check always fails.
RootPageDeps signInDeps(std::shared_ptr<SettingsStore> store, ZoneSession*& zone)
{
    RootPageDeps deps = quietDeps(std::move(store));
    deps.makeSignIn = [&zone](std::function<void(const QString&)> onSaved) -> QWidget* {
        return new SerialInputScreen(*zone, std::move(onSaved),
                                     []() -> QCoro::Task<ZoneCheck> { co_return ZoneCheck{}; });
    };
    return deps;
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect inWindow(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Each character as its own key press to the window, which hands it to the focused widget.
void typeInto(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

using namespace std::chrono_literals;

// The notice's duration: short for the behaviour, the product's four seconds in the slow run (JOYRA_REAL_LIMITS).
const std::chrono::milliseconds noticeDuration = test::realLimits() ? ZoneTimings{}.noticeDuration : 200ms;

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
    void titleFollowsTheLanguage_data();
    void titleFollowsTheLanguage();
    void pushCompletesWithResult();
    void destroyedPageCompletesEmpty();
    void noticeReplacesAndOutlivesPage();
    void noticeDisappearsAfterItsDuration();
    void windowFitsItsScreenAndKeepsAMinimum();
    void screensStayWholeAtTheMinimumSize();
    void contentKeepsToAColumnOnAWideWindow();
    void noticeStandsUnderTheFormOrAtTheFoot();
    void signInTakesTheKeyboard_data();
    void signInTakesTheKeyboard();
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

void TestMainWindow::titleFollowsTheLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("Korean") << Language::Korean << QStringLiteral("조이라 매니저");
    QTest::newRow("English") << Language::English << QStringLiteral("Joyra Manager");
}

// What the desktop shows for the window, on the sign-in screen and on a page over it.
void TestMainWindow::titleFollowsTheLanguage()
{
    QFETCH(Language, language);
    QFETCH(QString, title);
    QString failure;
    const std::unique_ptr<QTranslator> translator = applyLanguage(language, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // As the application names itself at start: the platform adds this name to a title that lacks it.
    QGuiApplication::setApplicationDisplayName(applicationTitle());
    test::TempSettings settings;
    ZoneSession* zone = session();
    MainWindow app(zone, signInDeps(std::make_shared<QSettingsStore>(settings.path()), zone));
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QTRY_COMPARE(app.rootPage()->state(), RootPage::State::SignIn);
    QCOMPARE(app.windowTitle(), title);
    QCOMPARE(app.windowHandle()->title(), title);
    QCOMPARE(QGuiApplication::applicationDisplayName(), title);
    auto* page = new Page;
    auto pushed = app.push(page);
    QCOMPARE(app.navigation()->top(), page);
    QCOMPARE(app.windowHandle()->title(), title);
    page->finish();
    QCoro::waitFor(pushed);
    QGuiApplication::setApplicationDisplayName(QString());
    applyLanguage(Language::Korean);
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
    // Still over the page that came back to the front, not hidden under it.
    QCOMPARE(app.navigation()->childAt(app.notice()->geometry().center()), app.notice());
}

void TestMainWindow::noticeDisappearsAfterItsDuration()
{
    test::TempSettings settings;
    MainWindow app(session(), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    app.show();
    QElapsedTimer timer;
    timer.start();
    app.showNotice(QStringLiteral("알림"));
    QVERIFY(app.notice()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!app.notice()->isVisible(), int(noticeDuration.count()) * 2 + 1000);
    QVERIFY(timer.elapsed() >= noticeDuration.count());
}

void TestMainWindow::windowFitsItsScreenAndKeepsAMinimum()
{
    test::TempSettings settings;
    MainWindow app(session(), quietDeps(std::make_shared<QSettingsStore>(settings.path())));
    const QRect available = app.screen()->availableGeometry();
    QCOMPARE(app.size(), defaultWindowSize(available));
    QCOMPARE(app.geometry(), defaultWindowGeometry(available));
    QCOMPARE(app.minimumSize(), theme::minimumWindowSize);
    // Resizable, down to the minimum and no further.
    app.show();
    app.resize(1100, 700);
    QCOMPARE(app.size(), QSize(1100, 700));
    app.resize(200, 200);
    QCOMPARE(app.size(), theme::minimumWindowSize);
}

void TestMainWindow::screensStayWholeAtTheMinimumSize()
{
    test::TempSettings settings;
    ZoneSession* zone = session();
    MainWindow app(zone, signInDeps(std::make_shared<QSettingsStore>(settings.path()), zone));
    app.show();
    app.resize(200, 200);
    QCOMPARE(app.size(), theme::minimumWindowSize);
    QTRY_COMPARE(app.rootPage()->state(), RootPage::State::SignIn);
    QTRY_VERIFY(app.findChild<QLabel*>(QStringLiteral("uuidLine")));
    auto* uuid = app.findChild<QLabel*>(QStringLiteral("uuidLine"));
    auto* field = app.findChild<QLineEdit*>(QStringLiteral("serialField"));
    auto* button = app.findChild<QPushButton*>(QStringLiteral("saveButton"));
    QTRY_VERIFY(uuid->isVisible());
    // The ID whole, the field at its full height, the button whole and inside the window.
    QVERIFY2(uuid->width() >= uuid->sizeHint().width(), qPrintable(describe(uuid->geometry())));
    QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(describe(field->geometry())));
    QVERIFY(field->width() >= 200);
    QVERIFY(button->height() >= theme::buttonHeight);
    QVERIFY2(app.rect().contains(inWindow(button, &app)), qPrintable(describe(inWindow(button, &app))));

    // The device page: its column needs no more width than the window gives it, so nothing is cut off at the side
    // (the page scrolls only up and down).
    auto record = std::make_shared<DeviceRecord>(QStringList{
        QStringLiteral("1층"), QStringLiteral("1"), QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("HV-100"),
        QStringLiteral("1"), QStringLiteral("JOYRA-DEMO"), QStringLiteral("pw"), QStringLiteral("0"),
        QStringLiteral("35"), QStringLiteral("1"), QString(), QString(), QStringLiteral("거실 바닥")});
    auto* page = new EditDeviceScreen(*zone, record, [](const QUrl&) { return true; });
    auto task = app.push(page);
    QTRY_VERIFY(page->isVisible());
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    QWidget* column = page->findChild<QWidget*>(QStringLiteral("settingsColumn"));
    QVERIFY(scroll && column);
    QTRY_VERIFY(column->width() > 0);
    QVERIFY2(column->minimumSizeHint().width() <= scroll->viewport()->width(),
             qPrintable(QStringLiteral("column needs %1, has %2")
                            .arg(column->minimumSizeHint().width())
                            .arg(scroll->viewport()->width())));
    QVERIFY(page->minimumSizeHint().width() <= theme::minimumWindowSize.width());
    // Every piece takes its look from the application's theme; none carries a style sheet of its own.
    const QList<QWidget*> widgets = app.findChildren<QWidget*>();
    for (const QWidget* w : widgets)
        QVERIFY2(w->styleSheet().isEmpty(), qPrintable(w->objectName()));
    QVERIFY(widgets.size() > 50);
    page->finish();
    QCoro::waitFor(task);
}

void TestMainWindow::contentKeepsToAColumnOnAWideWindow()
{
    test::TempSettings settings;
    ZoneSession* zone = session();
    MainWindow app(zone, signInDeps(std::make_shared<QSettingsStore>(settings.path()), zone));
    app.show();
    app.resize(1280, 900);
    QTRY_COMPARE(app.rootPage()->state(), RootPage::State::SignIn);
    auto* field = app.findChild<QLineEdit*>(QStringLiteral("serialField"));
    auto* button = app.findChild<QPushButton*>(QStringLiteral("saveButton"));
    QTRY_VERIFY(button->isVisible());
    QTRY_VERIFY(button->width() < 1000);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(button)}) {
        const QRect r = inWindow(w, &app);
        QVERIFY2(r.width() <= theme::readingColumnWidth - 2 * theme::pageMargin, qPrintable(describe(r)));
        QVERIFY2(r.width() >= theme::readingColumnWidth - 2 * theme::pageMargin - 40, qPrintable(describe(r)));
        // Centred in the window.
        QVERIFY2(std::abs(r.left() - (app.width() - 1 - r.right())) <= 1, qPrintable(describe(r)));
    }
}

void TestMainWindow::noticeStandsUnderTheFormOrAtTheFoot()
{
    test::TempSettings settings;
    ZoneSession* zone = session(ZoneTimings{}.noticeDuration);
    MainWindow app(zone, signInDeps(std::make_shared<QSettingsStore>(settings.path()), zone));
    app.show();
    app.resize(1280, 900);
    QTRY_COMPARE(app.rootPage()->state(), RootPage::State::SignIn);
    auto* button = app.findChild<QPushButton*>(QStringLiteral("saveButton"));
    QTRY_VERIFY(button->isVisible());

    // Under the form's button, in its column: not 600 pixels further down at the foot of a tall window.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(app.notice()->isVisible());
    QCOMPARE(app.notice()->text(), QStringLiteral("시리얼 번호를 입력해주세요"));
    const QRect under = inWindow(button, &app);
    QRect notice = inWindow(app.notice(), &app);
    QVERIFY2(notice.top() > under.bottom() && notice.top() <= under.bottom() + 1 + theme::noticeGap,
             qPrintable(describe(notice) + QStringLiteral(" under ") + describe(under)));
    QVERIFY(notice.width() <= under.width());
    QVERIFY(std::abs(notice.center().x() - under.center().x()) <= 1);

    // A page with nothing to stand under: at the foot of the window, centred, no wider than a column.
    auto* page = new Page;
    auto task = app.push(page);
    QTRY_VERIFY(inWindow(app.notice(), &app).bottom() > app.height() - 2 * theme::noticeMargin);
    notice = inWindow(app.notice(), &app);
    QVERIFY2(app.rect().contains(notice), qPrintable(describe(notice)));
    QVERIFY(notice.width() <= theme::noticeMaxWidth);
    QVERIFY(std::abs(notice.center().x() - app.rect().center().x()) <= 1);
    page->finish();
    QCoro::waitFor(task);

    // Back on the form in a window fitted to a 1366 x 768 laptop screen, then at the minimum size: always whole.
    for (const QSize size : {defaultWindowSize(QRect(0, 0, 1366, 728)), theme::minimumWindowSize}) {
        app.resize(size);
        app.showNotice(QStringLiteral("시리얼 인증에 실패했습니다"));
        QTRY_VERIFY(inWindow(app.notice(), &app).top() > inWindow(button, &app).bottom());
        notice = inWindow(app.notice(), &app);
        QVERIFY2(app.rect().contains(notice),
                 qPrintable(describe(notice) + QStringLiteral(" in ") + describe(app.rect())));
    }
}

void TestMainWindow::signInTakesTheKeyboard_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("viaSettings");
    QTest::addColumn<QString>("typed");
    QTest::newRow("first start") << QString() << false << QStringLiteral("ZONE-1");
    // The server was down at start: the stored serial waits in the field, and one Enter tries again.
    QTest::newRow("stored serial not confirmed") << QStringLiteral("ZONE-1") << false << QString();
    QTest::newRow("back from the connection settings") << QString() << true << QStringLiteral("ZONE-1");
}

// Keys as the window system delivers them, to the window: whatever the sign-in screen is shown for, the serial typed
// and Enter sign in without a click; and what the failed try said is gone once the list is there.
void TestMainWindow::signInTakesTheKeyboard()
{
    QFETCH(QString, stored);
    QFETCH(bool, viaSettings);
    QFETCH(QString, typed);
    test::TempSettings settings;
    if (!stored.isEmpty())
        settings.writeRaw("[General]\nserial_number=" + stored.toUtf8() + "\n");
    ZoneSession* zone = session(ZoneTimings{}.noticeDuration);
    RootPageDeps deps = quietDeps(std::make_shared<QSettingsStore>(settings.path()));
    // With a stored serial the zone server is down for the check at start, and up from then on; it knows ZONE-1
    // alone.
    auto down = std::make_shared<bool>(!stored.isEmpty());
    deps.validateSerialNo = [zone, down]() -> QCoro::Task<ZoneCheck> {
        const bool up = !std::exchange(*down, false);
        co_return ZoneCheck{up && zone->zoneSerial() == QStringLiteral("ZONE-1"),
                            up ? ConnectionTrouble::None : ConnectionTrouble::Silent};
    };
    deps.makeSignIn = [zone](std::function<void(const QString&)> onSaved) -> QWidget* {
        return new SerialInputScreen(*zone, std::move(onSaved), [zone]() -> QCoro::Task<ZoneCheck> {
            co_return ZoneCheck{zone->zoneSerial() == QStringLiteral("ZONE-1")};
        });
    };
    MainWindow app(zone, std::move(deps));
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QTRY_COMPARE(app.rootPage()->state(), RootPage::State::SignIn);
    QWindow* window = app.windowHandle();
    auto* field = app.findChild<QLineEdit*>(QStringLiteral("serialField"));
    QVERIFY(field);
    QTRY_COMPARE(QApplication::focusWidget(), field);

    if (viaSettings) {
        auto* gear = app.findChild<QWidget*>(QStringLiteral("connectionSettingsButton"));
        QVERIFY(gear);
        QTest::mouseClick(window, Qt::LeftButton, {}, gear->mapTo(&app, gear->rect().center()));
        QTRY_VERIFY(app.connectionSettingsDialog() && app.connectionSettingsDialog()->isVisible());
        QWindow* dialog = app.connectionSettingsDialog()->windowHandle();
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!app.connectionSettingsDialog());
        // A window manager hands the activation back to the window under the dialog; offscreen nothing does.
        if (!QGuiApplication::focusWindow())
            app.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), window);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    // A first try with a typo fails and says so; the corrected serial goes through.
    typeInto(window, QStringLiteral("X"));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(app.notice()->text(), QStringLiteral("시리얼 인증에 실패했습니다"));
    QVERIFY(app.notice()->isVisible());
    QTest::keyClick(window, Qt::Key_Backspace);
    typeInto(window, typed);
    QCOMPARE(field->text(), QStringLiteral("ZONE-1"));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(app.rootPage()->state(), RootPage::State::DeviceList);
    QCOMPARE(settings.store().read(SettingsStore::serialNumberKey), std::optional(QStringLiteral("ZONE-1")));
    QVERIFY(!app.notice()->isVisible());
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
