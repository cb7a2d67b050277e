// The device list page offscreen, against a real broker and a stand-in zone server that answers each request as the
// test scripts it.
#include "core/Console.h"
#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/HomeScreen.h"
#include "devices/UpdatePrompt.h"
#include "protocol/Topics.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"
#include "support/TestShell.h"
#include "ui/TransientNotice.h"
#include "ui/Page.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace joyra;
using namespace std::chrono_literals;

namespace {

// The page shows this in groups of four, as "UUID: 0000-0000-0000-0042"; loadsThenShowsTheRecords
// compares that text, so the two change together.
const QString uuid16 = QStringLiteral("0000000000000042");

// The zone server: records every request and answers each with what the script gives for it (nothing for an empty
// text), after the script's delay, in UTF-8 as the zone server does.
class ZoneServerStandIn
{
public:
    struct Answer
    {
        QString text;
        // Counted from the arrival of the request, not from the previous answer, so a later
        // request with a shorter delay can be answered first. newestLoadWins relies on that.
        int delayMs = 0;
    };
    // Called only for list requests, but index is the request's place in requests, which counts
    // saves too and runs on from test to test. A script that treats index 0 specially needs
    // requests cleared before the page is made.
    std::function<Answer(const QByteArray& request, int index)> script;
    QByteArrayList requests;
    // How many answers have been handed to the broker, and how many of those the stand-in heard back on its own
    // echo topic: the broker has taken in everything the stand-in published before.
    int sent = 0;
    int echoed = 0;

    // Connects, then subscribes to the requests and to the echo topic, waiting for the broker's
    // confirmation after each step. False means that a step failed or took longer than ten
    // seconds. The message handler is attached before the first subscription, so no early message
    // is missed.
    bool start(const BrokerEndpoint& endpoint)
    {
        _connection = std::make_unique<BrokerConnection>(endpoint, QStringLiteral("zone-server-stand-in"));
        const auto connected = test::launch(_connection->connectToBroker());
        // qWaitFor runs the event loop, which the launched connect needs to get on. The result is
        // read only when the wait succeeded, since || stops at the first true operand.
        if (!QTest::qWaitFor([&] { return connected->has_value(); }, 10000) || !connected->value().ok())
            return false;
        bool subscribed = false;
        QObject::connect(_connection.get(), &BrokerConnection::subscribed, [&subscribed] { subscribed = true; });
        QObject::connect(_connection.get(), &BrokerConnection::messageReceived,
                         [this](const QString& topic, const QByteArray& payload) { answer(topic, payload); });
        // In MQTT, "#" stands for all levels below, so one subscription catches the requests of
        // whatever serial and uuid a test uses.
        _connection->subscribe(QStringLiteral("toServer/#"));
        if (!QTest::qWaitFor([&] { return subscribed; }, 10000))
            return false;
        // The flag is still true from the first subscription. Without the reset the next wait
        // would end at once, before the echo topic is confirmed, and echoes could be lost.
        subscribed = false;
        _connection->subscribe(echoTopic);
        return QTest::qWaitFor([&] { return subscribed; }, 10000);
    }

private:
    static inline const QString echoTopic = QStringLiteral("standIn/echo");

    void answer(const QString& topic, const QByteArray& request)
    {
        // Echoes are counted and go no further, so requests holds only what the app sent and the
        // indexes given to the script stay right.
        if (topic == echoTopic) {
            ++echoed;
            return;
        }
        // Taken before the request is appended, so the first request after a clear has index 0.
        const int index = static_cast<int>(requests.size());
        requests << request;
        // Other requests, such as the DB_SET of a memo, are recorded above but get no answer.
        if (!script || !request.startsWith("LOAD_DEVICE_LIST/"))
            return;
        const Answer a = script(request, index);
        if (a.text.isEmpty())
            return;
        // toServer/<serial>/<uuid> is answered on toDevice/<serial>/<uuid>.
        const QString reply = QStringLiteral("toDevice/") + topic.section(QLatin1Char('/'), 1);
        // The connection is the timer's context object, so an answer still waiting is dropped if
        // the connection goes first. The topic "toServer/HOME-1/42" gives the reply topic
        // "toDevice/HOME-1/42". The echo is published after the reply on the same connection, so
        // its return tells that the reply went out before it.
        QTimer::singleShot(a.delayMs, _connection.get(), [this, reply, text = a.text] {
            _connection->publishBytes(reply, text.toUtf8());
            _connection->publishBytes(echoTopic, QByteArray("sent"));
            ++sent;
        });
    }

    std::unique_ptr<BrokerConnection> _connection;
};

// A device page stand-in: the test ends it with the result it wants.
class StandInPage : public Page
{
    Q_OBJECT
public:
    explicit StandInPage(std::shared_ptr<DeviceRecord> r) : record(std::move(r))
    {
        setObjectName(QStringLiteral("standInPage"));
    }
    // The very pointer the page was opened with. Tests compare its address with the list's records
    // to see which one was opened.
    std::shared_ptr<DeviceRecord> record;
};

// A record of exactly 16 fields whose latest version is the text given.
QString reporting(const QString& mac, const QString& version)
{
    // The fields left empty still get their separators, 15 in all, so the version stays in field
    // 15 where the reader expects it.
    QStringList fields(16);
    fields[0] = QStringLiteral("g");
    fields[1] = QStringLiteral("1");
    fields[2] = mac;
    fields[15] = version;
    return fields.join(QLatin1Char('/'));
}

// Types text as key presses that carry it, also where QTest's key names stop at ASCII.
void typeText(QWidget* widget, const QString& text)
{
    // QLineEdit and QPlainTextEdit insert the text a key event carries, so Key_unknown with a
    // Hangul letter types that letter without an input method.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Forty devices of the first three types in four groups, every third one offline: enough to scroll.
QString longReply()
{
    QStringList records;
    // Record 7, for example, becomes "1층/2/AA:07//1/s/p/0/50/1". The groups hold ten devices each,
    // the numbers in the MACs have two digits, and the records whose number divides by 3 end in 0,
    // which makes 14 of the 40 offline.
    for (int i = 0; i < 40; ++i)
        records << QStringLiteral("%1층/%2/AA:%3//1/s/p/0/50/%4")
                       .arg(i / 10 + 1)
                       .arg(i % 3 + 1)
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(i % 3 ? 1 : 0);
    return records.join(QLatin1Char('|'));
}

QString demoReply()
{
    // Many expectations rest on these three records. Only AA:02 has 0 in field 9 and is offline,
    // which gives "전체 3대 · 온라인 2대". Only AA:01 has a nickname; the others are labelled by their
    // type. Records may stop after field 9 or 12, and the reader takes the rest as absent.
    return QStringLiteral(
        "1층/1/AA:01//1/s/p/0/50/1/x/y/바닥 하나|1층/2/AA:02//2/s/p/0/40/0|2층/3/AA:03//1/s/p/2/60/1");
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before the tests, and init and cleanup around each test and
    // each row of a data-driven one. What a test changes in script, _openable or the console tap
    // therefore does not reach the next.
    void initTestCase();
    void init();
    void cleanup();

    void loadsThenShowsTheRecords();
    void selectorsSendTheCodesTheyCarry();
    void zoneWithoutFlagsOffersOnlyAll();
    void failedFirstLoadShowsTheBannerOverAnEmptyList();
    void bannerSaysWhyTheConnectionFailed_data();
    void bannerSaysWhyTheConnectionFailed();
    void appBarOpensConnectionSettings();
    void replyOverTheLimitSaysSo();
    void replyThatNeverComesEndsTheLoad();
    void newestLoadWins();
    void refreshWhileLoadingStaysLoading();
    void f5ReloadsAndEnterOpensTheDevice();
    void updatePromptOncePerPage();
    void updatePromptButtons();
    void updateDownloadThatCannotOpenSaysSo();
    void adminEditsMemoAndRefreshKeepsIt();
    void fitsTheSmallestWindowAndKeepsToItsColumn();

    void searchAndOfflineNarrowWithoutRequest();
    void searchSurvivesReloadsButNotANewPage();
    void keyboardFindsOpensTheRightRecordAndClears();
    void noMatchOffersToClearAndIsNotTheEmptyState();
    void reloadKeepsTheRowsUnderTheBusyBar();
    void loadThatWaitsSaysHowLongAndStops();
    void arrowingThroughFamiliesKeepsTheFocusOnTheSelector();
    void filterChangeShowsTheFirstRowOnTop_data();
    void filterChangeShowsTheFirstRowOnTop();
    void listGetsHalfTheWindowAndTwoWholeCards_data();
    void listGetsHalfTheWindowAndTwoWholeCards();

private:
    HomeScreen* make(const QString& serial, ZoneFlags flags = {true, true, true},
                     std::optional<BrokerEndpoint> endpoint = {});
    QByteArrayList listRequests() const;
    // What the page says when it shows no list.
    QString why() const
    {
        return _home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text() + QStringLiteral(" requests: ") +
               QString::fromUtf8(_server.requests.join(' '));
    }
    // Returns null for a name the page does not have. choose() checks for that, while callers that
    // use the pointer directly count on the selector being there.
    QComboBox* selector(const char* name) const { return _home->findChild<QComboBox*>(QLatin1String(name)); }
    QLineEdit* searchField() const { return _home->findChild<QLineEdit*>(QStringLiteral("searchField")); }
    QToolButton* offlineButton() const { return _home->findChild<QToolButton*>(QStringLiteral("offlineOnlyButton")); }
    QString summary() const { return _home->findChild<QLabel*>(QStringLiteral("summaryLine"))->text(); }
    QWidget* noMatch() const { return _home->findChild<QWidget*>(QStringLiteral("noMatchPage")); }
    // The MACs of the cards the list shows, in order.
    QStringList shownMacs() const
    {
        // The model's rows are the cards left after search and offline switch. deviceRows() is the
        // full loaded list, so with one card shown it still has three entries, and row numbers of
        // the two must not be mixed.
        QStringList macs;
        for (int row = 0; row < _home->model()->rowCount(); ++row)
            macs << _home->model()->recordAt(row)->mac();
        return macs;
    }
    void choose(QComboBox* box, const QString& text);

    test::MosquittoBroker _broker;
    ZoneServerStandIn _server;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<test::TestShell> _shell;
    QPointer<HomeScreen> _home;
    QList<QUrl> _opened;
    // Whether the stand-in browser opens what it is given.
    bool _openable = true;
    QList<std::shared_ptr<DeviceRecord>> _pagesOpened;
    QPointer<StandInPage> _page;
    QStringList _console;
    int _requestsBefore = 0;
    std::chrono::milliseconds _listReplyLimit = 1500ms;
};

void TestHomeScreen::initTestCase()
{
    QVERIFY2(_broker.start(), qPrintable(_broker.errorString()));
    QVERIFY(_server.start(_broker.endpoint()));
}

void TestHomeScreen::init()
{
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{demoReply(), 0}; };
    _opened.clear();
    _openable = true;
    _pagesOpened.clear();
    _console.clear();
    _listReplyLimit = 1500ms;
    setConsoleTap([this](const QString& line) { _console << line; });
}

void TestHomeScreen::cleanup()
{
    // The shell and the page in it go first, since the page refers to the session.
    _shell.reset();
    _session.reset();
    setConsoleTap({});
}

HomeScreen* TestHomeScreen::make(const QString& serial, ZoneFlags flags, std::optional<BrokerEndpoint> endpoint)
{
    _session = std::make_unique<ZoneSession>(endpoint.value_or(_broker.endpoint()));
    _session->setZoneSerial(serial);
    _session->setAppUuid16(uuid16);
    _session->setZoneFlags(flags);
    ZoneTimings timings;
    timings.listReplyLimit = _listReplyLimit;
    _session->setTimings(timings);
    HomeScreenDeps deps;
    deps.openUrl = [this](const QUrl& url) {
        _opened << url;
        return _openable;
    };
    deps.makeEditPage = [this](std::shared_ptr<DeviceRecord> record) -> Page* {
        _pagesOpened << record;
        _page = new StandInPage(record);
        return _page;
    };
    _requestsBefore = static_cast<int>(_server.requests.size());
    _home = new HomeScreen(*_session, deps);
    _shell = std::make_unique<test::TestShell>(_home);
    _shell->show();
    return _home;
}

QByteArrayList TestHomeScreen::listRequests() const
{
    QByteArrayList out;
    // The mark is a position in requests. A test that clears the list has to do so before make():
    // cleared afterwards, the list would be shorter than the mark and this would find nothing
    // until it had grown past it.
    for (const QByteArray& r : _server.requests.mid(_requestsBefore))
        if (r.startsWith("LOAD_DEVICE_LIST/"))
            out << r;
    return out;
}

void TestHomeScreen::choose(QComboBox* box, const QString& text)
{
    // A failed check here leaves only this helper. The test is marked as failed but goes on in the
    // caller.
    QVERIFY(box);
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex. The
    // signal is sent by hand so that the page takes this as a choice and loads.
    emit box->activated(index);
}

void TestHomeScreen::loadsThenShowsTheRecords()
{
    // The 300 ms leave time to look at the page while the first load is still running.
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{demoReply(), 300}; };
    make(QStringLiteral("HOME-1"));
    // Loading: the spinner alone.
    QCOMPARE(_home->state(), HomeScreen::State::Loading);
    QTRY_VERIFY(_home->findChild<Spinner*>(QStringLiteral("listSpinner"))->isVisible());
    QVERIFY(!_home->findChild<QLabel*>(QStringLiteral("uuidLine"))->isVisible());
    QVERIFY(_home->findChild<QToolButton*>(QStringLiteral("refreshButton"))->isEnabled());

    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(_home->deviceRows().size(), 3);
    QCOMPARE(_home->findChild<QLabel*>(QStringLiteral("uuidLine"))->text(),
             QStringLiteral("UUID: 0000-0000-0000-0042"));
    QVERIFY(_home->findChild<DeviceListView*>(QStringLiteral("deviceList"))->isVisible());
    QVERIFY(!_home->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());
    // The family selector carries the family codes, in the order offered.
    QComboBox* families = selector("familySelector");
    QStringList labels;
    QList<int> codes;
    for (int i = 0; i < families->count(); ++i) {
        labels << families->itemText(i);
        codes << families->itemData(i).toInt();
    }
    QCOMPARE(labels, (QStringList{"전체", "홉매트", "홉매트 벡사", "문토"}));
    // The codes do not follow the order of the entries: "홉매트" stands second and carries 3. A page
    // that sent the index in place of the item's data would ask for the wrong family.
    QCOMPARE(codes, (QList<int>{0, 3, 1, 2}));
    QCOMPARE(_home->findChild<QToolButton*>(QStringLiteral("refreshButton"))->toolTip(), QStringLiteral("새로고침"));
    QCOMPARE(listRequests(), QByteArrayList{"LOAD_DEVICE_LIST/0/0"});
    // The list connection presented the zone serial and is closed.
    QCOMPARE(_broker.connectionDetails(QStringLiteral("HOME-1")), QStringLiteral("p1, c1, k20"));
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from HOME-1")));
    QVERIFY(_console.isEmpty());
}

void TestHomeScreen::selectorsSendTheCodesTheyCarry()
{
    // Which request each choice sends is the flow's rule, tested there; here the real selectors, through both
    // detail selectors and back, on the wire.
    make(QStringLiteral("HOME-SEL"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    for (const char* name : {"vexaDetailSelector", "muntoDetailSelector"}) {
        // In the detail selectors, unlike the family selector, code and index are the same.
        // Choosing "Things (벽)", the entry at index 2, therefore sends 2 as the last part of the
        // request.
        for (int i = 0; i < selector(name)->count(); ++i)
            QCOMPARE(selector(name)->itemData(i).toInt(), i);
    }
    const QStringList choices{"family:홉매트 벡사", "vexa:Things (벽)", "family:문토", "munto:구급차", "family:전체"};
    for (const QString& choice : choices) {
        // "vexa:Things (벽)" splits at the first colon into the selector "vexa" and the label
        // "Things (벽)".
        const QString which = choice.section(QLatin1Char(':'), 0, 0);
        const QString label = choice.section(QLatin1Char(':'), 1);
        const char* name = which == u"family" ? "familySelector"
                           : which == u"vexa" ? "vexaDetailSelector"
                                              : "muntoDetailSelector";
        const qsizetype before = listRequests().size();
        choose(selector(name), label);
        // The wait for the request comes before the wait for Shown. The page was in that state
        // before the choice as well, so the state alone could be the old one and the next choice
        // would come too early.
        QTRY_COMPARE(listRequests().size(), before + 1);
        QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
        // Only the chosen family's detail selector shows, and a family choice resets both details.
        QCOMPARE(selector("vexaDetailSelector")->isVisible(),
                 selector("familySelector")->currentText() == u"홉매트 벡사");
        QCOMPARE(selector("muntoDetailSelector")->isVisible(), selector("familySelector")->currentText() == u"문토");
        if (which == u"family") {
            QCOMPARE(selector("vexaDetailSelector")->currentText(), QStringLiteral("전체"));
            QCOMPARE(selector("muntoDetailSelector")->currentText(), QStringLiteral("전체"));
        }
    }
    // The fourth request shows the reset: after Things (벽) was asked for with 1/2, the change to
    // 문토 sends 2/0 and not 2/2. The first entry is the page's own load.
    QCOMPARE(listRequests(), (QByteArrayList{"LOAD_DEVICE_LIST/0/0", "LOAD_DEVICE_LIST/1/0", "LOAD_DEVICE_LIST/1/2",
                                             "LOAD_DEVICE_LIST/2/0", "LOAD_DEVICE_LIST/2/2", "LOAD_DEVICE_LIST/0/0"}));
}

void TestHomeScreen::zoneWithoutFlagsOffersOnlyAll()
{
    // With no flags set, "전체" is the one family left. Neither detail selector has a family to
    // belong to, so both stay hidden.
    make(QStringLiteral("HOME-NOFLAGS"), ZoneFlags{false, false, false});
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(selector("familySelector")->count(), 1);
    QCOMPARE(selector("familySelector")->itemText(0), QStringLiteral("전체"));
    QVERIFY(!selector("vexaDetailSelector")->isVisible());
    QVERIFY(!selector("muntoDetailSelector")->isVisible());
    QCOMPARE(listRequests(), QByteArrayList{"LOAD_DEVICE_LIST/0/0"});
    // Flags changed later do not alter the choice offered.
    _session->setZoneFlags({true, true, true});
    QCOMPARE(selector("familySelector")->count(), 1);
}

void TestHomeScreen::bannerSaysWhyTheConnectionFailed_data()
{
    QTest::addColumn<ConnectionTrouble>("trouble");
    QTest::addColumn<QString>("text");
    // The rows differ in the trouble alone; the load's status is the same for all of them. The
    // banner's text must therefore come from the trouble and not from the general message for a
    // failed connection.
    QTest::newRow("certificate untrusted")
        << ConnectionTrouble::CertificateUntrusted
        << QStringLiteral("서버 인증서를 확인할 수 없습니다: 신뢰할 수 없는 발급 기관입니다");
    QTest::newRow("certificate expired")
        << ConnectionTrouble::CertificateExpired
        << QStringLiteral("서버 인증서를 확인할 수 없습니다: 인증서가 만료되었거나 아직 유효하지 않습니다");
    QTest::newRow("bad login") << ConnectionTrouble::BadLogin
                               << QStringLiteral("사용자 이름 또는 비밀번호가 올바르지 않습니다");
    QTest::newRow("password not protected")
        << ConnectionTrouble::PasswordNotProtected
        << QStringLiteral("암호화되지 않은 연결이어서 비밀번호를 보내지 않았습니다");
}

void TestHomeScreen::bannerSaysWhyTheConnectionFailed()
{
    QFETCH(ConnectionTrouble, trouble);
    QFETCH(QString, text);
    // The zone answers every load with a connect that failed for this reason, as the broker adapter reports it.
    HomeScreenDeps deps;
    // Setting requests replaces the exchange with the zone by the coroutine below, so no
    // certificate or login has to be arranged on a real broker. This is also why the page is built
    // here and not by make(), which does not set it.
    deps.requests = DeviceListRequests{};
    int loads = 0;
    deps.requests->loadDeviceList = [&loads, trouble](int, int,
                                                      std::shared_ptr<ExchangeCancel>) -> QCoro::Task<DeviceListLoad> {
        ++loads;
        DeviceListLoad load;
        load.outcome.status = ExchangeOutcome::Status::ConnectFailed;
        load.outcome.trouble = trouble;
        co_return load;
    };
    _session = std::make_unique<ZoneSession>(_broker.endpoint());
    _session->setZoneSerial(QStringLiteral("HOME-TLS"));
    _session->setAppUuid16(uuid16);
    _session->setZoneFlags({true, true, true});
    _home = new HomeScreen(*_session, deps);
    _shell = std::make_unique<test::TestShell>(_home);
    _shell->show();
    QTRY_COMPARE(_home->state(), HomeScreen::State::Failed);
    // One load and no more: the page stays at the banner and does not try again by itself.
    QCOMPARE(loads, 1);
    QVERIFY(_home->findChild<QWidget*>(QStringLiteral("loadFailureBanner"))->isVisible());
    QCOMPARE(_home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(), text);
}

void TestHomeScreen::appBarOpensConnectionSettings()
{
    make(QStringLiteral("HOME-1"));
    QTRY_COMPARE(_home->state(), HomeScreen::State::Shown);
    auto* settings = _home->findChild<QToolButton*>(QStringLiteral("connectionSettingsButton"));
    QVERIFY(settings);
    QCOMPARE(settings->toolTip(), QStringLiteral("연결 설정"));
    QVERIFY(settings->isVisible());
    QTest::mouseClick(settings, Qt::LeftButton);
    QCOMPARE(_shell->connectionSettingsRequests(), 1);
    // Still the page's first request alone, so asking for the connection settings does not reload
    // the list.
    QCOMPARE(listRequests().size(), 1);
}

void TestHomeScreen::failedFirstLoadShowsTheBannerOverAnEmptyList()
{
    // Listening for a moment gets a free port from the system. The number has to be read before
    // close(), after which serverPort() gives 0. With nothing listening there any more, the
    // connect is refused quickly instead of running into a timeout.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const BrokerEndpoint down{QStringLiteral("127.0.0.1"), closed.serverPort()};
    closed.close();
    make(QStringLiteral("HOME-DOWN"), {true, true, true}, down);
    QTRY_COMPARE(_home->state(), HomeScreen::State::Failed);
    // Not an empty zone: the banner over an empty list, nothing to sum up or search, and the way to try again.
    QVERIFY(!_home->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());
    QVERIFY(_home->findChild<QWidget*>(QStringLiteral("loadFailureBanner"))->isVisible());
    QCOMPARE(_home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(),
             QStringLiteral("서버에 연결할 수 없습니다"));
    QCOMPARE(_home->findChild<QLabel*>(QStringLiteral("lastLoadedText"))->text(),
             QStringLiteral("아직 불러온 목록이 없습니다"));
    QVERIFY(_home->findChild<DeviceListView*>(QStringLiteral("deviceList"))->isVisible());
    QVERIFY(!_home->findChild<QLabel*>(QStringLiteral("summaryLine"))->isVisible());
    QVERIFY(!searchField()->isVisible());
    auto* retry = _home->findChild<QPushButton*>(QStringLiteral("retryButton"));
    // The focus moves after the state changes, so it is waited for. On failure the message names
    // the widget that has the focus instead.
    QTRY_VERIFY2(retry->hasFocus(),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() +
                                                              QApplication::focusWidget()->metaObject()->className()
                                                        : QString("none")));
    // One failed connect writes one console line, although the banner reports it too.
    QCOMPARE(_console.size(), 1);
    QVERIFY(_console.first().startsWith(QStringLiteral("MQTT connect failed: ")));
    QVERIFY(_home->findChild<QLabel*>(QStringLiteral("uuidLine"))->isVisible());
    QVERIFY(_home->deviceRows().isEmpty());
}

void TestHomeScreen::replyOverTheLimitSaysSo()
{
    make(QStringLiteral("HOME-LARGE"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    ZoneTimings timings = _session->timings();
    // One byte less than the reply has, which tests the limit at its edge. The size is that of the
    // UTF-8 text: Hangul syllables take three bytes each, so the number of characters would be far
    // too low.
    timings.maxMessageBytes = demoReply().toUtf8().size() - 1;
    _session->setTimings(timings);
    // The first load ran with the former limit. The changed timings apply to this one, so the same
    // reply is accepted once and refused once, and there is an earlier list to keep.
    QTest::mouseClick(_home->findChild<QToolButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    QTRY_COMPARE(_home->state(), HomeScreen::State::Failed);
    QCOMPARE(_home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(),
             QStringLiteral("목록이 너무 큽니다"));
    // Nothing of the refused reply is kept; the list loaded before stays.
    QCOMPARE(_home->deviceRows().size(), 3);
    QVERIFY(_home->findChild<QLabel*>(QStringLiteral("lastLoadedText"))
                ->text()
                .startsWith(QStringLiteral("마지막 불러오기: ")));
}

void TestHomeScreen::replyThatNeverComesEndsTheLoad()
{
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{}; };
    // Counted before the page connects, so that the comparison after the failure shows whether the
    // load gave back its socket. The silent server leaves it to the page to end the exchange.
    const int sockets = test::openSocketCount();
    make(QStringLiteral("HOME-SILENT"));
    QTRY_COMPARE_WITH_TIMEOUT(_home->state(), HomeScreen::State::Failed, 5000);
    QCOMPARE(_home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(),
             QStringLiteral("서버가 응답하지 않습니다"));
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from HOME-SILENT")));
    QTRY_COMPARE(test::openSocketCount(), sockets);
    // The banner's button tries again, from the keyboard too, and goes once the list shows.
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{demoReply(), 0}; };
    auto* retry = _home->findChild<QPushButton*>(QStringLiteral("retryButton"));
    QTRY_VERIFY(retry->hasFocus());
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QVERIFY(!_home->findChild<QWidget*>(QStringLiteral("loadFailureBanner"))->isVisible());
}

void TestHomeScreen::newestLoadWins()
{
    // The first request is answered late with one record, the second at once with three. The older answer arrives
    // last and must not show.
    _server.script = [](const QByteArray&, int index) {
        return index == 0 ? ZoneServerStandIn::Answer{QStringLiteral("old/1/OLD"), 600}
                          : ZoneServerStandIn::Answer{demoReply(), 0};
    };
    _server.requests.clear();
    const int sentBefore = _server.sent;
    const int echoedBefore = _server.echoed;
    make(QStringLiteral("HOME-RACE"));
    // The first request must have reached the server before the second load starts. Otherwise
    // their order, and with it the answer each of them gets, would be open.
    QTRY_COMPARE(listRequests().size(), 1);
    _home->flow()->loadDeviceList();
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(_home->deviceRows().size(), 3);
    // The older answer has gone out, and the broker has passed on all the stand-in sent.
    QTRY_COMPARE_WITH_TIMEOUT(_server.echoed - echoedBefore, 2, 5000);
    QCOMPARE(_server.sent - sentBefore, 2);
    QCOMPARE(_home->state(), HomeScreen::State::Shown);
    QCOMPARE(_home->deviceRows().size(), 3);
    QCOMPARE(_home->deviceRows().first()->mac(), QStringLiteral("AA:01"));
}

void TestHomeScreen::refreshWhileLoadingStaysLoading()
{
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{demoReply(), 400}; };
    make(QStringLiteral("HOME-AGAIN"));
    QTRY_COMPARE(listRequests().size(), 1);
    // The click comes after the first request has arrived and within the 400 ms before its answer.
    // The page must start a second load and not leave Loading in between.
    QTest::mouseClick(_home->findChild<QToolButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    QCOMPARE(_home->state(), HomeScreen::State::Loading);
    QTRY_COMPARE(listRequests().size(), 2);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
}

void TestHomeScreen::f5ReloadsAndEnterOpensTheDevice()
{
    make(QStringLiteral("HOME-KEYS"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_F5);
    QTRY_COMPARE(listRequests().size(), 2);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QTRY_VERIFY(list->hasFocus());
    // The first card is current when the list gets the focus, so one Down leads to the second,
    // AA:02, which is entry 1 of the loaded records.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(_pagesOpened.size(), 1);
    // The page gets the list's own record, not a copy.
    QCOMPARE(_pagesOpened.first().get(), _home->deviceRows().at(1).get());
    QVERIFY(_page);
    _page->finish();
}

void TestHomeScreen::updatePromptOncePerPage()
{
    // Two records report versions; the first in reply order is shown. A later load reporting another one shows
    // nothing more.
    auto served = std::make_shared<int>(0);
    _server.script = [served](const QByteArray&, int) {
        const QString first = (*served)++ == 0 ? QStringLiteral("2.0.1") : QStringLiteral("3.5");
        return ZoneServerStandIn::Answer{reporting(QStringLiteral("A0"), QStringLiteral(" 2.0 ")) + QLatin1Char('|') +
                                             reporting(QStringLiteral("A1"), first) + QLatin1Char('|') +
                                             reporting(QStringLiteral("A2"), QStringLiteral("2.1")),
                                         0};
    };
    _server.requests.clear();
    make(QStringLiteral("HOME-VER"));
    QTRY_VERIFY(_home->findChild<UpdatePrompt*>());
    auto* prompt = _home->findChild<UpdatePrompt*>();
    QVERIFY(prompt->isModal());
    QCOMPARE(prompt->windowTitle(), QStringLiteral("업데이트 안내"));
    // The first device reports " 2.0 " and is passed over in spite of the spaces; the next one,
    // with 2.0.1, is named. Neither 2.0.1 nor 2.1 occurs inside the other, so the two checks
    // cannot be mistaken.
    QVERIFY2(prompt->contentText().contains(QStringLiteral("2.0.1")), qPrintable(prompt->contentText()));
    QVERIFY(!prompt->contentText().contains(QStringLiteral("2.1")));
    QVERIFY(_home->flow()->promptShown());
    QTest::mouseClick(prompt->findChild<QPushButton*>(QStringLiteral("laterButton")), Qt::LeftButton);
    QTRY_VERIFY(!_home->findChild<UpdatePrompt*>());
    QVERIFY(_opened.isEmpty());
    // The flow decides as the load ends: once the new records show, no second prompt is on its way.
    QSignalSpy asked(_home->flow(), &DeviceListFlow::updatePromptWanted);
    _home->flow()->loadDeviceList();
    QTRY_COMPARE(listRequests().size(), 2);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(asked.size(), 0);
    QVERIFY(!_home->findChild<UpdatePrompt*>());
}

void TestHomeScreen::updatePromptButtons()
{
    // The reported version holds markup (no "/": a field cannot hold one), which must show literally.
    _server.script = [](const QByteArray&, int) {
        return ZoneServerStandIn::Answer{reporting(QStringLiteral("A1"), QStringLiteral("<b>9.9")), 0};
    };
    make(QStringLiteral("HOME-UPD"));
    QTRY_VERIFY(_home->findChild<UpdatePrompt*>());
    auto* prompt = _home->findChild<UpdatePrompt*>();
    // The content is rich text, so markup shows literally only when its angle brackets are written
    // as entities. The second check makes sure the raw form does not appear as well.
    QVERIFY(prompt->contentText().contains(QStringLiteral("&lt;b&gt;9.9")));
    QVERIFY(!prompt->contentText().contains(QStringLiteral("<b>9.9")));
    auto* later = prompt->findChild<QPushButton*>(QStringLiteral("laterButton"));
    auto* update = prompt->findChild<QPushButton*>(QStringLiteral("updateButton"));
    QCOMPARE(later->text(), QStringLiteral("나중에"));
    QCOMPARE(update->text(), QStringLiteral("업데이트"));
    // "나중에" before "업데이트".
    QVERIFY(later->mapTo(prompt, QPoint(0, 0)).x() < update->mapTo(prompt, QPoint(0, 0)).x());
    bool closedFirst = false;
    // Notes at the moment of the signal whether the prompt is hidden already. Checked after the
    // click it would be hidden in either case, and the order of closing and opening the browser
    // could not be seen.
    connect(prompt, &UpdatePrompt::downloadRequested, this,
            [&closedFirst, prompt] { closedFirst = !prompt->isVisible(); });
    QTest::mouseClick(update, Qt::LeftButton);
    QTRY_COMPARE(_opened.size(), 1);
    QVERIFY(closedFirst);
    QCOMPARE(_opened.first(), QUrl(QStringLiteral("https://joyra.example/download/JoyraManager.zip")));
}

void TestHomeScreen::updateDownloadThatCannotOpenSaysSo()
{
    _openable = false;
    _server.script = [](const QByteArray&, int) {
        return ZoneServerStandIn::Answer{reporting(QStringLiteral("A1"), QStringLiteral("2.1")), 0};
    };
    make(QStringLiteral("HOME-NOBROWSER"));
    QTRY_VERIFY(_home->findChild<UpdatePrompt*>());
    auto* prompt = _home->findChild<UpdatePrompt*>();
    QTest::mouseClick(prompt->findChild<QPushButton*>(QStringLiteral("updateButton")), Qt::LeftButton);
    QTRY_COMPARE(_opened.size(), 1);
    QTRY_VERIFY(_shell->notice()->isVisible());
    QCOMPARE(_shell->notice()->text(),
             QStringLiteral("브라우저를 열 수 없습니다: https://joyra.example/download/JoyraManager.zip"));
}

void TestHomeScreen::adminEditsMemoAndRefreshKeepsIt()
{
    // Group notes and memos in administrator mode; a memo being edited when the refresh button is clicked is sent
    // before the reload connects, under the same client identifier, and the broker never closes it early.
    const QString admin = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
    _server.script = [](const QByteArray&, int) {
        // Field 13 is the group note "점검", which an administrator sees in brackets as the
        // heading's second line, and field 14 is the memo. The nickname in field 12 is empty.
        return ZoneServerStandIn::Answer{QStringLiteral("A관/2/AA:07//1/s/p/0/50/1////점검/기존 메모"), 0};
    };
    _server.requests.clear();
    make(admin);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QVERIFY(_home->isAdmin());
    QCOMPARE(_home->model()->data(_home->model()->index(0), DeviceListModel::HeadingRole).toString(),
             QStringLiteral("A관\n(점검)"));
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    list->edit(_home->model()->index(0));
    QPlainTextEdit* editor = nullptr;
    // The condition assigns as well as tests. It is evaluated again on each try, so editor ends up
    // as the widget that exists and has the focus, even if it appears a little after edit().
    QTRY_VERIFY((editor = list->findChild<QPlainTextEdit*>()) && editor->hasFocus());
    editor->selectAll();
    typeText(editor, QStringLiteral("새 메모 "));
    QTest::mouseClick(_home->findChild<QToolButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    QTRY_COMPARE(listRequests().size(), 2);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    // The first request, the page's own load, is skipped; this needs the clear before make(). The
    // memo is sent without the space typed at its end, as percent-encoded UTF-8 in which %20 is
    // the space between the two words. The order shows that the save went out before the reload.
    QCOMPARE(_server.requests.mid(1),
             (QByteArrayList{"DB_SET/munto/AA:07/memo/%EC%83%88%20%EB%A9%94%EB%AA%A8", "LOAD_DEVICE_LIST/0/0"}));
    // Mosquitto writes this line when a client connects under an identifier still in use. Its
    // absence means that the save's connection had ended before the reload opened its own.
    QVERIFY(!_broker.logContains(admin + QStringLiteral(" already connected, closing old connection.")));
    QVERIFY(_console.isEmpty());
}

void TestHomeScreen::fitsTheSmallestWindowAndKeepsToItsColumn()
{
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{demoReply(), 0}; };
    make(QStringLiteral("HOME-1"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    // Two selectors in the row, the widest the page gets.
    choose(_home->findChild<QComboBox*>(QStringLiteral("familySelector")), QStringLiteral("홉매트 벡사"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    auto* uuid = _home->findChild<QLabel*>(QStringLiteral("uuidLine"));
    auto* family = _home->findChild<QComboBox*>(QStringLiteral("familySelector"));
    auto* detail = _home->findChild<QComboBox*>(QStringLiteral("vexaDetailSelector"));
    auto* refresh = _home->findChild<QToolButton*>(QStringLiteral("refreshButton"));
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    // Works out the card's place anew at each call, because every resize moves it. The row's
    // rectangle is larger than the card, as it can include the group heading, so the delegate is
    // asked for the card itself.
    const auto firstCard = [&] {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        option.rect = list->visualRect(_home->model()->index(0));
        return list->cardDelegate()->cardRect(option, _home->model()->index(0));
    };
    // The widgets have different parents, so their rectangles are brought into the shell's
    // coordinates before they are compared.
    const auto inShell = [this](const QWidget* w) { return QRect(w->mapTo(_shell.get(), QPoint(0, 0)), w->size()); };

    _shell->resize(theme::minimumWindowSize);
    QTRY_COMPARE(_home->size(), theme::minimumWindowSize);
    QVERIFY(detail->isVisible());
    QVERIFY2(uuid->width() >= uuid->sizeHint().width(), qPrintable(QString::number(uuid->width())));
    QVERIFY(_shell->rect().contains(inShell(uuid)));
    for (const QComboBox* box : {family, detail})
        QVERIFY(box->width() >= box->minimumSizeHint().width());
    QVERIFY(_shell->rect().contains(inShell(refresh)));
    // At least the first card whole, beside its picture its label.
    const QRect card = firstCard();
    QVERIFY(list->viewport()->rect().contains(card));
    // Room for the picture, the padding on both sides and at least 120 pixels of label.
    QVERIFY(card.width() >= theme::devicePictureSize + 2 * theme::cardPadding + 120);

    // A wide window: selectors, summary and ID, cards and the refresh button keep to one centred column.
    _shell->resize(1280, 800);
    QTRY_COMPARE(_home->width(), 1280);
    auto* summaryLine = _home->findChild<QLabel*>(QStringLiteral("summaryLine"));
    // The layout follows the resize with a delay, so the first comparison waits. The ones after it
    // can then be made at once.
    QTRY_COMPARE(inShell(summaryLine).left(), list->mapTo(_shell.get(), firstCard().topLeft()).x());
    QVERIFY(firstCard().width() <= theme::listColumnWidth - 2 * theme::pageMargin);
    QCOMPARE(inShell(family->parentWidget()).left(), inShell(summaryLine).left());
    QCOMPARE(inShell(uuid).right(), list->mapTo(_shell.get(), firstCard().topRight()).x());
    QVERIFY(inShell(_home->findChild<QWidget*>(QStringLiteral("searchRow"))).right() <=
            list->mapTo(_shell.get(), firstCard().topRight()).x() + 1);
    QVERIFY(inShell(detail).right() <= list->mapTo(_shell.get(), firstCard().topRight()).x() + 1);
    // A centred column of width W ends at (1280 + W) / 2. The button's right edge must lie inside
    // that line, but no further in than the page margin and two button widths, so it belongs to
    // the column and not to the window's edge.
    QVERIFY(inShell(refresh).right() < (1280 + theme::listColumnWidth) / 2);
    QVERIFY(inShell(refresh).right() > (1280 + theme::listColumnWidth) / 2 - theme::pageMargin - 2 * refresh->width());
}

void TestHomeScreen::searchAndOfflineNarrowWithoutRequest()
{
    make(QStringLiteral("HOME-FIND"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대"));
    QVERIFY(searchField()->isVisible());
    QCOMPARE(searchField()->placeholderText(), QStringLiteral("이름, MAC, 메모 검색"));
    QCOMPARE(offlineButton()->toolTip(), QStringLiteral("오프라인 기기만"));
    QVERIFY(offlineButton()->isCheckable());
    // Between the selectors and the list, the summary under the search.
    const auto top = [this](QWidget* w) { return w->mapTo(_home, QPoint(0, 0)).y(); };
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    auto* summaryLine = _home->findChild<QLabel*>(QStringLiteral("summaryLine"));
    QVERIFY(top(selector("familySelector")) <= top(searchField()));
    QVERIFY(top(searchField()) < top(summaryLine));
    QVERIFY(top(summaryLine) < top(list));

    searchField()->setFocus();
    // ㅁㅌ and ㄱㄱ are the first consonants of 문토 and of the beginning of 구급차, the type of AA:02. The
    // search needs neither whole syllables nor the whole last word.
    typeText(searchField(), QStringLiteral("ㅁㅌ ㄱㄱ"));
    QCOMPARE(shownMacs(), QStringList{"AA:02"});
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대 · 1대 표시"));
    // Typing a word that the MAC holds without its separator.
    searchField()->setText(QStringLiteral("aa0"));
    // "aa0" is found in "AA:01" without regard to case or the colon. As the three devices all
    // match, nothing is hidden and the summary leaves out the number shown, although a search is
    // set.
    QCOMPARE(shownMacs(), (QStringList{"AA:01", "AA:02", "AA:03"}));
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대"));

    QTest::mouseClick(offlineButton(), Qt::LeftButton);
    QVERIFY(offlineButton()->isChecked());
    QCOMPARE(shownMacs(), QStringList{"AA:02"});
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대 · 1대 표시"));
    // Search and switch narrow independently: emptying the field leaves the offline filter in
    // force, and turning that off brings back the full list.
    searchField()->clear();
    QCOMPARE(shownMacs(), QStringList{"AA:02"});
    QTest::mouseClick(offlineButton(), Qt::LeftButton);
    QCOMPARE(shownMacs(), (QStringList{"AA:01", "AA:02", "AA:03"}));
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대"));
    // All of it on the loaded records: a load would have started at once, and the page's first request stays the
    // only one.
    QVERIFY(!_home->flow()->isLoading());
    QCOMPARE(_home->state(), HomeScreen::State::Shown);
    QCOMPARE(listRequests().size(), 1);
}

void TestHomeScreen::searchSurvivesReloadsButNotANewPage()
{
    // The first load brings the demo records, every later one four others, three of them on the first floor.
    _server.script = [](const QByteArray&, int index) {
        return ZoneServerStandIn::Answer{
            index == 0 ? demoReply()
                       : QStringLiteral("1층/1/AA:11//1/s/p/0/50/1|1층/1/AA:12//1/s/p/0/50/0|1층/3/AA:13//1/s/p/0/50/0|"
                                        "3층/1/AA:14//1/s/p/0/50/1"),
            0};
    };
    // The script gives the demo list at index 0 only, so the count has to start with this page's
    // first load.
    _server.requests.clear();
    make(QStringLiteral("HOME-KEEP"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    searchField()->setFocus();
    typeText(searchField(), QStringLiteral("1층"));
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대 · 2대 표시"));

    // F5 from the search field: the new records, narrowed the same way, and the field keeps the keyboard.
    QTest::keyClick(searchField(), Qt::Key_F5);
    QTRY_COMPARE(listRequests().size(), 2);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(searchField()->text(), QStringLiteral("1층"));
    // Of the four new devices AA:11 and AA:14 are online, and the three on 1층 match the search.
    // The totals describe the whole list and only the last number the filtered one.
    QCOMPARE(summary(), QStringLiteral("전체 4대 · 온라인 2대 · 3대 표시"));
    QCOMPARE(shownMacs(), (QStringList{"AA:11", "AA:12", "AA:13"}));
    QTRY_VERIFY(searchField()->hasFocus());

    // A selector choice, with the offline switch on as well.
    QTest::mouseClick(offlineButton(), Qt::LeftButton);
    QCOMPARE(shownMacs(), (QStringList{"AA:12", "AA:13"}));
    choose(selector("familySelector"), QStringLiteral("문토"));
    QTRY_COMPARE(listRequests().size(), 3);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(shownMacs(), (QStringList{"AA:12", "AA:13"}));
    QCOMPARE(summary(), QStringLiteral("전체 4대 · 온라인 2대 · 2대 표시"));

    // The reload after a save: the device opened is the one its card shows.
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    list->setFocus();
    // Down leads to the second card shown, AA:13, which is entry 2 of the loaded records. A page
    // that used the row as an index into the full list would open AA:12.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(_page);
    QCOMPARE(_pagesOpened.last().get(), _home->deviceRows().at(2).get());
    // Ends the page with the result of a save, and the list loads again. The fourth request is the
    // sign of it.
    _page->finish(true);
    QTRY_COMPARE(listRequests().size(), 4);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(searchField()->text(), QStringLiteral("1층"));
    QVERIFY(offlineButton()->isChecked());
    QCOMPARE(shownMacs(), (QStringList{"AA:12", "AA:13"}));

    // A new list page starts with neither.
    make(QStringLiteral("HOME-KEEP"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QVERIFY(searchField()->text().isEmpty());
    QVERIFY(!offlineButton()->isChecked());
    QCOMPARE(summary(), QStringLiteral("전체 4대 · 온라인 2대"));
    QCOMPARE(shownMacs().size(), 4);
}

void TestHomeScreen::keyboardFindsOpensTheRightRecordAndClears()
{
    make(QStringLiteral("HOME-CTRLF"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(searchField()->hasFocus());
    // Only the third record's label is "홉매트"; Down takes the keyboard to its card and Enter opens that record.
    typeText(searchField(), QStringLiteral("ㅎㅁ"));
    QCOMPARE(shownMacs(), QStringList{"AA:03"});
    QTest::keyClick(searchField(), Qt::Key_Down);
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(_pagesOpened.size(), 1);
    // The card is in row 0 of the filtered list while its record is entry 2 of the loaded ones, so
    // this fails if the filter is ignored when a device is opened.
    QCOMPARE(_pagesOpened.first().get(), _home->deviceRows().at(2).get());
    QVERIFY(_page);
    _page->finish();
    // The next key goes to the list, so the page opened over it has to be gone first.
    QTRY_VERIFY(!_page);

    // Ctrl+F again selects what was typed, so typing replaces it; Escape empties the field.
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(searchField()->hasFocus());
    QCOMPARE(searchField()->selectedText(), QStringLiteral("ㅎㅁ"));
    typeText(searchField(), QStringLiteral("aa:01"));
    QCOMPARE(searchField()->text(), QStringLiteral("aa:01"));
    QCOMPARE(shownMacs(), QStringList{"AA:01"});
    QTest::keyClick(searchField(), Qt::Key_Escape);
    QVERIFY(searchField()->text().isEmpty());
    QCOMPARE(shownMacs().size(), 3);
    // A click on a card opens the card's record through the filter too.
    typeText(searchField(), QStringLiteral("구급"));
    QCOMPARE(shownMacs(), QStringList{"AA:02"});
    const QRect card = list->visualRect(_home->model()->index(0));
    // Row 0 includes the group heading at its top. A point three quarters of the way down lies on
    // the card, whereas the middle of the row might be too near the heading.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.center() + QPoint(0, card.height() / 4));
    QTRY_COMPARE(_pagesOpened.size(), 2);
    QCOMPARE(_pagesOpened.last().get(), _home->deviceRows().at(1).get());
    _page->finish();
}

void TestHomeScreen::noMatchOffersToClearAndIsNotTheEmptyState()
{
    // Requests after the first get an empty text, which means no answer. The load at the end of
    // the test fails by that when the reply limit runs out.
    _server.script = [](const QByteArray&, int index) {
        return ZoneServerStandIn::Answer{index == 0 ? demoReply() : QString(), 0};
    };
    _server.requests.clear();
    make(QStringLiteral("HOME-NOMATCH"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QVERIFY(!noMatch()->isVisible());
    searchField()->setFocus();
    typeText(searchField(), QStringLiteral("없는 기기"));
    QTest::mouseClick(offlineButton(), Qt::LeftButton);
    QCOMPARE(_home->model()->rowCount(), 0);
    QVERIFY(noMatch()->isVisible());
    auto* text = noMatch()->findChild<QLabel*>(QStringLiteral("noMatchText"));
    QCOMPARE(text->text(), QStringLiteral("검색 결과가 없습니다."));
    QVERIFY(text->alignment() & Qt::AlignHCenter);
    QVERIFY(!_home->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대 · 0대 표시"));
    // The notice stands in the middle of the list's place.
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    const QPoint middle = text->mapTo(_home, text->rect().center());
    const QPoint listMiddle = list->mapTo(_home, list->rect().center());
    // Both centres are given in the page's coordinates. Two pixels of difference are allowed, as
    // halving odd widths rounds.
    QVERIFY2(qAbs(middle.x() - listMiddle.x()) <= 2,
             qPrintable(QStringLiteral("%1 %2").arg(middle.x()).arg(listMiddle.x())));

    // Backspacing to a word that matches again brings the cards back with the search field still in use.
    QTest::keyClick(searchField(), Qt::Key_Backspace);
    QTest::keyClick(searchField(), Qt::Key_Backspace);
    QTest::keyClick(searchField(), Qt::Key_Backspace);
    QTest::keyClick(searchField(), Qt::Key_Backspace);
    QTest::keyClick(searchField(), Qt::Key_Backspace);
    QCOMPARE(searchField()->text(), QString());
    QCOMPARE(shownMacs(), QStringList{"AA:02"});
    QVERIFY(!noMatch()->isVisible());
    typeText(searchField(), QStringLiteral("zz"));
    QVERIFY(noMatch()->isVisible());

    // The button undoes both filters, the typed text and the switch; with either left on, fewer
    // than three cards would show.
    QTest::mouseClick(noMatch()->findChild<QPushButton*>(QStringLiteral("clearSearchButton")), Qt::LeftButton);
    QVERIFY(searchField()->text().isEmpty());
    QVERIFY(!offlineButton()->isChecked());
    QVERIFY(!noMatch()->isVisible());
    QCOMPARE(shownMacs().size(), 3);
    QCOMPARE(summary(), QStringLiteral("전체 3대 · 온라인 2대"));
    QVERIFY(searchField()->hasFocus());

    // A load that fails while a search stands keeps the search over the records loaded before, under the banner;
    // it is not an empty zone.
    typeText(searchField(), QStringLiteral("zz"));
    QVERIFY(noMatch()->isVisible());
    _home->flow()->loadDeviceList();
    QTRY_COMPARE_WITH_TIMEOUT(_home->state(), HomeScreen::State::Failed, 5000);
    QVERIFY(_home->findChild<QWidget*>(QStringLiteral("loadFailureBanner"))->isVisible());
    QVERIFY(!_home->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());
    QVERIFY(noMatch()->isVisible());
    QVERIFY(searchField()->isVisible());
    QCOMPARE(_home->deviceRows().size(), 3);
    QCOMPARE(_home->flow()->searchText(), QStringLiteral("zz"));
}

void TestHomeScreen::reloadKeepsTheRowsUnderTheBusyBar()
{
    _server.script = [](const QByteArray&, int index) {
        // The first load is answered at once and the reload after half a second, so the page can
        // be examined while the old rows stand and the new ones are on their way.
        return ZoneServerStandIn::Answer{demoReply(), index == 0 ? 0 : 500};
    };
    _server.requests.clear();
    make(QStringLiteral("HOME-BUSY"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    auto* busy = _home->findChild<QWidget*>(QStringLiteral("reloadIndicator"));
    QVERIFY(!busy->isVisible());
    // Holding the pointer keeps the old record alive through the reload. The new first record
    // cannot get the same address then, so the inequality at the end proves that the records were
    // replaced.
    const std::shared_ptr<DeviceRecord> first = _home->deviceRows().first();
    QTest::keyClick(list, Qt::Key_F5);
    // Compared at once and not waited for: the key press starts the load before it returns.
    QCOMPARE(_home->state(), HomeScreen::State::Loading);
    // The cards, the search and the summary stay while the reload runs; only the bar says it runs.
    QVERIFY(busy->isVisible());
    QVERIFY(list->isVisible());
    QVERIFY(list->hasFocus());
    QVERIFY(searchField()->isVisible());
    QVERIFY(!_home->findChild<QWidget*>(QStringLiteral("loadingPage"))->isVisible());
    QCOMPARE(_home->deviceRows().first(), first);
    QTRY_COMPARE(listRequests().size(), 2);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QVERIFY(!busy->isVisible());
    QVERIFY(_home->deviceRows().first() != first);
    QVERIFY(list->hasFocus());
}

void TestHomeScreen::loadThatWaitsSaysHowLongAndStops()
{
    // The zone server stays silent, within the product's reply limit: the page says how long it has waited and
    // offers to stop; stopping closes the list connection and leaves the page as it was before the load.
    _listReplyLimit = 15s;
    bool answer = false;
    _server.script = [&answer](const QByteArray&, int) {
        return answer ? ZoneServerStandIn::Answer{demoReply(), 0} : ZoneServerStandIn::Answer{};
    };
    const int sockets = test::openSocketCount();
    make(QStringLiteral("HOME-WAIT"));
    auto* firstWait = _home->findChild<QWidget*>(QStringLiteral("firstLoadWait"));
    QVERIFY(firstWait);
    QTRY_COMPARE(listRequests().size(), 1);
    QTRY_VERIFY(firstWait->isVisible());
    QVERIFY(_home->findChild<QWidget*>(QStringLiteral("listSpinner"))->isVisible());
    const QString said = _home->findChild<QLabel*>(QStringLiteral("firstLoadWaitText"))->text();
    QVERIFY2(said.endsWith(QStringLiteral("초째 기다리는 중")) && said.section(u'초', 0, 0).toInt() >= 1,
             qPrintable(said));
    // The figure counts on.
    QTRY_VERIFY(_home->findChild<QLabel*>(QStringLiteral("firstLoadWaitText"))->text() != said);
    QTest::mouseClick(_home->findChild<QPushButton*>(QStringLiteral("firstLoadWaitStopButton")), Qt::LeftButton);

    // Nothing was loaded: the banner says it was stopped, not that the zone failed, and offers to load.
    QCOMPARE(_home->state(), HomeScreen::State::Stopped);
    QCOMPARE(_home->findChild<QLabel*>(QStringLiteral("loadFailureText"))->text(),
             QStringLiteral("목록 불러오기를 중지했습니다"));
    QVERIFY(!firstWait->isVisible());
    QTRY_VERIFY(_broker.logContains(QStringLiteral("Received DISCONNECT from HOME-WAIT")));
    QTRY_COMPARE(test::openSocketCount(), sockets);
    auto* retry = _home->findChild<QPushButton*>(QStringLiteral("retryButton"));
    QTRY_VERIFY(retry->hasFocus());
    answer = true;
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    const std::shared_ptr<DeviceRecord> first = _home->deviceRows().first();

    // A reload that waits says so over the cards; stopped, the cards and the state are those of the last load.
    answer = false;
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    auto* reloadWait = _home->findChild<QWidget*>(QStringLiteral("reloadWait"));
    QTest::keyClick(list, Qt::Key_F5);
    QCOMPARE(_home->state(), HomeScreen::State::Loading);
    QTRY_COMPARE(listRequests().size(), 3);
    QVERIFY(!reloadWait->isVisible());
    QTRY_VERIFY(reloadWait->isVisible());
    QVERIFY(_home->findChild<QLabel*>(QStringLiteral("reloadWaitText"))->text().endsWith(u"초째 기다리는 중"));
    QTest::mouseClick(_home->findChild<QPushButton*>(QStringLiteral("reloadWaitStopButton")), Qt::LeftButton);
    QCOMPARE(_home->state(), HomeScreen::State::Shown);
    QVERIFY(!reloadWait->isVisible());
    QVERIFY(!_home->findChild<QWidget*>(QStringLiteral("reloadIndicator"))->isVisible());
    QVERIFY(!_home->findChild<QWidget*>(QStringLiteral("loadFailureBanner"))->isVisible());
    QCOMPARE(_home->deviceRows().first(), first);
    QCOMPARE(_home->deviceRows().size(), 3);
    QTRY_COMPARE(test::openSocketCount(), sockets);
    QVERIFY(!_home->flow()->isLoading());
}

void TestHomeScreen::arrowingThroughFamiliesKeepsTheFocusOnTheSelector()
{
    make(QStringLiteral("HOME-ARROWS"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QComboBox* families = selector("familySelector");
    families->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(families->hasFocus());
    // Down through every family offered: each loads, and the keyboard stays to go on.
    for (int i = 1; i < families->count(); ++i) {
        const qsizetype before = listRequests().size();
        QTest::keyClick(families, Qt::Key_Down);
        QTRY_COMPARE(listRequests().size(), before + 1);
        QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
        QCOMPARE(families->currentIndex(), i);
        QVERIFY2(families->hasFocus(),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                        : QStringLiteral("none")));
    }
    // The families were loaded in the order offered, which is 3, 1, 2 by code. One request for
    // each step shows that none was skipped or sent twice.
    QCOMPARE(listRequests(), (QByteArrayList{"LOAD_DEVICE_LIST/0/0", "LOAD_DEVICE_LIST/3/0", "LOAD_DEVICE_LIST/1/0",
                                             "LOAD_DEVICE_LIST/2/0"}));
    // The detail selector of the family reached keeps it too.
    QComboBox* details = selector("muntoDetailSelector");
    details->setFocus(Qt::TabFocusReason);
    QTest::keyClick(details, Qt::Key_Down);
    QTRY_COMPARE(listRequests().size(), 5);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QVERIFY(details->hasFocus());
}

void TestHomeScreen::filterChangeShowsTheFirstRowOnTop_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("offline");
    QTest::newRow("search") << QStringLiteral("aa:3") << false;
    QTest::newRow("offline switch") << QString() << true;
    // "\b" is a mark for the test and not typed as text: it chooses the branch that types one
    // letter and later takes it back with the Backspace key.
    QTest::newRow("search cleared") << QStringLiteral("\b") << false;
}

void TestHomeScreen::filterChangeShowsTheFirstRowOnTop()
{
    QFETCH(QString, typed);
    QFETCH(bool, offline);
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{longReply(), 0}; };
    make(QStringLiteral("HOME-SCROLL"));
    _shell->resize(600, 500);
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    if (typed == u"\b") {
        // A search of one letter first, then the letter taken back: the change back counts too.
        searchField()->setFocus();
        // "3" matches at least the ten devices on 3층, so the narrowed list is still long enough to
        // scroll down before the letter is removed.
        typeText(searchField(), QStringLiteral("3"));
    }
    // Far down, with the current item on the last card.
    list->setCurrentIndex(_home->model()->index(_home->model()->rowCount() - 1));
    list->scrollToBottom();
    // Makes sure that the list has really scrolled. If it had not, finding the scroll bar at 0
    // afterwards would prove nothing.
    QTRY_VERIFY(list->verticalScrollBar()->value() > 0);
    if (offline) {
        QTest::mouseClick(offlineButton(), Qt::LeftButton);
    } else {
        searchField()->setFocus();
        if (typed == u"\b")
            QTest::keyClick(searchField(), Qt::Key_Backspace);
        else
            typeText(searchField(), typed);
    }
    // "aa:3" leaves AA:30 to AA:39, the offline switch 14 devices and the cleared search all 40.
    // With a single row left, the first one would be on top without any scrolling.
    QVERIFY(_home->model()->rowCount() > 1);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QCOMPARE(list->currentIndex().row(), 0);
    // The first row, its heading included, is whole at the top, and the current card is the first one shown.
    QCOMPARE(list->visualRect(_home->model()->index(0)).top(), 0);
    QVERIFY(_home->model()->hasCard(0));
    QCOMPARE(list->currentIndex().data(DeviceListModel::MacRole).toString(), shownMacs().first());
}

void TestHomeScreen::listGetsHalfTheWindowAndTwoWholeCards_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("administrator");
    // 1366×768 at 150 %: a maximised window of 1295×660 device pixels; the same size in logical pixels; the minimum.
    for (const bool admin : {false, true}) {
        const char* who = admin ? "administrator" : "operator";
        // 1295 / 1.5 and 660 / 1.5 give 863 and 440 logical pixels. addRow takes a printf format,
        // so the percent sign is written twice.
        QTest::addRow("%s 1295x660 device pixels at 150%%", who) << QSize(863, 440) << admin;
        QTest::addRow("%s 1295x660", who) << QSize(1295, 660) << admin;
        QTest::addRow("%s minimum window", who) << theme::minimumWindowSize << admin;
    }
}

void TestHomeScreen::listGetsHalfTheWindowAndTwoWholeCards()
{
    QFETCH(QSize, window);
    QFETCH(bool, administrator);
    _server.script = [](const QByteArray&, int) { return ZoneServerStandIn::Answer{longReply(), 0}; };
    make(administrator ? QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK") : QStringLiteral("HOME-FIT"));
    QTRY_VERIFY2(_home->state() == HomeScreen::State::Shown, qPrintable(why()));
    QCOMPARE(_home->isAdmin(), administrator);
    _shell->resize(window);
    QTRY_COMPARE(_home->size(), window);
    auto* list = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    // At 863×440 this asks for at least 220 pixels of list; what stands above it must fit in the
    // other half.
    QTRY_VERIFY(list->viewport()->height() >= window.height() / 2);
    int wholeCards = 0;
    for (int row = 0; row < _home->model()->rowCount(); ++row) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        option.rect = list->visualRect(_home->model()->index(row));
        const QRect card = list->cardDelegate()->cardRect(option, _home->model()->index(row));
        // A card cut off at the edge does not count, nor does one below the visible part, whose
        // rectangle lies outside the viewport.
        if (list->viewport()->rect().contains(card))
            ++wholeCards;
    }
    // A memo card is too tall for two of them in the smallest window; one whole card there.
    const int wanted = administrator && window == theme::minimumWindowSize ? 1 : 2;
    QVERIFY2(wholeCards >= wanted,
             qPrintable(QStringLiteral("%1 whole cards in %2 px").arg(wholeCards).arg(list->viewport()->height())));
}

QTEST_MAIN(TestHomeScreen)
#include "tst_homescreen.moc"
