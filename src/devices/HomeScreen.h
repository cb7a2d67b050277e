#pragma once

#include "protocol/DeviceRecord.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace joyra {

class DeviceListModel;
class DeviceListView;
class ExchangeCancel;
class Page;
class ZoneSession;

// What the device list needs besides the zone session: the page it opens for a device, and the system browser.
struct HomeScreenDeps
{
    // The settings page of a device, or nullptr where there is none: a tap then only selects the card.
    std::function<Page*(std::shared_ptr<DeviceRecord> record)> makeEditPage;
    std::function<void(const QUrl&)> openUrl;
};

// The application's main page: the zone's devices under their group headings, narrowed by family and detail,
// reloaded on request, with the update prompt and, for the administrator, group notes and device memos. A search
// field and an offline switch narrow the loaded records further without a request; both hold through reloads for
// as long as the page lives.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    HomeScreen(ZoneSession& session, HomeScreenDeps deps, QWidget* parent = nullptr);
    ~HomeScreen() override;

    enum class State
    {
        Loading,
        Shown,
        Empty,
    };
    Q_ENUM(State)

    State state() const;
    bool isAdmin() const { return _isAdmin; }
    QStringList families() const { return _families; }
    const DeviceList& deviceRows() const;
    DeviceListModel* model() const { return _model; }
    bool versionPromptShown() const { return _versionPromptShown; }
    QString searchText() const;
    bool offlineOnly() const;

    // Starts a new load with the current selection. The newest load always wins: one still waiting is cancelled.
    // Completes when the load has ended (or was replaced).
    QCoro::Task<> loadDeviceList();

signals:
    void stateChanged(joyra::HomeScreen::State state);
    // A load has ended and the page shows its outcome.
    void loadFinished();

private:
    void buildFamilies();
    void chooseFamily(int index);
    void chooseDetail(int index);
    // The family and detail codes of the current selection.
    std::pair<int, int> requestCodes() const;
    void setLoading();
    void showRecords(const DeviceList& records);
    void showEmpty(const QString& reason);
    void setState(State state);
    void redrawSelectors();
    void checkAppVersionAndPrompt(const DeviceList& records);
    QCoro::Task<> showUpdatePrompt(QString latestVersion);
    QCoro::Task<> openDevice(std::shared_ptr<DeviceRecord> record);
    void submitPendingMemo();
    // Narrows the list to the search and the offline switch as they stand now.
    void applyFilter();
    void clearFilter();
    // The summary line and the no-match notice, from the model's figures.
    void redrawFilterState();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ZoneSession& _session;
    HomeScreenDeps _deps;
    bool _isAdmin = false;
    QStringList _families;
    QString _family;
    QString _vexaDetail;
    QString _muntoDetail;
    bool _versionPromptShown = false;
    State _state = State::Loading;
    // The load that may still change the page; an older one that ends finds itself replaced.
    std::shared_ptr<ExchangeCancel> _currentLoad;
    // The search field had the keyboard when the load started: it gets it back when the records show.
    bool _searchHadFocus = false;

    QToolButton* _refreshButton;
    QStackedWidget* _body;
    QLabel* _uuidLine;
    QComboBox* _familySelector;
    QLabel* _familyLabel;
    QWidget* _vexaDetailBox;
    QComboBox* _vexaDetailSelector;
    QWidget* _muntoDetailBox;
    QComboBox* _muntoDetailSelector;
    QLabel* _summaryLine;
    QWidget* _searchRow;
    QLineEdit* _searchField;
    QToolButton* _offlineOnlyButton;
    QStackedWidget* _listArea;
    DeviceListView* _list;
    QWidget* _noMatch;
    QPushButton* _clearSearchButton;
    DeviceListModel* _model;
    QLabel* _emptyText;
    QLabel* _reasonText;
};

} // namespace joyra
