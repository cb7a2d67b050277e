#pragma once

#include "protocol/DeviceRecord.h"
#include "zone/DeviceColumns.h"
#include "zone/DeviceListFlow.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QComboBox;
class QGridLayout;
class QLabel;
class QBoxLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace joyra {

class AppBar;
class DeviceListModel;
class DeviceListView;
class OfflineAwareness;
class DeviceTableView;
class ListViewControls;
class SettingsStore;
class Page;
struct DeviceListLoad;
struct SavedSettings;
class ZoneSession;

// What the device list needs besides the zone session: the page it opens for a device, and the system browser.
struct HomeScreenDeps
{
    // The settings page of a device, or nullptr where there is none: a tap then only selects the card.
    std::function<Page*(std::shared_ptr<DeviceRecord> record)> makeEditPage;
    // Answers whether the address could be opened.
    std::function<bool(const QUrl&)> openUrl;
    // The list's calls to the zone; absent: the session's own operations.
    std::optional<DeviceListRequests> requests;
    // Where the page remembers how it shows the devices (cards or table, the table's columns), and the offline
    // awareness its switch and the muted devices; null remembers nothing.
    std::shared_ptr<SettingsStore> store;
    // Shows an offline alert; absent: a desktop notification.
    std::function<void(const QString& title, const QString& text)> notify;
};

// The application's main page: the zone's devices under their group headings, narrowed by family and detail,
// reloaded on request, with the update prompt and, for the administrator, group notes and device memos. A search
// field and an offline switch narrow the loaded records further without a request; both hold through reloads for
// as long as the page lives. The rules are the flow's; the page shows its state and hands it the operator's clicks.
//
// Once a list has shown, it stays on screen: a reload runs under a thin busy bar over the cards, and a load that
// waits longer than a second says for how long and offers to stop (the first load says so under its spinner). A load
// stopped leaves the page as it was before it; a load that fails leaves the last records where they are, with a banner
// above them that says why, when the list was last loaded, and offers to try again. Only a zone that answered with no
// devices shows the empty-zone text.
//
// While devices are selected in the list (the flow's selection), a bar floating over its bottom counts them, hidden
// ones included, and offers "일괄 설정" (also Ctrl+Shift+S) and "선택 해제".
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    HomeScreen(ZoneSession& session, HomeScreenDeps deps, QWidget* parent = nullptr);
    ~HomeScreen() override;

    enum class State
    {
        // A load is running; the records of the last one, if any, stay shown.
        Loading,
        Shown,
        // The zone answered with no devices.
        Empty,
        // The last load failed; the records of the one before, if any, stay shown under the banner.
        Failed,
        // The operator stopped the first load of the page: nothing is loaded, and the banner offers to load.
        Stopped,
    };
    Q_ENUM(State)

    State state() const { return _state; }
    bool isAdmin() const { return _isAdmin; }
    const DeviceList& deviceRows() const;
    DeviceListModel* model() const { return _model; }
    DeviceListFlow* flow() const { return _flow.get(); }
    OfflineAwareness* offlineAwareness() const { return _awareness; }

    // Opens the bulk settings page over the list for the selected devices (the selection bar's "일괄 설정" and
    // Ctrl+Shift+S). Nothing opens without a selection; while a bulk change still runs, a notice refuses.
    QCoro::Task<> openBulkSettings();

    // The devices as cards or as a table: the header's switch, remembered in the store.
    enum class ViewMode
    {
        Cards,
        Table,
    };
    ViewMode viewMode() const { return _viewMode; }
    void setViewMode(ViewMode mode);
    DeviceTableView* table() const { return _table; }
    // What "내보내기…" (Ctrl+E) writes: the picked devices when there are any (those shown in the order shown, then
    // those the filter hides), else the shown ones, in the order of the view on screen; the table's shown columns.
    DeviceList exportRecords() const;
    QList<DeviceColumn> exportColumns() const;
    // Asks for a file and writes the export into it.
    QCoro::Task<> exportShown();

signals:
    void stateChanged(joyra::HomeScreen::State state);
    // The operator asked for the bulk settings of the selected devices; openBulkSettings() follows.
    void bulkSettingsRequested();
    // An export was written (or failed: rows is -1).
    void exported(const QString& file, int rows);

private:
    QWidget* buildLoadingPage();
    QWidget* buildContentPage();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildSearchRow(QWidget* parent);
    QWidget* buildListArea(QWidget* parent);
    QWidget* buildEmptyPage(QWidget* parent);
    QWidget* buildFailureBanner(QWidget* parent);
    QWidget* buildSelectionBar(QWidget* parent);
    void fillSelectors();
    void connectWidgets();
    void connectFlow();

    // Copies the flow's choice into the selectors: current entries and which detail selector shows.
    void updateSelectorWidgets();
    // Copies the flow's filter into the search row, the summary line and the no-match notice.
    void updateFilterWidgets();
    void showLoading();
    void showLoad(const DeviceListLoad& load);
    void showRecords(const DeviceList& records);
    void showFailure(const QString& reason);
    // The content page is current: a list, the empty-zone text, or the banner over either.
    void showContent();
    // The load under way has waited long enough to say so, and to offer to stop it.
    void showLoadWait();
    void endLoadWait();
    void showStopped();
    QWidget* buildLoadWait(QWidget* parent, const QString& name, QLabel*& text);
    // The first shown row at the top, and the current item on its card.
    void showFirstRow();
    void showReadBack(const SavedSettings& saved, bool stored);
    // Copies the flow's selection into the cards, the selection bar and its shortcut.
    void showSelection();
    // Over the bottom of the list, as wide as the cards.
    void placeSelectionBar();
    // Selectors and search share a row where the column is wide enough.
    void arrangeHeader();
    void resizeEvent(QResizeEvent* event) override;
    void setState(State state);
    QCoro::Task<> showUpdatePrompt(QString latestVersion);
    QCoro::Task<> openDevice(std::shared_ptr<DeviceRecord> record);
    void submitPendingMemo();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void addViewControls(AppBar* appBar);
    void buildTable(QWidget* listPage, QGridLayout* grid);
    void connectTable();
    // The view the operator works in: the cards or the table.
    QAbstractItemView* shownView() const;
    void rememberColumns();

    ZoneSession& _session;
    HomeScreenDeps _deps;
    bool _isAdmin = false;
    State _state = State::Loading;
    // A load has ended on this page, so the content page has something to show, if only the banner.
    bool _contentShown = false;

    QToolButton* _refreshButton = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _uuidLine = nullptr;
    QBoxLayout* _filterRows = nullptr;
    QComboBox* _familySelector = nullptr;
    QWidget* _vexaDetailBox = nullptr;
    QComboBox* _vexaDetailSelector = nullptr;
    QWidget* _muntoDetailBox = nullptr;
    QComboBox* _muntoDetailSelector = nullptr;
    QLabel* _summaryLine = nullptr;
    QWidget* _searchRow = nullptr;
    QLineEdit* _searchField = nullptr;
    QToolButton* _offlineOnlyButton = nullptr;
    QStackedWidget* _listArea = nullptr;
    DeviceListView* _list = nullptr;
    QWidget* _noMatch = nullptr;
    QPushButton* _clearSearchButton = nullptr;
    DeviceListModel* _model = nullptr;
    QWidget* _failureBanner = nullptr;
    QLabel* _failureText = nullptr;
    QLabel* _lastLoadedText = nullptr;
    QPushButton* _retryButton = nullptr;
    QProgressBar* _busyBar = nullptr;
    // How long the load under way has waited, with its stop button: over the cards, or under the first spinner.
    QWidget* _reloadWait = nullptr;
    QLabel* _reloadWaitText = nullptr;
    QWidget* _firstLoadWait = nullptr;
    QLabel* _firstLoadWaitText = nullptr;
    QTimer* _waitTicker = nullptr;
    QElapsedTimer _loadClock;
    // What the page showed before the load under way, for when the operator stops it.
    State _stateBeforeLoad = State::Loading;
    QWidget* _selectionBar = nullptr;
    QLabel* _selectionCount = nullptr;
    QPushButton* _bulkButton = nullptr;
    QPushButton* _clearSelectionButton = nullptr;
    QShortcut* _bulkShortcut = nullptr;
    OfflineAwareness* _awareness = nullptr;
    DeviceTableView* _table = nullptr;
    ListViewControls* _viewControls = nullptr;
    ViewMode _viewMode = ViewMode::Cards;
    // Owned here rather than as a child, so that it goes before the widgets do.
    std::unique_ptr<DeviceListFlow> _flow;
};

} // namespace joyra
