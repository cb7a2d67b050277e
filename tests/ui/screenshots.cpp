// Not a test: draws every screen of the real window, against a loopback broker and the zone simulator, into PNG
// files, so the look can be checked at other window sizes and scale factors. For instance:
//   QT_QPA_PLATFORM=offscreen:configfile=screen.json QT_SCALE_FACTOR=1.5 joyra-screenshots OUT-DIR [PREFIX]
// where screen.json describes the virtual screen, {"screens": [{"name": "s", "x": 0, "y": 0, "width": 1366,
// "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96}]}. The window opens at its default size for that screen.
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "devices/UpdatePrompt.h"
#include "devicepage/EditDeviceScreen.h"
#include "devicepage/ManualDialog.h"
#include "devicepage/NicknameDialog.h"
#include "support/MosquittoBroker.h"
#include "support/TempSettings.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

QString outDir;
QString prefix;

void save(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    const QString path = outDir + QLatin1Char('/') + prefix + name + QStringLiteral(".png");
    if (!widget->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

bool waitFor(const std::function<bool()>& condition, int ms = 15'000)
{
    return QTest::qWaitFor(condition, ms);
}

void fail(const char* what)
{
    std::fprintf(stderr, "joyra-screenshots: %s\n", what);
    std::exit(1);
}

std::unique_ptr<MainWindow> openWindow(const BrokerEndpoint& broker, test::TempSettings& settings,
                                       const QByteArray& stored)
{
    settings.writeRaw("[General]\napp_uuid16=0000000000000042\n" + stored);
    auto store = std::make_shared<QSettingsStore>(settings.path());
    auto* session = new ZoneSession(broker);
    auto window = std::make_unique<MainWindow>(
        session, RootPageDeps::standard(*session, store, {QHostAddress(QHostAddress::LocalHost)}));
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        fail("the window did not become active");
    return window;
}

HomeScreen* waitForList(MainWindow& window)
{
    if (!waitFor([&] { return window.rootPage()->state() == RootPage::State::DeviceList; }))
        fail("no device list");
    auto* home = qobject_cast<HomeScreen*>(window.rootPage()->content());
    if (!home || !waitFor([&] { return home->state() == HomeScreen::State::Shown; }))
        fail("the list did not load");
    return home;
}

EditDeviceScreen* openDevice(MainWindow& window, HomeScreen* home, int row)
{
    auto* list = home->findChild<DeviceListView*>();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(home->model()->index(row));
    QTest::keyClick(list, Qt::Key_Return);
    EditDeviceScreen* page = nullptr;
    if (!waitFor([&] { return (page = qobject_cast<EditDeviceScreen*>(window.navigation()->top())) != nullptr; }))
        fail("the device page did not open");
    return page;
}

void closeDevice(MainWindow& window, EditDeviceScreen* page)
{
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    waitFor([&] { return window.navigation()->depth() == 1; });
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: joyra-screenshots OUT-DIR [PREFIX]\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(outDir);
    theme::applyTheme();

    test::MosquittoBroker broker;
    if (!broker.start())
        fail(qPrintable(broker.errorString()));
    auto model = ZoneModel::load(QStringLiteral(JOYRA_SAMPLE_FIXTURE));
    if (!std::holds_alternative<ZoneModel>(model))
        fail("the sample zones did not load");
    SimulatorOptions options;
    options.broker = broker.endpoint();
    options.clientId = QStringLiteral("zonesim-screenshots");
    Simulator simulator(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(&simulator, &Simulator::ready);
    simulator.start();
    if (!waitFor([&] { return ready.size() == 1; }))
        fail("the simulator did not start");

    {
        test::TempSettings settings;
        auto window = openWindow(broker.endpoint(), settings, QByteArray());
        const QRect available = window->screen()->availableGeometry();
        std::printf("screen %dx%d, ratio %.2f, window %dx%d\n", available.width(), available.height(),
                    window->devicePixelRatioF(), window->width(), window->height());
        save(window.get(), QStringLiteral("01-progress"));
        if (!waitFor([&] { return window->rootPage()->state() == RootPage::State::SignIn; }))
            fail("no sign-in screen");
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("serialField"));
        auto* button = window->findChild<QPushButton*>(QStringLiteral("saveButton"));
        save(window.get(), QStringLiteral("02-signin"));
        QTest::keyClick(field, Qt::Key_Tab);
        save(window.get(), QStringLiteral("03-signin-button-focus"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("NO-SUCH-ZONE"));
        QTest::mouseClick(button, Qt::LeftButton);
        if (!waitFor([&] { return window->notice()->isVisible(); }))
            fail("no notice");
        save(window.get(), QStringLiteral("04-signin-notice"));
        window->hideNotice();
        field->clear();
        QTest::keyClicks(field, QStringLiteral("JOYRA-DEMO-0001"));
        QTest::mouseClick(button, Qt::LeftButton);
        HomeScreen* home = waitForList(*window);
        save(window.get(), QStringLiteral("05-list"));
        auto* list = home->findChild<DeviceListView*>();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(home->model()->index(1));
        save(window.get(), QStringLiteral("06-list-card-focus"));

        EditDeviceScreen* page = openDevice(*window, home, 0);
        save(window.get(), QStringLiteral("07-device-hopmat"));
        page->findChild<QSlider*>(QStringLiteral("volumeSlider"))->setFocus(Qt::TabFocusReason);
        save(window.get(), QStringLiteral("08-device-slider-focus"));
        page->findChild<QWidget*>(QStringLiteral("rotationRadio0"))->setFocus(Qt::TabFocusReason);
        window->showNotice(QStringLiteral("별명은 10자 이내로 입력해주세요."));
        save(window.get(), QStringLiteral("09-device-radio-focus-notice"));
        window->hideNotice();

        QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("editNicknameButton")), Qt::LeftButton);
        NicknameDialog* nickname = nullptr;
        if (!waitFor([&] { return (nickname = page->findChild<NicknameDialog*>()) && nickname->isVisible(); }))
            fail("no nickname dialog");
        save(nickname, QStringLiteral("10-nickname-dialog"));
        QTest::mouseClick(nickname->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // Gone only once the page has taken its result.
        waitFor([&] { return !page->findChild<NicknameDialog*>(); });

        auto* link = page->findChild<QLabel*>(QStringLiteral("manualLink"));
        emit link->linkActivated(QStringLiteral("#manual"));
        ManualDialog* manual = nullptr;
        if (!waitFor([&] { return (manual = page->findChild<ManualDialog*>()) && manual->isVisible(); }))
            fail("no manual dialog");
        save(manual, QStringLiteral("11-manual-dialog"));
        QTest::mouseClick(manual->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        waitFor([&] { return !page->findChild<ManualDialog*>(); });
        closeDevice(*window, page);

        // The first Munto cushion in the list.
        int munto = -1;
        for (int row = 0; row < home->model()->rowCount() && munto < 0; ++row) {
            if (home->model()
                    ->data(home->model()->index(row), DeviceListModel::LabelRole)
                    .toString()
                    .startsWith(QStringLiteral("문토")))
                munto = row;
        }
        if (munto >= 0) {
            EditDeviceScreen* muntoPage = openDevice(*window, home, munto);
            save(window.get(), QStringLiteral("12-device-munto"));
            closeDevice(*window, muntoPage);
        }
    }

    {
        test::TempSettings settings;
        auto window = openWindow(broker.endpoint(), settings, "serial_number=M4TQ2RWLN8ZD5VBYE3HK\n");
        HomeScreen* home = waitForList(*window);
        UpdatePrompt* prompt = nullptr;
        waitFor([&] { return (prompt = home->findChild<UpdatePrompt*>()) && prompt->isVisible(); }, 2000);
        save(window.get(), QStringLiteral("13-list-admin"));
        if (prompt)
            save(prompt, QStringLiteral("14-update-prompt"));
    }
    return 0;
}
