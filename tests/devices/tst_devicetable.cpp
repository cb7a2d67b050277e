// The device list as a table: its sort and columns over the list's own model, and, on the real page driven through
// its window at the scale factor CTest gives this run, that picking, opening, searching, the offline switch, the bulk
// change and the export act on the row under the pointer, in the order the table shows. The zone is scripted.
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceTableModel.h"
#include "devices/DeviceTableView.h"
#include "devices/HomeScreen.h"
#include "support/TempSettings.h"
#include "support/TestShell.h"
#include "support/WindowInput.h"
#include "ui/Page.h"
#include "ui/TransientNotice.h"
#include "zone/DeviceCsv.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace joyra;

namespace {

// group/type/mac/info/variant/ssid/password/rotation/volume/online/-/-/nickname
QString record(const QString& group, const QString& type, const QString& mac, const QString& rotation,
               const QString& volume, const QString& online, const QString& nickname, const QString& memo = {})
{
    return QStringList{group,
                       type,
                       mac,
                       QStringLiteral("i"),
                       QStringLiteral("1"),
                       QStringLiteral("net"),
                       QStringLiteral("secret-pw"),
                       rotation,
                       volume,
                       online,
                       QString(),
                       QString(),
                       nickname,
                       QString(),
                       memo}
        .join(QLatin1Char('/'));
}

// Five devices in three groups; names that sort naturally differ from the reply's order.
QString zone()
{
    return QStringList{record("1층", "1", "AA:01", "0", "50", "1", "패드 10", "첫째"),
                       record("1층", "1", "AA:02", "1", "35", "0", "패드 2", "둘째"),
                       record("2층", "3", "AA:03", "0", "100", "1", "가방"),
                       record("2층", "2", "AA:04", "3", "5", "0", "Pad 1"),
                       record("3층", "1", "AA:05", "2", "70", "1", "패드 1")}
        .join(QLatin1Char('|'));
}

QString sorted(const QSet<QString>& macs)
{
    QStringList list(macs.cbegin(), macs.cend());
    std::sort(list.begin(), list.end());
    return list.join(QLatin1Char(' '));
}

// The models a table shows, on records read as a reply is, with Qt's checks on both proxies.
struct TableModels
{
    DeviceListModel list;
    DeviceColumnsModel columns;
    DeviceTableSortModel sort;
    QAbstractItemModelTester columnsTester{&columns, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester sortTester{&sort, QAbstractItemModelTester::FailureReportingMode::QtTest};

    TableModels(const QString& reply, bool administrator)
    {
        columns.setSourceModel(&list);
        sort.setSourceModel(&columns);
        list.setRecords(readDeviceList(reply), administrator);
    }
    QStringList column(DeviceColumn which) const
    {
        QStringList texts;
        for (int row = 0; row < sort.rowCount(); ++row)
            texts << sort.index(row, int(which)).data().toString();
        return texts;
    }
};

} // namespace

class TestDeviceTable : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sortsEachColumnInItsOwnOrder_data();
    void sortsEachColumnInItsOwnOrder();
    void equalRowsKeepTheListOrderThroughAReload();
    void columnsShowTheRecordAndTheMemoOnlyToTheAdministrator();

    void switchIsRememberedAndTheTableUsesTheWindowWidth();
    void clicksPickAndOpenTheRowUnderThePointerInTheShownOrder();
    void keysSearchAndOfflineSwitchActOnTheTableRows();
    void bulkSettingsTakeTheRowsPicked();
    void exportWritesThePickedRowsWithTheShownColumns();
    void columnsHiddenAndMovedAreRemembered();
    void aNarrowWindowScrollsSidewaysAndKeepsTheNames();

private:
    void make(bool administrator = false);
    DeviceTableView* table() const { return _home->table(); }
    QHeaderView* titles() const { return table()->horizontalHeader(); }
    QString macAt(int row) const { return table()->recordAt(row)->mac(); }
    QStringList shownMacs() const { return table()->sortModel()->shownMacs(); }
    QString picked() const { return sorted(_home->flow()->selection().macs()); }
    QPoint onRow(int row, DeviceColumn column = DeviceColumn::Name) const
    {
        const QModelIndex index = table()->sortModel()->index(row, int(column));
        table()->scrollTo(index);
        return table()->visualRect(index).center();
    }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        test::click(table()->viewport(), onRow(row), modifiers);
    }
    void clickTitle(DeviceColumn column)
    {
        const int x = titles()->sectionViewportPosition(int(column)) + titles()->sectionSize(int(column)) / 2;
        test::click(titles()->viewport(), QPoint(x, titles()->height() / 2));
    }
    QToolButton* button(const char* name) const { return _home->findChild<QToolButton*>(QLatin1String(name)); }
    void switchToTable();
    // Types the file's name into the save dialog, as a person does, and presses Enter.
    void saveAs(QFileDialog* dialog, const QString& file)
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTRY_VERIFY(name->hasFocus());
        test::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        test::typeText(name, file);
        test::keyClick(name, Qt::Key_Return);
    }

    std::unique_ptr<test::TempSettings> _settings;
    std::shared_ptr<SettingsStore> _preferences;
    std::unique_ptr<ZoneSession> _session;
    std::unique_ptr<test::TestShell> _shell;
    QPointer<HomeScreen> _home;
    int _loads = 0;
    QStringList _opened;
};

void TestDeviceTable::init()
{
    _settings = std::make_unique<test::TempSettings>();
    _preferences.reset();
}

// Also within a test, to open the page again on the same store.
void TestDeviceTable::cleanup()
{
    _shell.reset();
    _session.reset();
    _opened.clear();
    _loads = 0;
}

void TestDeviceTable::sortsEachColumnInItsOwnOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    // Hangul in Korean order before Latin, numbers inside names by value, case ignored.
    QTest::newRow("name: natural, Hangul, mixed")
        << int(DeviceColumn::Name) << QStringList{"가방", "패드 1", "패드 2", "패드 10", "Pad 1"};
    QTest::newRow("type") << int(DeviceColumn::Type)
                          << QStringList{"문토 경찰차", "홉매트", "홉매트 (바닥)", "홉매트 (바닥)", "홉매트 (바닥)"};
    QTest::newRow("group") << int(DeviceColumn::Group) << QStringList{"1층", "1층", "2층", "2층", "3층"};
    QTest::newRow("volume: as numbers") << int(DeviceColumn::Volume) << QStringList{"5", "35", "50", "70", "100"};
    QTest::newRow("online first") << int(DeviceColumn::Online)
                                  << QStringList{"온라인", "온라인", "온라인", "오프라인", "오프라인"};
    // Up, right, down, left, then the cushion that has no rotation.
    QTest::newRow("rotation") << int(DeviceColumn::Rotation) << QStringList{"↑", "↑", "→", "↓", ""};
    QTest::newRow("memo") << int(DeviceColumn::Memo) << QStringList{"", "", "", "둘째", "첫째"};
}

void TestDeviceTable::sortsEachColumnInItsOwnOrder()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    TableModels models(zone(), true);
    models.sort.sort(column, Qt::AscendingOrder);
    QCOMPARE(models.column(DeviceColumn(column)), ascending);
    models.sort.sort(column, Qt::DescendingOrder);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(models.column(DeviceColumn(column)), descending);
}

void TestDeviceTable::equalRowsKeepTheListOrderThroughAReload()
{
    TableModels models(zone(), false);
    models.sort.sort(int(DeviceColumn::Group), Qt::AscendingOrder);
    QCOMPARE(models.sort.shownMacs(), (QStringList{"AA:01", "AA:02", "AA:03", "AA:04", "AA:05"}));
    models.sort.sort(int(DeviceColumn::Online), Qt::AscendingOrder);
    QCOMPARE(models.sort.shownMacs(), (QStringList{"AA:01", "AA:03", "AA:05", "AA:02", "AA:04"}));

    // A reload with AA:01 gone offline and AA:04 back: the sort holds, ties in the new reply's order.
    QString reloaded = zone();
    reloaded.replace(QStringLiteral("AA:01/i/1/net/secret-pw/0/50/1"),
                     QStringLiteral("AA:01/i/1/net/secret-pw/0/50/0"));
    reloaded.replace(QStringLiteral("AA:04/i/1/net/secret-pw/3/5/0"), QStringLiteral("AA:04/i/1/net/secret-pw/3/5/1"));
    models.list.setRecords(readDeviceList(reloaded), false);
    QCOMPARE(models.sort.shownMacs(), (QStringList{"AA:03", "AA:04", "AA:05", "AA:01", "AA:02"}));

    // The search narrows the table as it narrows the cards; the sort stays.
    models.list.setFilter(QStringLiteral("패드"), false);
    QCOMPARE(models.sort.shownMacs(), (QStringList{"AA:05", "AA:01", "AA:02"}));
}

void TestDeviceTable::columnsShowTheRecordAndTheMemoOnlyToTheAdministrator()
{
    // A heading alone (type 4) and an empty record are no rows of the table.
    const QString reply = zone() + QStringLiteral("|4층/4/BB:01|");
    TableModels models(reply, true);
    QCOMPARE(models.sort.rowCount(), 5);
    QCOMPARE(models.columns.columnCount(), deviceColumnCount);
    const QModelIndex first = models.columns.index(1, 0);
    QStringList row;
    for (int column = 0; column < deviceColumnCount; ++column)
        row << models.columns.index(1, column).data().toString();
    QCOMPARE(row, (QStringList{"패드 2", "홉매트 (바닥)", "1층", "AA:02", "오프라인", "35", "→", "둘째"}));
    QCOMPARE(models.columns.index(1, int(DeviceColumn::Rotation)).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("오른쪽"));
    // The card's sentence: the type too where a nickname stands in its place, and the administrator's memo.
    QCOMPARE(first.data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("패드 2, 홉매트 (바닥), AA:02, 오프라인, 메모: 둘째"));
    QCOMPARE(models.columns.headerData(int(DeviceColumn::Volume), Qt::Horizontal).toString(),
             QStringLiteral("볼륨 (%)"));
    // The pick shows as a check mark.
    QCOMPARE(first.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    models.list.setSelectedMacs({QStringLiteral("AA:02")});
    QCOMPARE(first.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Being picked is the cell's checked state for a screen reader, not part of the name.
    QCOMPARE(first.data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("패드 2, 홉매트 (바닥), AA:02, 오프라인, 메모: 둘째"));

    DeviceTableView view;
    view.setListModel(&models.list);
    QVERIFY(view.isColumnHidden(int(DeviceColumn::Memo)));
    view.setAdministrator(true);
    QVERIFY(!view.isColumnHidden(int(DeviceColumn::Memo)));
    view.setAdministrator(false);
    view.setColumnShown(int(DeviceColumn::Memo), true);
    view.setColumnShown(int(DeviceColumn::Name), false);
    QCOMPARE(view.shownColumns(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
}

void TestDeviceTable::make(bool administrator)
{
    _session = std::make_unique<ZoneSession>(BrokerEndpoint(QStringLiteral("127.0.0.1"), 1));
    const QString serial = QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK");
    _session->setAdminSerial(administrator ? serial : QStringLiteral("SOMEONE-ELSE"));
    _session->setZoneSerial(serial);
    _session->setAppUuid16(QStringLiteral("0000000000000042"));
    _session->setZoneFlags({true, true, true});
    if (!_preferences)
        _preferences = std::make_shared<QSettingsStore>(_settings->path());
    HomeScreenDeps deps;
    deps.store = _preferences;
    deps.requests = DeviceListRequests{};
    deps.requests->loadDeviceList = [this](int, int, std::shared_ptr<ExchangeCancel>) -> QCoro::Task<DeviceListLoad> {
        ++_loads;
        DeviceListLoad load;
        load.outcome = ExchangeOutcome::ended(ExchangeOutcome::Status::Done);
        load.records = readDeviceList(zone());
        co_return load;
    };
    deps.requests->saveRemark = [](std::shared_ptr<DeviceRecord>, const QString&) -> QCoro::Task<ExchangeOutcome> {
        co_return ExchangeOutcome{};
    };
    deps.makeEditPage = [this](std::shared_ptr<DeviceRecord> record) -> Page* {
        _opened << record->mac();
        return nullptr;
    };
    _home = new HomeScreen(*_session, deps);
    _shell = std::make_unique<test::TestShell>(_home);
    // The small screen: 1366x768, less the desktop's panels.
    _shell->resize(1366, 700);
    _shell->show();
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    QTRY_COMPARE(_home->state(), HomeScreen::State::Shown);
}

void TestDeviceTable::switchToTable()
{
    QToolButton* viewButton = button("viewSwitchButton");
    QVERIFY(viewButton->isVisible());
    QCOMPARE(viewButton->accessibleName(), QStringLiteral("표로 보기"));
    test::click(viewButton, viewButton->rect().center());
    QTRY_VERIFY(table()->isVisible());
    QCOMPARE(_home->viewMode(), HomeScreen::ViewMode::Table);
}

void TestDeviceTable::switchIsRememberedAndTheTableUsesTheWindowWidth()
{
    make();
    auto* cards = _home->findChild<DeviceListView*>(QStringLiteral("deviceList"));
    QCOMPARE(_home->viewMode(), HomeScreen::ViewMode::Cards);
    QVERIFY(cards->isVisible());
    QVERIFY(!table()->isVisible());
    switchToTable();
    QVERIFY(!cards->isVisible());
    // What a screen reader reads: the table's name, the columns' titles, and each name cell as the card's sentence.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(table());
    QVERIFY(reader && reader->tableInterface());
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("장치 표"));
    QCOMPARE(reader->tableInterface()->columnDescription(int(DeviceColumn::Volume)), QStringLiteral("볼륨 (%)"));
    QAccessibleInterface* cell = reader->tableInterface()->cellAt(1, int(DeviceColumn::Name));
    QVERIFY(cell);
    // As the card reads, with since when this run has seen the device offline.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^패드 2, 홉매트 \\(바닥\\), AA:02, 오프라인 \\(\\d{2}:\\d{2}( 이전)?부터\\)$"))
                 .match(cell->text(QAccessible::Name))
                 .hasMatch(),
             qPrintable(cell->text(QAccessible::Name)));
    // The state column says since when, as the card does.
    const QString status = table()->model()->index(1, int(DeviceColumn::Online)).data().toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^오프라인 \\(\\d{2}:\\d{2}( 이전)?부터\\)$")).match(status).hasMatch(),
             qPrintable(status));
    QCOMPARE(reader->tableInterface()->cellAt(1, int(DeviceColumn::Online))->text(QAccessible::Name), status);
    QAccessibleInterface* rotation = reader->tableInterface()->cellAt(1, int(DeviceColumn::Rotation));
    QCOMPARE(rotation->text(QAccessible::Name), QStringLiteral("오른쪽"));
    // The switch now says what it switches back to.
    QCOMPARE(button("viewSwitchButton")->accessibleName(), QStringLiteral("카드로 보기"));
    QCOMPARE(button("exportButton")->accessibleName(), QStringLiteral("내보내기"));
    QCOMPARE(table()->sortModel()->rowCount(), 5);
    // Spanning the window, not the cards' column, the name taking what the others leave.
    QVERIFY2(table()->width() >= _shell->width() - 4, qPrintable(QString::number(table()->width())));
    const int room = table()->viewport()->width() - table()->verticalScrollBar()->sizeHint().width();
    QVERIFY2(titles()->length() >= room, qPrintable(QStringLiteral("%1 of %2").arg(titles()->length()).arg(room)));
    QVERIFY(titles()->sectionSize(int(DeviceColumn::Name)) > titles()->sectionSize(int(DeviceColumn::Mac)));
    // To the cards and back: the table is sorted as it was.
    clickTitle(DeviceColumn::Volume);
    QTRY_COMPARE(shownMacs(), (QStringList{"AA:04", "AA:02", "AA:01", "AA:05", "AA:03"}));
    QToolButton* viewButton = button("viewSwitchButton");
    test::click(viewButton, viewButton->rect().center());
    QTRY_VERIFY(cards->isVisible());
    test::click(viewButton, viewButton->rect().center());
    QTRY_VERIFY(table()->isVisible());
    QCOMPARE(shownMacs(), (QStringList{"AA:04", "AA:02", "AA:01", "AA:05", "AA:03"}));

    // A new page on the same store opens in the table.
    cleanup();
    make();
    QCOMPARE(_home->viewMode(), HomeScreen::ViewMode::Table);
    QVERIFY(table()->isVisible());
    QCOMPARE(button("viewSwitchButton")->accessibleName(), QStringLiteral("카드로 보기"));
    // From the keyboard: the switch takes Space as a button does.
    button("viewSwitchButton")->setFocus(Qt::TabFocusReason);
    test::keyClick(button("viewSwitchButton"), Qt::Key_Space);
    QTRY_COMPARE(_home->viewMode(), HomeScreen::ViewMode::Cards);
    cleanup();
    make();
    QCOMPARE(_home->viewMode(), HomeScreen::ViewMode::Cards);
    QCOMPARE(_loads, 1);
}

void TestDeviceTable::clicksPickAndOpenTheRowUnderThePointerInTheShownOrder()
{
    make();
    switchToTable();
    clickTitle(DeviceColumn::Name);
    QTRY_COMPARE(shownMacs(), (QStringList{"AA:03", "AA:05", "AA:02", "AA:01", "AA:04"}));

    // A plain click makes the row current and opens nothing.
    clickRow(2);
    QCOMPARE(table()->currentIndex().row(), 2);
    QVERIFY(_opened.isEmpty());
    QVERIFY(_home->flow()->selection().isEmpty());

    // Ctrl+click picks the row clicked; Shift+click the rows between in the table's order, not the reply's.
    clickRow(1, Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:05"));
    clickRow(3, Qt::ShiftModifier);
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:02 AA:05"));
    QCOMPARE(table()->currentIndex().row(), 3);
    clickRow(2, Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:05"));
    QVERIFY(_opened.isEmpty());
    QCOMPARE(table()->sortModel()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A double-click opens exactly that device, once, and picks nothing.
    test::doubleClick(table()->viewport(), onRow(4));
    QTRY_COMPARE(_opened, QStringList{"AA:04"});
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:05"));

    // Sorted the other way, the same place on screen is another device.
    clickTitle(DeviceColumn::Name);
    QTRY_COMPARE(shownMacs(), (QStringList{"AA:04", "AA:01", "AA:02", "AA:05", "AA:03"}));
    test::doubleClick(table()->viewport(), onRow(4));
    QTRY_COMPARE(_opened, (QStringList{"AA:04", "AA:03"}));
    QCOMPARE(_loads, 1);
}

void TestDeviceTable::keysSearchAndOfflineSwitchActOnTheTableRows()
{
    make();
    switchToTable();
    clickTitle(DeviceColumn::Volume);
    QTRY_COMPARE(shownMacs(), (QStringList{"AA:04", "AA:02", "AA:01", "AA:05", "AA:03"}));
    clickRow(0);
    QTRY_VERIFY(table()->hasFocus());
    test::keyClick(table(), Qt::Key_Down);
    QCOMPARE(table()->currentIndex().row(), 1);
    test::keyClick(table(), Qt::Key_Space);
    QCOMPARE(picked(), QStringLiteral("AA:02"));
    test::keyClick(table(), Qt::Key_Return);
    QCOMPARE(_opened, QStringList{"AA:02"});
    test::keyClick(table(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:02 AA:03 AA:04 AA:05"));
    test::keyClick(table(), Qt::Key_Escape);
    QVERIFY(_home->flow()->selection().isEmpty());

    // A reload (F5) keeps the sort and the current row on its device.
    test::keyClick(table(), Qt::Key_Down);
    QCOMPARE(macAt(table()->currentIndex().row()), QStringLiteral("AA:01"));
    test::keyClick(table(), Qt::Key_F5);
    QTRY_COMPARE(_loads, 2);
    QTRY_COMPARE(_home->state(), HomeScreen::State::Shown);
    QCOMPARE(shownMacs(), (QStringList{"AA:04", "AA:02", "AA:01", "AA:05", "AA:03"}));
    QCOMPARE(macAt(table()->currentIndex().row()), QStringLiteral("AA:01"));
    QVERIFY(table()->hasFocus());

    // The search narrows the rows; Ctrl+A then picks only those, and the table keeps its sort.
    auto* search = _home->findChild<QLineEdit*>(QStringLiteral("searchField"));
    test::click(search, search->rect().center());
    test::typeText(search, QStringLiteral("패드"));
    QTRY_COMPARE(shownMacs(), (QStringList{"AA:02", "AA:01", "AA:05"}));
    // Enter goes on from the search to the table, on its first row.
    test::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(table()->hasFocus());
    QCOMPARE(table()->currentIndex().row(), 0);
    test::keyClick(table(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:02 AA:05"));

    // The offline switch narrows further; the picked devices it hides stay picked.
    QToolButton* offline = button("offlineOnlyButton");
    test::click(offline, offline->rect().center());
    QTRY_COMPARE(shownMacs(), QStringList{"AA:02"});
    QCOMPARE(picked(), QStringLiteral("AA:01 AA:02 AA:05"));
    test::click(offline, offline->rect().center());
    QTRY_COMPARE(shownMacs(), (QStringList{"AA:02", "AA:01", "AA:05"}));
}

void TestDeviceTable::bulkSettingsTakeTheRowsPicked()
{
    make();
    switchToTable();
    clickRow(1, Qt::ControlModifier);
    clickRow(3, Qt::ControlModifier);
    auto* bulk = _home->findChild<QPushButton*>(QStringLiteral("bulkButton"));
    QTRY_VERIFY(bulk->isVisible());
    // The bar floats over the table's end; the table ends above it, so its last row can be scrolled clear of it.
    const QWidget* bar = _home->findChild<QWidget*>(QStringLiteral("selectionBar"));
    QVERIFY2(bar->mapTo(_home, QPoint(0, 0)).y() >=
                 table()->viewport()->mapTo(_home, QPoint(0, table()->viewport()->height())).y(),
             qPrintable(QStringLiteral("bar at %1, rows end at %2")
                            .arg(bar->mapTo(_home, QPoint(0, 0)).y())
                            .arg(table()->viewport()->mapTo(_home, QPoint(0, table()->viewport()->height())).y())));
    test::click(bulk, bulk->rect().center());
    // Found by its name, so that this test needs nothing of the bulk page but that it opened.
    QWidget* page = nullptr;
    QTRY_VERIFY((page = _shell->findChild<QWidget*>(QStringLiteral("BulkSettingsPage"))) != nullptr);
    QVERIFY(page->isVisible());
    // The page is handed the flow's selection: the rows clicked.
    QStringList macs;
    for (const std::shared_ptr<DeviceRecord>& record : _home->flow()->selectedRecords())
        macs << record->mac();
    QCOMPARE(macs, (QStringList{"AA:02", "AA:04"}));
}

void TestDeviceTable::exportWritesThePickedRowsWithTheShownColumns()
{
    make();
    switchToTable();
    clickTitle(DeviceColumn::Volume);
    QTRY_COMPARE(shownMacs(), (QStringList{"AA:04", "AA:02", "AA:01", "AA:05", "AA:03"}));
    table()->setColumnShown(int(DeviceColumn::Type), false);
    table()->setColumnShown(int(DeviceColumn::Group), false);
    table()->setColumnShown(int(DeviceColumn::Rotation), false);
    // Picked: AA:04, AA:05 and AA:03; the search then hides two of them.
    clickRow(4, Qt::ControlModifier);
    clickRow(0, Qt::ControlModifier);
    clickRow(3, Qt::ControlModifier);
    QCOMPARE(picked(), QStringLiteral("AA:03 AA:04 AA:05"));
    auto* search = _home->findChild<QLineEdit*>(QStringLiteral("searchField"));
    test::click(search, search->rect().center());
    test::typeText(search, QStringLiteral("pad"));
    QTRY_COMPARE(shownMacs(), QStringList{"AA:04"});

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("목록.csv"));
    QSignalSpy exported(_home.data(), &HomeScreen::exported);
    QSignalSpy notices(_shell->notice(), &TransientNotice::shown);
    test::keyClick(table(), Qt::Key_E, Qt::ControlModifier);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = _home->findChild<QFileDialog*>(QStringLiteral("exportDialog"))) != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral(".csv")));
    saveAs(dialog, file);
    QTRY_COMPARE(exported.size(), 1);
    QCOMPARE(exported.at(0).at(1).toInt(), 3);
    QCOMPARE(exported.at(0).at(0).toString(), file);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    const QString loaded = _home->flow()->lastLoaded().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The picked row shown first, then the picked ones the search hides, in the list's order.
    const QString expected = QStringLiteral("\xFEFF이름,MAC,상태,볼륨 (%),불러온 시각\r\n"
                                            "Pad 1,AA:04,오프라인,5,%1\r\n"
                                            "가방,AA:03,온라인,100,%1\r\n"
                                            "패드 1,AA:05,온라인,70,%1\r\n")
                                 .arg(loaded);
    QCOMPARE(bytes, expected.toUtf8());
    QVERIFY(!bytes.contains("secret-pw"));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("3대를 내보냈습니다"));

    // Cancelling the dialog writes nothing. (The window manager gives the window the keyboard back; offscreen,
    // the test does.)
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    test::keyClick(table(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY((dialog = _home->findChild<QFileDialog*>(QStringLiteral("exportDialog"))) != nullptr &&
                dialog->isVisible());
    test::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(_home->findChild<QFileDialog*>(QStringLiteral("exportDialog")) == nullptr);
    QCOMPARE(exported.size(), 1);

    // A file that cannot be written is said so, and reported as a failure.
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    test::keyClick(table(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY((dialog = _home->findChild<QFileDialog*>(QStringLiteral("exportDialog"))) != nullptr &&
                dialog->isVisible());
    saveAs(dialog, folder.filePath(QStringLiteral("no-such-folder/목록.csv")));
    QTRY_COMPARE(exported.size(), 2);
    QCOMPARE(exported.at(1).at(1).toInt(), -1);
    QCOMPARE(notices.size(), 2);
    QVERIFY2(notices.at(1).at(0).toString().startsWith(QStringLiteral("파일을 저장하지 못했습니다: ")),
             qPrintable(notices.at(1).at(0).toString()));
}

void TestDeviceTable::columnsHiddenAndMovedAreRemembered()
{
    make(true);
    switchToTable();
    QVERIFY(!table()->isColumnHidden(int(DeviceColumn::Memo)));
    // Hidden from the titles' menu, with a right click on a title.
    const int typeX = titles()->sectionViewportPosition(int(DeviceColumn::Type)) + 10;
    test::click(titles()->viewport(), QPoint(typeX, titles()->height() / 2), {}, Qt::RightButton);
    // The menu deletes itself once closed.
    QPointer<QMenu> menu;
    QTRY_VERIFY((menu = table()->findChild<QMenu*>(QStringLiteral("columnMenu"))) != nullptr && menu->isVisible());
    QAction* typeAction = menu->findChild<QAction*>(QStringLiteral("showColumn%1").arg(int(DeviceColumn::Type)));
    QVERIFY(typeAction);
    QVERIFY(typeAction->isChecked());
    test::click(menu, menu->actionGeometry(typeAction).center());
    QTRY_VERIFY(table()->isColumnHidden(int(DeviceColumn::Type)));
    QTRY_VERIFY(!menu);
    // From the keyboard: the menu key on the table opens the same menu.
    _shell->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
    table()->setFocus(Qt::TabFocusReason);
    test::keyClick(table(), Qt::Key_Menu);
    QTRY_VERIFY((menu = table()->findChild<QMenu*>(QStringLiteral("columnMenu"))) != nullptr && menu->isVisible());
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("showColumn%1").arg(int(DeviceColumn::Type)))->isChecked());
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("showColumn%1").arg(int(DeviceColumn::Name)))->isEnabled());
    test::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu);
    // Moved by dragging its title: MAC before the name.
    const int macX = titles()->sectionViewportPosition(int(DeviceColumn::Mac)) + titles()->sectionSize(3) / 2;
    test::drag(titles()->viewport(), QPoint(macX, titles()->height() / 2), QPoint(4, titles()->height() / 2));
    QTRY_COMPARE(table()->shownColumns().value(0), int(DeviceColumn::Mac));
    const QList<int> arranged = table()->shownColumns();

    cleanup();
    make(true);
    QCOMPARE(_home->viewMode(), HomeScreen::ViewMode::Table);
    QCOMPARE(table()->shownColumns(), arranged);
    QCOMPARE(_home->exportColumns().value(0), DeviceColumn::Mac);
    // The operator's page on the same store never shows the administrator's memo.
    cleanup();
    make(false);
    QVERIFY(table()->isColumnHidden(int(DeviceColumn::Memo)));
    QVERIFY(!table()->shownColumns().contains(int(DeviceColumn::Memo)));
}

void TestDeviceTable::aNarrowWindowScrollsSidewaysAndKeepsTheNames()
{
    make(true);
    switchToTable();
    _shell->resize(700, 700);
    QTRY_COMPARE(_shell->width(), 700);
    // Every column of the administrator's table does not fit: it scrolls sideways rather than squeeze the names.
    QTRY_VERIFY(table()->horizontalScrollBar()->maximum() > 0);
    const int name = titles()->sectionSize(int(DeviceColumn::Name));
    const int mac = titles()->sectionSize(int(DeviceColumn::Mac));
    QVERIFY2(name >= mac / 2, qPrintable(QStringLiteral("a name of %1 beside a MAC of %2").arg(name).arg(mac)));
    // Wide again: the name takes the room.
    _shell->resize(1366, 700);
    QTRY_COMPARE(table()->horizontalScrollBar()->maximum(), 0);
    QVERIFY(titles()->sectionSize(int(DeviceColumn::Name)) > name);
}

QTEST_MAIN(TestDeviceTable)
#include "tst_devicetable.moc"
