// Not a test: draws every screen of the real window, against a loopback broker and the zone simulator, into PNG
// files, so the look can be checked at other window sizes and scale factors. For instance:
//   QT_QPA_PLATFORM=offscreen:configfile=screen.json QT_SCALE_FACTOR=1.5 joyra-screenshots OUT-DIR [PREFIX [WxH]]
// where screen.json describes the virtual screen, {"screens": [{"name": "s", "x": 0, "y": 0, "width": 1366,
// "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96}]}. The window opens at its default size for that screen,
// or at WxH logical pixels when given. A fourth argument, ko (the default) or en, chooses the language, as --lang does:
//   joyra-screenshots OUT-DIR en- 1366x768 en
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "devices/DeviceTableView.h"
#include "devices/HomeScreen.h"
#include "devices/OfflineAwareness.h"
#include "devices/UpdatePrompt.h"
#include "bulkpage/BulkSettingsPage.h"
#include "devicepage/EditDeviceScreen.h"
#include "devicepage/ManualDialog.h"
#include "devicepage/NicknameDialog.h"
#include "history/HistoryLink.h"
#include "history/HistoryPage.h"
#include "support/BuildPaths.h"
#include "support/FakeBroker.h"
#include "support/SourcePictures.h"
#include "support/MosquittoBroker.h"
#include "support/TempSettings.h"
#include "connection/ConnectionSettingsDialog.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "zone/ChangeHistory.h"
#include "zone/DeviceColumns.h"
#include "zone/DeviceSelection.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <cstdio>

using namespace joyra;
using namespace joyra::zonesim;

namespace {

// Set from the command line at the start of main, before the first picture, and read by save() and
// openWindow(). A default QSize is invalid, and openWindow() takes that to mean that the window
// keeps its own default size.
QString outDir;
QString prefix;
QSize windowSize;

// Renders one widget with its children, not the screen, so a dialog passed here is drawn without
// the window behind it. With outDir "shots", prefix "en-" and name "05-list" the file is
// shots/en-05-list.png. A file that can't be written is reported on stderr and the run goes on;
// the exit status does not show it.
void save(QWidget* widget, const QString& name)
{
    // Runs the events still queued by the caller's last step, such as layout and focus changes, so
    // that the picture shows their result.
    QApplication::processEvents();
    const QString path = outDir + QLatin1Char('/') + prefix + name + QStringLiteral(".png");
    if (!widget->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Returns true as soon as the condition holds and false once ms have passed, and keeps processing
// Qt events meanwhile, so replies and timers go on working. The condition is called repeatedly and
// must bear that. A timeout is not an error here: callers that can't go on without the result pass
// it to fail(), the others ignore it or only report it.
bool waitFor(const std::function<bool()>& condition, int ms = 15'000)
{
    return QTest::qWaitFor(condition, ms);
}

// Ends the process with status 1 and does not return, so callers use the pointer or row they
// waited for without checking it again.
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
    session->setHistory(std::make_shared<ChangeHistory>(settings.path() + QStringLiteral(".history.sqlite")));
    auto window = std::make_unique<MainWindow>(
        session, RootPageDeps::standard(*session, store, {QHostAddress(QHostAddress::LocalHost)}));
    if (windowSize.isValid())
        window->resize(windowSize);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        fail("the window did not become active");
    return window;
}

// Waits in two stages: first for the root page to switch to the device list, then for that list to
// finish its own loading. The content is cast only after the first stage, since in other states
// the root page is not showing a HomeScreen. Each stage has its own 15 s.
HomeScreen* waitForList(MainWindow& window)
{
    if (!waitFor([&] { return window.rootPage()->state() == RootPage::State::DeviceList; }))
        fail("no device list");
    auto* home = qobject_cast<HomeScreen*>(window.rootPage()->content());
    if (!home || !waitFor([&] { return home->state() == HomeScreen::State::Shown; }))
        fail("the list did not load");
    return home;
}

// Opens the page as a keyboard user would, with the row made current and Return pressed on the
// list. The caller sees to it that the list is on top and the row holds a device.
EditDeviceScreen* openDevice(MainWindow& window, HomeScreen* home, int row)
{
    auto* list = home->findChild<DeviceListView*>();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(home->model()->index(row));
    QTest::keyClick(list, Qt::Key_Return);
    EditDeviceScreen* page = nullptr;
    // The condition stores what it finds, so once the wait succeeds page is the screen on top.
    // While the list is still on top the cast gives null and the wait goes on.
    if (!waitFor([&] { return (page = qobject_cast<EditDeviceScreen*>(window.navigation()->top())) != nullptr; }))
        fail("the device page did not open");
    return page;
}

// Waits until the stack is back to depth 1, the list alone, because the next step works on the
// list again. It answers no question on the way, so the page with a changed slider is left through
// goBack() and its message box instead.
void closeDevice(MainWindow& window, EditDeviceScreen* page)
{
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    waitFor([&] { return window.navigation()->depth() == 1; });
}

// Finds the row by exact text comparison of the address. hasCard() is asked first because rows
// such as headings have no record to read.
int rowOfMac(HomeScreen* home, const QString& mac)
{
    for (int row = 0; row < home->model()->rowCount(); ++row) {
        if (home->model()->hasCard(row) && home->model()->recordAt(row)->mac() == mac)
            return row;
    }
    fail("no such device in the list");
    // Not reached, as fail() exits; it is there for the return type.
    return -1;
}

// Gives the first card below the row after, and the default of -1 starts at row 0. Passing the
// last result on walks the cards: with rows heading, card, card, heading, card the calls give 1, 2
// and 4. Running out of cards ends the program.
int firstCard(HomeScreen* home, int after = -1)
{
    for (int row = after + 1; row < home->model()->rowCount(); ++row) {
        if (home->model()->hasCard(row))
            return row;
    }
    fail("no card in the list");
    return -1;
}

// Opens the memo field of a card and leaves it focused.
DeviceRemarkField* editMemo(HomeScreen* home, int row)
{
    // The row is made current before edit() is called on it, and the editor is then looked for
    // among the list's children, where the view creates it.
    auto* list = home->findChild<DeviceListView*>();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(home->model()->index(row));
    list->edit(home->model()->index(row));
    DeviceRemarkField* field = nullptr;
    if (!waitFor([&] { return (field = list->findChild<DeviceRemarkField*>()) && field->isVisible(); }))
        fail("no memo field");
    field->setFocus(Qt::MouseFocusReason);
    // A field that never had the focus is never left, and so never hands its memo on.
    if (!field->hasFocus())
        fail("the memo field did not take the focus");
    return field;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: joyra-screenshots OUT-DIR [PREFIX [WxH [ko|en]]]\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (argc > 3) {
        const QStringList size = QString::fromLocal8Bit(argv[3]).split(QLatin1Char('x'));
        if (size.size() == 2)
            windowSize = QSize(size.at(0).toInt(), size.at(1).toInt());
    }
    const std::optional<Language> language =
        languageFromCode(argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("ko"));
    if (!language) {
        std::fprintf(stderr, "the language is ko or en\n");
        return 2;
    }
    QString languageFailure;
    const std::unique_ptr<QTranslator> translator = applyLanguage(*language, &languageFailure);
    if (!languageFailure.isEmpty())
        fail(qPrintable(languageFailure));
    QDir().mkpath(outDir);
    joyra::test::useSourcePictures();
    theme::applyTheme();

    test::MosquittoBroker broker;
    if (!broker.start())
        fail(qPrintable(broker.errorString()));
    auto model = ZoneModel::load(joyra::test::sampleFixturePath());
    if (!std::holds_alternative<ZoneModel>(model))
        fail("the sample zones did not load");
    SimulatorOptions options;
    options.broker = broker.endpoint();
    options.clientId = QStringLiteral("zonesim-screenshots");
    // Deleted later on, to show a zone server that no longer answers.
    auto simulator = std::make_unique<Simulator>(std::get<ZoneModel>(std::move(model)), options);
    QSignalSpy ready(simulator.get(), &Simulator::ready);
    simulator->start();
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
        // The page's own text, so that it shows in the language drawn.
        window->showNotice(
            QCoreApplication::translate("joyra::DeviceSettingsFlow", "별명은 10자 이내로 입력해주세요."));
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
            const auto record = home->model()->recordAt(row);
            if (record && record->isMunto())
                munto = row;
        }
        if (munto >= 0) {
            EditDeviceScreen* muntoPage = openDevice(*window, home, munto);
            save(window.get(), QStringLiteral("12-device-munto"));
            closeDevice(*window, muntoPage);
        }

        // A card whose last settings save the zone server was not seen to store.
        home->model()->setNotStoredSaves({home->model()->recordAt(firstCard(home))->mac()});
        home->findChild<DeviceListView*>()->scrollToTop();
        save(window.get(), QStringLiteral("15-list-unconfirmed-save"));
        home->model()->setNotStoredSaves({});

        // A few cards picked for a bulk change, across a heading, and the bar over the list.
        {
            DeviceSelection& picked = home->flow()->selection();
            const int first = firstCard(home);
            const int second = firstCard(home, first);
            const int third = firstCard(home, second);
            picked.toggle(home->model()->recordAt(first)->mac());
            picked.toggle(home->model()->recordAt(third)->mac());
            if (const int fourth = firstCard(home, third); fourth >= 0)
                picked.toggle(home->model()->recordAt(fourth)->mac());
            auto* list = home->findChild<DeviceListView*>();
            list->setFocus(Qt::OtherFocusReason);
            list->setCurrentIndex(home->model()->index(third));
            list->scrollToTop();
            save(window.get(), QStringLiteral("35-selection"));
            picked.clear();
        }

        // The table instead of the cards: sorted by volume, loudest first, two rows picked; then its columns' menu.
        {
            home->setViewMode(HomeScreen::ViewMode::Table);
            DeviceTableView* table = home->table();
            table->sortByColumn(int(DeviceColumn::Volume), Qt::DescendingOrder);
            DeviceSelection& picked = home->flow()->selection();
            picked.toggle(table->recordAt(0)->mac());
            picked.toggle(table->recordAt(1)->mac());
            table->setFocus(Qt::OtherFocusReason);
            table->setCurrentIndex(table->model()->index(1, 0));
            save(window.get(), QStringLiteral("43-table"));
            table->showColumnMenu(table->viewport()->mapToGlobal(QPoint(40, 10)));
            QMenu* menu = nullptr;
            waitFor(
                [&] { return (menu = table->findChild<QMenu*>(QStringLiteral("columnMenu"))) && menu->isVisible(); });
            if (menu) {
                save(menu, QStringLiteral("44-table-columns-menu"));
                menu->close();
            }
            picked.clear();
            table->sortByColumn(-1, Qt::AscendingOrder);
            home->setViewMode(HomeScreen::ViewMode::Cards);
        }

        EditDeviceScreen* offlinePage = openDevice(*window, home, rowOfMac(home, QStringLiteral("AA:BB:CC:DD:EE:02")));
        save(window.get(), QStringLiteral("16-device-offline"));
        QTest::mouseClick(offlinePage->findChild<QToolButton*>(QStringLiteral("editNicknameButton")), Qt::LeftButton);
        if (!waitFor([&] { return (nickname = offlinePage->findChild<NicknameDialog*>()) && nickname->isVisible(); }))
            fail("no nickname dialog");
        nickname->field()->selectAll();
        nickname->field()->insert(QStringLiteral("큰 바닥 2층"));
        save(nickname, QStringLiteral("17-nickname-counter"));
        QTest::mouseClick(nickname->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        waitFor([&] { return !offlinePage->findChild<NicknameDialog*>(); });
        auto* slider = offlinePage->findChild<QSlider*>(QStringLiteral("volumeSlider"));
        slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(slider, Qt::Key_Right);
        save(window.get(), QStringLiteral("18-device-unsaved"));
        offlinePage->goBack();
        QMessageBox* question = nullptr;
        if (!waitFor([&] {
                return (question = offlinePage->findChild<QMessageBox*>(QStringLiteral("leaveQuestion"))) &&
                       question->isVisible();
            }))
            fail("no leave question");
        save(question, QStringLiteral("19-leave-question"));
        QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("leaveDiscardButton")), Qt::LeftButton);
        if (!waitFor([&] { return window->navigation()->depth() == 1; }))
            fail("the page did not close");

        // A nickname of 300 letters, from a zone server that takes any length.
        auto longRecord = std::make_shared<DeviceRecord>(*home->model()->recordAt(firstCard(home)));
        QString longName;
        while (longName.size() < 300)
            longName += QStringLiteral("아주긴별명");
        longName.truncate(300);
        longRecord->setField(DeviceField::nickname, longName);
        auto* longPage = new EditDeviceScreen(window->session(), longRecord, {});
        auto pushed = window->push(longPage);
        waitFor([&] { return longPage->isVisible(); });
        save(window.get(), QStringLiteral("20-device-long-nickname"));
        closeDevice(*window, longPage);

        // A version of 150 characters without a space.
        QString longVersion = QStringLiteral("2.1.0-");
        while (longVersion.size() < 150)
            longVersion += QStringLiteral("rc1234567890");
        longVersion.truncate(150);
        auto* longPrompt = new UpdatePrompt(QStringLiteral("2.0"), longVersion, window.get());
        longPrompt->open();
        waitFor([&] { return longPrompt->isVisible(); });
        QApplication::processEvents();
        std::printf("update prompt %dx%d in window %dx%d\n", longPrompt->width(), longPrompt->height(), window->width(),
                    window->height());
        save(longPrompt, QStringLiteral("21-update-prompt-long-version"));
        longPrompt->close();
        delete longPrompt;

        // The bulk page for every device, running, and its summary after a stop left some devices unsent.
        QStringList macs;
        for (const auto& record : home->flow()->records())
            macs << record->mac();
        home->flow()->selection().selectAll(macs);
        home->openBulkSettings();
        BulkSettingsPage* bulk = nullptr;
        if (!waitFor([&] { return (bulk = qobject_cast<BulkSettingsPage*>(window->navigation()->top())); }))
            fail("the bulk page did not open");
        save(window.get(), QStringLiteral("36-bulk-page"));
        auto* bulkSlider = bulk->findChild<QSlider*>(QStringLiteral("volumeSlider"));
        QTest::keyClick(bulkSlider, Qt::Key_PageDown);
        QTest::mouseClick(bulk->findChild<QPushButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
        if (!bulk->run() || !waitFor([&] { return bulk->run()->current() >= 1; }))
            fail("the batch did not run");
        save(window.get(), QStringLiteral("37-bulk-running"));
        bulk->run()->stop();
        if (!waitFor([&] { return bulk->run()->phase() == BulkRun::Phase::Finished; }, 15'000))
            fail("the batch did not finish");
        save(window.get(), QStringLiteral("38-bulk-summary"));
        bulk->goBack();
        waitFor([&] { return window->navigation()->depth() == 1; });
        home->flow()->selection().clear();

        // The history of what this run changed, of every device and of one.
        openHistory(window->session(), {}, home);
        HistoryPage* history = nullptr;
        if (!waitFor([&] { return (history = qobject_cast<HistoryPage*>(window->navigation()->top())); }))
            fail("the history page did not open");
        save(window.get(), QStringLiteral("39-history"));
        history->setDevice(QStringLiteral("AA:BB:CC:DD:EE:01"));
        save(window.get(), QStringLiteral("40-history-one-device"));
        history->finish();
        waitFor([&] { return window->navigation()->depth() == 1; });

        // Offline awareness on: a device gone offline since the last load, one muted, and the switch's menu.
        home->offlineAwareness()->setEnabled(true);
        simulator->setPresenceOverride({}, {QStringLiteral("AA:BB:CC:DD:EE:01")});
        home->flow()->loadDeviceList();
        waitFor([&] { return home->state() == HomeScreen::State::Shown && !home->flow()->isLoading(); });
        home->offlineAwareness()->setMuted(QStringLiteral("AA:BB:CC:DD:EE:03"), true);
        home->findChild<DeviceListView*>()->scrollToTop();
        save(window.get(), QStringLiteral("41-list-offline-awareness"));
        home->offlineAwareness()->openOptions();
        if (QDialog* options = home->offlineAwareness()->options();
            options && waitFor([&] { return options->isVisible(); })) {
            save(options, QStringLiteral("42-auto-refresh-options"));
            options->close();
        }
        home->offlineAwareness()->setMuted(QStringLiteral("AA:BB:CC:DD:EE:03"), false);
        home->offlineAwareness()->setEnabled(false);
        simulator->setPresenceOverride({}, {});
    }

    {
        // The connection settings over the sign-in screen: as opened, with TLS and the name check off, the question
        // before a password goes out in the clear, and what a check found.
        test::TempSettings settings;
        auto window = openWindow(broker.endpoint(), settings, QByteArray());
        if (!waitFor([&] { return window->rootPage()->state() == RootPage::State::SignIn; }))
            fail("no sign-in screen");
        window->connectionSettingsAction()->trigger();
        ConnectionSettingsDialog* dialog = window->connectionSettingsDialog();
        if (!dialog || !waitFor([&] { return dialog->isVisible(); }))
            fail("no connection settings");
        save(window.get(), QStringLiteral("27-signin-settings-button"));
        save(dialog, QStringLiteral("28-connection-settings"));
        auto* tls = dialog->findChild<QCheckBox*>(QStringLiteral("tlsSwitch"));
        tls->setChecked(true);
        dialog->findChild<QCheckBox*>(QStringLiteral("verifyNameSwitch"))->setChecked(false);
        dialog->findChild<QLineEdit*>(QStringLiteral("caFileField"))->setText(QStringLiteral("/etc/joyra/zone-ca.pem"));
        save(dialog, QStringLiteral("29-connection-settings-tls-warning"));
        tls->setChecked(false);
        dialog->findChild<QLineEdit*>(QStringLiteral("userField"))->setText(QStringLiteral("operator"));
        dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("not-a-real-one"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("checkConnectionButton")), Qt::LeftButton);
        save(dialog, QStringLiteral("30-connection-settings-plain-password"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("plainPasswordAgreeButton")), Qt::LeftButton);
        save(dialog, QStringLiteral("31-connection-settings-checking"));
        auto* status = dialog->findChild<QLabel*>(QStringLiteral("connectionStatus"));
        if (!waitFor([&] { return !dialog->isChecking(); }))
            fail("the check did not end");
        save(dialog, QStringLiteral("32-connection-settings-connected"));
        std::printf("check: %s\n", qPrintable(status->text()));
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 closedPort = closed.serverPort();
        closed.close();
        dialog->findChild<QLineEdit*>(QStringLiteral("portField"))->setText(QString::number(closedPort));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("checkConnectionButton")), Qt::LeftButton);
        // Another server: the password's way there is asked about again.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("plainPasswordAgreeButton")), Qt::LeftButton);
        if (!waitFor([&] { return !dialog->isChecking(); }))
            fail("the check did not end");
        save(dialog, QStringLiteral("33-connection-settings-refused"));
        // A broker of MQTT 3.1.1 and 5 only: the check says so and offers to switch.
        test::FakeBroker v311Only;
        v311Only.script.onConnect = test::FakeBroker::OnConnect::Refuse;
        v311Only.script.refuseCode = 1;
        v311Only.listen();
        dialog->findChild<QLineEdit*>(QStringLiteral("portField"))->setText(QString::number(v311Only.port()));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("checkConnectionButton")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("plainPasswordAgreeButton")), Qt::LeftButton);
        if (!waitFor([&] { return !dialog->isChecking(); }))
            fail("the check did not end");
        save(dialog, QStringLiteral("33b-connection-settings-offer-mqtt311"));

        // Saved with TLS and the name check off: the window keeps saying so over the sign-in screen it returns to.
        dialog->findChild<QLineEdit*>(QStringLiteral("portField"))->setText(QString::number(broker.port()));
        dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->clear();
        tls->setChecked(true);
        dialog->findChild<QCheckBox*>(QStringLiteral("verifyNameSwitch"))->setChecked(false);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        if (!waitFor([&] { return !window->connectionSettingsDialog(); }))
            fail("the settings were not saved");
        save(window.get(), QStringLiteral("34-signin-name-check-off"));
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
        if (prompt)
            prompt->close();
        home->setViewMode(HomeScreen::ViewMode::Table);
        save(window.get(), QStringLiteral("45-table-admin"));
        home->setViewMode(HomeScreen::ViewMode::Cards);
        // Offscreen has no window manager to hand the activation back when the prompt closes; without it no focus
        // change reaches a widget, so a memo field would never be left and never hand its memo on.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            fail("the window did not become active again");

        // A memo grown to its lines while it is edited, then given up with Escape.
        auto* list = home->findChild<DeviceListView*>();
        const int first = firstCard(home);
        const int second = firstCard(home, first);
        DeviceRemarkField* memo = editMemo(home, second);
        memo->selectAll();
        memo->insertPlainText(QStringLiteral("첫째 줄: 전원 확인"));
        memo->insertPlainText(QStringLiteral("\n"));
        memo->insertPlainText(QStringLiteral("둘째 줄: 바닥 청소"));
        memo->insertPlainText(QStringLiteral("\n"));
        memo->insertPlainText(QStringLiteral("셋째 줄: 배터리 교체"));
        save(window.get(), QStringLiteral("22-admin-memo-editing"));
        QTest::keyClick(memo, Qt::Key_Escape);
        waitFor([&] { return !list->findChild<DeviceRemarkField*>() || !memo->hasFocus(); });

        // A memo saved: its card says so for a moment once the broker has acknowledged it.
        memo = editMemo(home, second);
        memo->selectAll();
        memo->insertPlainText(QStringLiteral("전원 확인 완료"));
        list->setFocus(Qt::TabFocusReason);
        const QModelIndex savedCard = home->model()->index(second);
        if (!waitFor([&] { return savedCard.data(DeviceListModel::MemoSavedRole).toBool(); }))
            std::fprintf(stderr, "joyra-screenshots: the memo save was not confirmed\n");
        save(window.get(), QStringLiteral("22b-admin-memo-saved"));

        // The zone server gone: a reload under the busy bar, then the banner over the records it kept.
        simulator.reset();
        auto* refresh = window->findChild<QToolButton*>(QStringLiteral("refreshButton"));
        QTest::mouseClick(refresh, Qt::LeftButton);
        auto* busy = home->findChild<QWidget*>(QStringLiteral("reloadIndicator"));
        if (!waitFor([&] { return busy->isVisible(); }))
            fail("no busy bar");
        save(window.get(), QStringLiteral("23-list-reloading"));
        auto* reloadWait = home->findChild<QWidget*>(QStringLiteral("reloadWait"));
        if (!waitFor([&] { return reloadWait->isVisible(); }))
            std::fprintf(stderr, "joyra-screenshots: the reload did not say it waits\n");
        save(window.get(), QStringLiteral("23b-list-reload-waiting"));
        // The list's reply limit is 15 s from the request.
        if (!waitFor([&] { return home->state() == HomeScreen::State::Failed; }, 25'000))
            std::fprintf(stderr, "joyra-screenshots: the reload did not fail\n");
        save(window.get(), QStringLiteral("24-list-failed-no-reply"));

        // A first load that waits for a zone server that does not answer, then stopped by the operator.
        {
            ZoneSession waiting(broker.endpoint());
            waiting.setZoneSerial(QStringLiteral("JOYRA-DEMO-0002"));
            waiting.setAppUuid16(QStringLiteral("0000000000000042"));
            HomeScreen firstWait(waiting, HomeScreenDeps{});
            firstWait.resize(window->size());
            firstWait.show();
            auto* wait = firstWait.findChild<QWidget*>(QStringLiteral("firstLoadWait"));
            if (!waitFor([&] { return wait->isVisible(); }))
                std::fprintf(stderr, "joyra-screenshots: the first load did not say it waits\n");
            save(&firstWait, QStringLiteral("26b-list-first-load-waiting"));
            QTest::mouseClick(firstWait.findChild<QPushButton*>(QStringLiteral("firstLoadWaitStopButton")),
                              Qt::LeftButton);
            if (firstWait.state() != HomeScreen::State::Stopped)
                std::fprintf(stderr, "joyra-screenshots: the first load did not stop\n");
            save(&firstWait, QStringLiteral("26c-list-first-load-stopped"));
        }
        // That screen was a window of its own, and offscreen hands the activation back to no one when it goes.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            fail("the window did not become active again");

        // The broker gone too: a memo whose save fails stays, marked, and a reload is refused.
        broker.stop();
        memo = editMemo(home, first);
        memo->selectAll();
        memo->insertPlainText(QStringLiteral("입구 쪽 전원 확인"));
        list->setFocus(Qt::TabFocusReason);
        if (!waitFor([&] { return !home->model()->memoFailure(first).isEmpty(); }))
            std::fprintf(stderr, "joyra-screenshots: the memo save did not fail\n");
        auto* failureText = home->findChild<QLabel*>(QStringLiteral("loadFailureText"));
        const QString noReply = failureText->text();
        QTest::mouseClick(refresh, Qt::LeftButton);
        if (!waitFor([&] { return home->state() == HomeScreen::State::Failed && failureText->text() != noReply; }))
            std::fprintf(stderr, "joyra-screenshots: the reload was not refused\n");
        save(window.get(), QStringLiteral("25-list-failed-refused-memo-unsaved"));

        // A first load that fails: the banner over an empty list, in a window of the same size.
        ZoneSession failing(broker.endpoint());
        failing.setZoneSerial(QStringLiteral("JOYRA-DEMO-0001"));
        failing.setAppUuid16(QStringLiteral("0000000000000042"));
        HomeScreen firstLoad(failing, HomeScreenDeps{});
        firstLoad.resize(window->size());
        firstLoad.show();
        if (!waitFor([&] { return firstLoad.state() == HomeScreen::State::Failed; }))
            fail("the first load did not fail");
        save(&firstLoad, QStringLiteral("26-list-first-load-failed"));
    }
    return 0;
}
