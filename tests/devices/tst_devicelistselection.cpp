// Picking devices in the list for a bulk change, on the real page offscreen: clicks and keys on the cards, the bar
// over the list, and what survives a reload or a search. The zone is scripted: each load answers at once with the
// next reply the test gives.
#include "devices/DeviceCardDelegate.h"
#include "devices/DeviceListAccessible.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "devices/HomeScreen.h"
#include "support/TestShell.h"
#include "ui/Page.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace joyra;

namespace {

// Three groups: 1층 holds AA:01..AA:03, 2층 AA:04..AA:05, 3층 AA:06; AA:02 and AA:05 are offline. The labels are the
// nicknames, so that a search can pick some by name.
QString threeGroups()
{
    return QStringLiteral("1층/1/AA:01//1/s/p/0/50/1/x/y/빨강|1층/2/AA:02//1/s/p/0/50/0/x/y/파랑|"
                          "1층/3/AA:03//1/s/p/0/50/1/x/y/빨강 둘|2층/1/AA:04//1/s/p/0/50/1/x/y/노랑|"
                          "2층/2/AA:05//1/s/p/0/50/0/x/y/빨강 셋|3층/3/AA:06//1/s/p/0/50/1/x/y/초록");
}

// Types text as key presses that carry it, also where QTest's key names stop at ASCII.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString sorted(const QSet<QString>& macs)
{
    QStringList list(macs.cbegin(), macs.cend());
    std::sort(list.begin(), list.end());
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestDeviceListSelection : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void ctrlClickTogglesAndAPlainClickStillOpens();
    void shiftClickPicksTheShownCardsAcrossHeadings();
    void keysPickTheCurrentCardAllShownAndNone();
    void escapeWithNothingPickedGoesOnAsBefore();
    void pickedDevicesSurviveAReloadAndASearch();
    void barCountsAndItsButtonsAndShortcutAct();
    void pickedCardsSayItAndShowTheMark();
    void ctrlAInTheMemoSelectsItsTextNotTheCards();

private:
    void make(QStringList replies, bool administrator = false);
    DeviceListView* list() const { return _home->findChild<DeviceListView*>(QStringLiteral("deviceList")); }
    DeviceSelection& selection() const { return _home->flow()->selection(); }
    QString picked() const { return sorted(selection().macs()); }
    int rowOf(const QString& mac) const
    {
        for (int row = 0; row < _home->model()->rowCount(); ++row)
            if (_home->model()->hasCard(row) && _home->model()->recordAt(row)->mac() == mac)
                return row;
        return -1;
    }
    // The middle of the card's picture, away from the memo field.
    QPoint onCard(const QString& mac) const
    {
        const QModelIndex index = _home->model()->index(rowOf(mac));
        list()->scrollTo(index);
        QStyleOptionViewItem option;
        option.initFrom(list()->viewport());
        option.rect = list()->visualRect(index);
        option.widget = list();
        const QRect card = list()->cardDelegate()->cardRect(option, index);
        return QPoint(card.left() + card.height() / 2, card.center().y());
    }
    void click(const QString& mac, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, onCard(mac));
    }
    QWidget* bar() const { return _home->findChild<QWidget*>(QStringLiteral("selectionBar")); }
    QString barCount() const { return _home->findChild<QLabel*>(QStringLiteral("selectionCount"))->text(); }
    QPushButton* button(const char* name) const { return _home->findChild<QPushButton*>(QLatin1String(name)); }
    QString accessibleText(const QString& mac) const
    {
        return _home->model()->index(rowOf(mac)).data(Qt::AccessibleTextRole).toString();
    }

    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<test::TestShell> _shell;
    QPointer<HomeScreen> _home;
    // The replies still to give, one per load; the last one is given again once the others are used.
    QStringList _replies;
    int _loads = 0;
    QList<std::shared_ptr<DeviceRecord>> _opened;
};

void TestDeviceListSelection::cleanup()
{
    _shell.reset();
    _session.reset();
    _opened.clear();
    _loads = 0;
}

void TestDeviceListSelection::make(QStringList replies, bool administrator)
{
    _replies = std::move(replies);
    // Never dialled: the zone's calls are scripted.
    _session = std::make_unique<ZoneSession>(BrokerEndpoint(QStringLiteral("127.0.0.1"), 1));
    const QString serial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
    _session->setAdminSerial(administrator ? serial : QStringLiteral("SOMEONE-ELSE"));
    _session->setZoneSerial(serial);
    _session->setAppUuid16(QStringLiteral("0000000000000042"));
    _session->setZoneFlags({true, true, true});
    HomeScreenDeps deps;
    deps.requests = DeviceListRequests{};
    deps.requests->loadDeviceList = [this](int, int, std::shared_ptr<ExchangeCancel>) -> QCoro::Task<DeviceListLoad> {
        const QString reply = _replies.size() > 1 ? _replies.takeFirst() : _replies.value(0);
        ++_loads;
        DeviceListLoad load;
        load.outcome = ExchangeOutcome::ended(ExchangeOutcome::Status::Done);
        load.records = readDeviceList(reply);
        co_return load;
    };
    deps.requests->saveRemark = [](std::shared_ptr<DeviceRecord>, const QString&) -> QCoro::Task<ExchangeOutcome> {
        co_return ExchangeOutcome{};
    };
    deps.makeEditPage = [this](std::shared_ptr<DeviceRecord> record) -> Page* {
        _opened << record;
        return nullptr;
    };
    _home = new HomeScreen(*_session, deps);
    _shell = std::make_unique<test::TestShell>(_home);
    _shell->resize(900, 900);
    _shell->show();
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    QTRY_COMPARE(_home->state(), HomeScreen::State::Shown);
    QCOMPARE(_home->isAdmin(), administrator);
    QTRY_VERIFY(list()->hasFocus());
}

void TestDeviceListSelection::ctrlClickTogglesAndAPlainClickStillOpens()
{
    make({threeGroups()});
    QSignalSpy opened(list(), &DeviceListView::deviceOpened);
    click(QStringLiteral("AA:02"), Qt::ControlModifier);
    click(QStringLiteral("AA:05"), Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:02 AA:05"));
    QCOMPARE(opened.size(), 0);
    // The keyboard follows the card picked last.
    QCOMPARE(list()->currentIndex().row(), rowOf(QStringLiteral("AA:05")));
    click(QStringLiteral("AA:02"), Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:05"));

    // A plain click opens exactly that device and picks nothing, also on a picked card.
    click(QStringLiteral("AA:04"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).value<std::shared_ptr<DeviceRecord>>()->mac(), QStringLiteral("AA:04"));
    QCOMPARE(_opened.size(), 1);
    click(QStringLiteral("AA:05"));
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.at(1).at(0).value<std::shared_ptr<DeviceRecord>>()->mac(), QStringLiteral("AA:05"));
    QCOMPARE(picked(), QStringLiteral("AA:05"));
    QCOMPARE(_loads, 1);
}

void TestDeviceListSelection::shiftClickPicksTheShownCardsAcrossHeadings()
{
    make({threeGroups()});
    QSignalSpy opened(list(), &DeviceListView::deviceOpened);
    // Downwards from 1층 into 3층, passing the 2층 heading.
    click(QStringLiteral("AA:02"), Qt::ControlModifier);
    click(QStringLiteral("AA:06"), Qt::ShiftModifier);
    QCOMPARE(picked(), QStringLiteral("AA:02 AA:03 AA:04 AA:05 AA:06"));
    selection().clear();

    // Upwards, and only over the cards a search shows: the ones in between it hides stay as they were.
    typeText(_home->findChild<QLineEdit*>(QStringLiteral("searchField")), QStringLiteral("빨강"));
    QTRY_COMPARE(_home->model()->shownMacs(), (QStringList{"AA:01", "AA:03", "AA:05"}));
    click(QStringLiteral("AA:05"), Qt::ControlModifier);
    click(QStringLiteral("AA:01"), Qt::ShiftModifier);
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:03 AA:05"));
    QCOMPARE(opened.size(), 0);
}

void TestDeviceListSelection::keysPickTheCurrentCardAllShownAndNone()
{
    make({threeGroups()});
    QSignalSpy opened(list(), &DeviceListView::deviceOpened);
    list()->setCurrentIndex(_home->model()->index(rowOf(QStringLiteral("AA:03"))));
    QTest::keyClick(list(), Qt::Key_Space);
    QCOMPARE(picked(), QStringLiteral("AA:03"));
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Space);
    QCOMPARE(picked(), QStringLiteral("AA:03 AA:04"));
    QTest::keyClick(list(), Qt::Key_Space);
    QCOMPARE(picked(), QStringLiteral("AA:03"));
    QCOMPARE(opened.size(), 0);
    // Enter still opens the current card, and only that.
    QTest::keyClick(list(), Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).value<std::shared_ptr<DeviceRecord>>()->mac(), QStringLiteral("AA:04"));
    QCOMPARE(picked(), QStringLiteral("AA:03"));

    // Ctrl+A under a search and the offline switch: exactly the cards they let show.
    QLineEdit* search = _home->findChild<QLineEdit*>(QStringLiteral("searchField"));
    typeText(search, QStringLiteral("빨강"));
    QTest::keyClick(search, Qt::Key_Down);
    QVERIFY(list()->hasFocus());
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:03 AA:05"));
    _home->findChild<QWidget*>(QStringLiteral("offlineOnlyButton"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE(_home->model()->shownMacs(), QStringList{"AA:05"});
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:05"));

    // Escape drops them all; the current card stays where it was.
    const int current = list()->currentIndex().row();
    QTest::keyClick(list(), Qt::Key_Escape);
    QVERIFY(selection().isEmpty());
    QCOMPARE(list()->currentIndex().row(), current);
    QVERIFY(list()->hasFocus());
    QCOMPARE(opened.size(), 1);
}

void TestDeviceListSelection::escapeWithNothingPickedGoesOnAsBefore()
{
    make({threeGroups()});
    // The key goes on to the page, as it did before anything could be picked.
    struct Watch : QObject
    {
        int escapes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                ++escapes;
            return false;
        }
    } watch;
    _home->installEventFilter(&watch);
    QTest::keyClick(list(), Qt::Key_Space);
    QCOMPARE(selection().count(), 1);
    QTest::keyClick(list(), Qt::Key_Escape);
    QVERIFY(selection().isEmpty());
    QCOMPARE(watch.escapes, 0);
    QTest::keyClick(list(), Qt::Key_Escape);
    QCOMPARE(watch.escapes, 1);
    QVERIFY(selection().isEmpty());
}

void TestDeviceListSelection::pickedDevicesSurviveAReloadAndASearch()
{
    // The reload no longer lists AA:03 and lists AA:05 under another group.
    make({threeGroups(), QStringLiteral("1층/1/AA:01//1/s/p/0/50/1/x/y/빨강|1층/2/AA:02//1/s/p/0/50/0/x/y/파랑|"
                                        "4층/2/AA:05//1/s/p/0/50/0/x/y/빨강 셋|3층/3/AA:06//1/s/p/0/50/1/x/y/초록")});
    click(QStringLiteral("AA:01"), Qt::ControlModifier);
    click(QStringLiteral("AA:03"), Qt::ControlModifier);
    click(QStringLiteral("AA:05"), Qt::ControlModifier);
    QCOMPARE(barCount(), QStringLiteral("3대 선택됨"));

    // A search that hides two of them: still picked, still counted, and picked again when they show.
    QLineEdit* search = _home->findChild<QLineEdit*>(QStringLiteral("searchField"));
    typeText(search, QStringLiteral("빨강 셋"));
    QTRY_COMPARE(_home->model()->shownMacs(), QStringList{"AA:05"});
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:03 AA:05"));
    QCOMPARE(barCount(), QStringLiteral("3대 선택됨"));
    search->clear();
    QTRY_COMPARE(_home->model()->shownMacs().size(), 6);
    QVERIFY(_home->model()->index(rowOf(QStringLiteral("AA:01"))).data(DeviceListModel::SelectedRole).toBool());
    QVERIFY(!_home->model()->index(rowOf(QStringLiteral("AA:02"))).data(DeviceListModel::SelectedRole).toBool());

    // The reload keeps the devices it still lists, by MAC, whatever their new place.
    QTest::keyClick(list(), Qt::Key_F5);
    QTRY_COMPARE(_loads, 2);
    QTRY_COMPARE(_home->state(), HomeScreen::State::Shown);
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:05"));
    QCOMPARE(barCount(), QStringLiteral("2대 선택됨"));
    QVERIFY(_home->model()->index(rowOf(QStringLiteral("AA:05"))).data(DeviceListModel::SelectedRole).toBool());
    QVERIFY(!_home->model()->index(rowOf(QStringLiteral("AA:06"))).data(DeviceListModel::SelectedRole).toBool());
    QCOMPARE(_home->flow()->selectedRecords().size(), 2);
}

void TestDeviceListSelection::barCountsAndItsButtonsAndShortcutAct()
{
    make({threeGroups()});
    QSignalSpy wanted(_home.data(), &HomeScreen::bulkSettingsRequested);
    QVERIFY(!bar()->isVisible());
    // Nothing picked: the shortcut does nothing.
    QTest::keyClick(list(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(wanted.size(), 0);

    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QTRY_VERIFY(bar()->isVisible());
    QCOMPARE(barCount(), QStringLiteral("6대 선택됨"));
    QCOMPARE(button("bulkButton")->text(), QStringLiteral("일괄 설정"));
    QCOMPARE(button("bulkButton")->accessibleName(), QStringLiteral("일괄 설정"));
    QCOMPARE(button("clearSelectionButton")->text(), QStringLiteral("선택 해제"));
    QCOMPARE(button("clearSelectionButton")->accessibleName(), QStringLiteral("선택 해제"));
    // The bar floats over the bottom of the list, in the page's column; the cards end above it.
    QVERIFY(bar()->mapTo(_home, QPoint(0, bar()->height())).y() <=
            list()->mapTo(_home, QPoint(0, list()->height())).y());
    QVERIFY(bar()->mapTo(_home, QPoint(0, 0)).y() >=
            list()->viewport()->mapTo(_home, QPoint(0, list()->viewport()->height())).y());

    QTest::keyClick(list(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(wanted.size(), 1);
    QTest::mouseClick(button("bulkButton"), Qt::LeftButton);
    QCOMPARE(wanted.size(), 2);
    QCOMPARE(selection().count(), 6);

    // "선택 해제" from the keyboard: the bar goes and the cards take the keyboard back.
    button("clearSelectionButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button("clearSelectionButton"), Qt::Key_Space);
    QVERIFY(selection().isEmpty());
    QVERIFY(!bar()->isVisible());
    QVERIFY(list()->hasFocus());
    QTest::keyClick(list(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(wanted.size(), 2);
    QCOMPARE(_opened.size(), 0);
}

void TestDeviceListSelection::pickedCardsSayItAndShowTheMark()
{
    installDeviceListAccessibility();
    make({threeGroups()});
    const QString before = accessibleText(QStringLiteral("AA:04"));
    const auto card = [this] {
        return QAccessible::queryAccessibleInterface(list())->child(rowOf(QStringLiteral("AA:04")));
    };
    QVERIFY(!card()->state().selected);
    click(QStringLiteral("AA:04"), Qt::ControlModifier);
    // Picked is the card's selected state; its name stays as it was, so a screen reader says it once.
    QVERIFY(card()->state().selected);
    QCOMPARE(card()->text(QAccessible::Name), before);
    QCOMPARE(accessibleText(QStringLiteral("AA:04")), before);

    // The mark is drawn: the card's picture differs from the one of the same card not picked.
    const auto grab = [this] {
        const QRect card = QRect(onCard(QStringLiteral("AA:04")), QSize(1, 1)).adjusted(-40, -40, 40, 40);
        list()->viewport()->repaint();
        return list()->viewport()->grab(card).toImage();
    };
    const QImage pickedCard = grab();
    click(QStringLiteral("AA:04"), Qt::ControlModifier);
    QVERIFY(!card()->state().selected);
    QVERIFY(grab() != pickedCard);
}

void TestDeviceListSelection::ctrlAInTheMemoSelectsItsTextNotTheCards()
{
    make({threeGroups()}, true);
    const QModelIndex index = _home->model()->index(rowOf(QStringLiteral("AA:02")));
    list()->setCurrentIndex(index);
    // Tab from the card goes into its memo field.
    QTest::keyClick(list(), Qt::Key_Tab);
    auto* memo = qobject_cast<DeviceRemarkField*>(QApplication::focusWidget());
    QVERIFY(memo);
    typeText(memo, QStringLiteral("메모 글"));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("메모 글"));
    QVERIFY(selection().isEmpty());
    // Space types a space there, and Escape gives the edit up without touching the cards.
    QTest::keyClick(memo, Qt::Key_Space);
    QVERIFY(selection().isEmpty());
    QTest::keyClick(memo, Qt::Key_Escape);
    QTRY_VERIFY(list()->hasFocus());
    // Back on the cards, the same key picks them all.
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selection().count(), 6);
}

QTEST_MAIN(TestDeviceListSelection)
#include "tst_devicelistselection.moc"
