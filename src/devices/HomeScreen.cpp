#include "devices/HomeScreen.h"

#include "JoyraConfig.h"
#include "bulkpage/BulkSettingsPage.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/OfflineAwareness.h"
#include "devices/UpdatePrompt.h"
#include "protocol/DeviceCatalogue.h"
#include "ui/Accessibility.h"
#include "ui/AppBar.h"
#include "ui/ConnectionSettingsButton.h"
#include "ui/ContentColumn.h"
#include "ui/Icons.h"
#include "ui/Page.h"
#include "ui/Selector.h"
#include "ui/Shell.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "core/Console.h"
#include "zone/TroubleText.h"
#include "ui/UrlOpening.h"
#include "zone/DeviceListFlow.h"
#include "zone/ZoneSession.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoroTimer>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace joyra {

namespace {

enum BodyPage
{
    LoadingPage = 0,
    ContentPage = 1,
};

enum ListAreaPage
{
    ListPage = 0,
    EmptyPage = 1,
};

// A selector with its label before it, as one piece of the selector row: a label above would cost the list a line.
QWidget* labelledSelector(const QString& label, QComboBox* selector, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::gap);
    auto* caption = new QLabel(label, box);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * theme::smallScale);
    caption->setFont(small);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, theme::caption);
    caption->setPalette(palette);
    caption->setBuddy(selector);
    layout->addWidget(caption);
    selector->setParent(box);
    selector->setAccessibleName(label);
    selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    selector->setMinimumContentsLength(4);
    layout->addWidget(selector, 1);
    return box;
}

// A selector entry carries its family or detail code.
int codeAt(const QComboBox* selector, int index)
{
    return selector->itemData(index).toInt();
}

void selectCode(QComboBox* selector, int code)
{
    selector->setCurrentIndex(selector->findData(code));
}

// Narrower than this, the selectors and the search take a row each.
constexpr int oneRowHeaderWidth = 640;

} // namespace

HomeScreen::HomeScreen(ZoneSession& session, HomeScreenDeps deps, QWidget* parent)
    : QWidget(parent), _session(session), _deps(std::move(deps)), _isAdmin(session.isAdmin()),
      _flow(
          std::make_unique<DeviceListFlow>(session, _deps.requests ? *_deps.requests : DeviceListRequests::of(session)))
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* appBar = new AppBar(tr("조이라 매니저"), theme::listColumnWidth, this);
    _awareness = new OfflineAwareness(*this, _session, *_flow, _deps.store, _deps.notify);
    _awareness->addControls(appBar);
    addViewControls(appBar);
    _refreshButton =
        appBar->addAction(symbolIcon(Symbol::Refresh, theme::text), tr("새로고침"), QStringLiteral("refreshButton"));
    _refreshButton->setAccessibleName(tr("새로고침"));
    // Taking the focus on a click ends an edit in a memo field first, so the memo is sent before the reload.
    _refreshButton->setFocusPolicy(Qt::StrongFocus);
    addConnectionSettingsButton(appBar, this);
    layout->addWidget(appBar);
    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("homeBody"));
    _body->addWidget(buildLoadingPage());
    _body->addWidget(buildContentPage());
    layout->addWidget(_body, 1);
    _model->setOfflineWatch(&_flow->offlineWatch());
    _awareness->attachList(*_list);

    fillSelectors();
    _uuidLine->setText(tr("UUID: ") + _session.appUuidDisplay());
    arrangeHeader();
    connectWidgets();
    connectFlow();
    connectTable();
    _flow->loadDeviceList();
}

HomeScreen::~HomeScreen() = default;

const DeviceList& HomeScreen::deviceRows() const
{
    return _model->records();
}

QWidget* HomeScreen::buildLoadingPage()
{
    auto* loading = new QWidget(_body);
    loading->setObjectName(QStringLiteral("loadingPage"));
    auto* layout = new QVBoxLayout(loading);
    layout->addStretch(1);
    auto* spinner = new Spinner(36, 4, loading);
    spinner->setObjectName(QStringLiteral("listSpinner"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addSpacing(theme::sectionGap);
    _firstLoadWait = buildLoadWait(loading, QStringLiteral("firstLoadWait"), _firstLoadWaitText);
    // Its place is kept while it hides, so that the spinner does not jump when it shows.
    QSizePolicy keep = _firstLoadWait->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _firstLoadWait->setSizePolicy(keep);
    layout->addWidget(_firstLoadWait, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return loading;
}

QWidget* HomeScreen::buildLoadWait(QWidget* parent, const QString& name, QLabel*& text)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    theme::setRole(box, theme::loadWait);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(theme::sectionGap, theme::gap / 2, theme::gap / 2, theme::gap / 2);
    layout->setSpacing(theme::sectionGap);
    text = new QLabel(box);
    text->setObjectName(name + QStringLiteral("Text"));
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    auto* stop = new QPushButton(tr("중지"), box);
    stop->setObjectName(name + QStringLiteral("StopButton"));
    stop->setAccessibleName(tr("불러오기 중지"));
    stop->setToolTip(tr("목록 불러오기를 중지합니다"));
    connect(stop, &QPushButton::clicked, this, [this] { _flow->stopLoading(); });
    layout->addWidget(stop, 0, Qt::AlignVCenter);
    box->hide();
    return box;
}

QWidget* HomeScreen::buildContentPage()
{
    auto* content = new QWidget(_body);
    content->setObjectName(QStringLiteral("contentPage"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, theme::sectionGap, 0, 0);
    layout->setSpacing(theme::sectionGap);
    layout->addWidget(buildHeader(content));
    layout->addWidget(buildListArea(content), 1);
    return content;
}

QWidget* HomeScreen::buildHeader(QWidget* parent)
{
    // The selectors, the search, the summary with the ID and the failure banner keep to the column the cards are
    // drawn in; the list itself spans the page, so its scroll bar stays at the window's edge and the wheel works
    // beside the cards too. The header stays compact, so that a small window still shows the cards.
    auto* header = new ContentColumn(theme::listColumnWidth, parent);
    header->body()->setContentsMargins(theme::pageMargin, 0, theme::pageMargin, 0);
    header->body()->setSpacing(theme::gap);

    auto* selectorsBox = new QWidget(header->column());
    selectorsBox->setObjectName(QStringLiteral("selectorRow"));
    auto* selectors = new QHBoxLayout(selectorsBox);
    selectors->setContentsMargins(0, 0, 0, 0);
    selectors->setSpacing(theme::gap);
    _familySelector = new Selector;
    _familySelector->setObjectName(QStringLiteral("familySelector"));
    selectors->addWidget(labelledSelector(tr("제품군"), _familySelector, selectorsBox), 1);
    _vexaDetailSelector = new Selector;
    _vexaDetailSelector->setObjectName(QStringLiteral("vexaDetailSelector"));
    _vexaDetailBox = labelledSelector(tr("상세"), _vexaDetailSelector, selectorsBox);
    selectors->addWidget(_vexaDetailBox, 1);
    _muntoDetailSelector = new Selector;
    _muntoDetailSelector->setObjectName(QStringLiteral("muntoDetailSelector"));
    _muntoDetailBox = labelledSelector(tr("상세"), _muntoDetailSelector, selectorsBox);
    selectors->addWidget(_muntoDetailBox, 1);
    _filterRows = new QBoxLayout(QBoxLayout::TopToBottom);
    _filterRows->setSpacing(theme::gap);
    _filterRows->addWidget(selectorsBox, 1);
    _filterRows->addWidget(buildSearchRow(header->column()), 1);
    header->body()->addLayout(_filterRows);

    // The summary and the installation ID share a line of small print.
    auto* status = new QHBoxLayout;
    status->setSpacing(theme::sectionGap);
    _summaryLine = new QLabel(header->column());
    _summaryLine->setObjectName(QStringLiteral("summaryLine"));
    _summaryLine->setTextFormat(Qt::PlainText);
    QPalette captionColour = _summaryLine->palette();
    captionColour.setColor(QPalette::WindowText, theme::caption);
    _summaryLine->setPalette(captionColour);
    _summaryLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(_summaryLine, 1);
    _uuidLine = new QLabel(header->column());
    _uuidLine->setObjectName(QStringLiteral("uuidLine"));
    _uuidLine->setTextFormat(Qt::PlainText);
    _uuidLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _uuidLine->setPalette(captionColour);
    QFont small = _uuidLine->font();
    small.setPointSizeF(small.pointSizeF() * theme::smallScale);
    _uuidLine->setFont(small);
    status->addWidget(_uuidLine, 0, Qt::AlignRight | Qt::AlignVCenter);
    header->body()->addLayout(status);
    header->body()->addWidget(buildFailureBanner(header->column()));
    return header;
}

QWidget* HomeScreen::buildSelectionBar(QWidget* parent)
{
    auto* bar = new QFrame(parent);
    _selectionBar = bar;
    bar->setObjectName(QStringLiteral("selectionBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(theme::sectionGap, theme::gap / 2, theme::gap / 2, theme::gap / 2);
    layout->setSpacing(theme::gap);
    _selectionCount = new QLabel(bar);
    _selectionCount->setObjectName(QStringLiteral("selectionCount"));
    _selectionCount->setTextFormat(Qt::PlainText);
    QFont bold = _selectionCount->font();
    bold.setBold(true);
    _selectionCount->setFont(bold);
    layout->addWidget(_selectionCount, 1);
    _bulkButton = new QPushButton(tr("일괄 설정"), bar);
    _bulkButton->setObjectName(QStringLiteral("bulkButton"));
    _bulkButton->setAccessibleName(tr("일괄 설정"));
    _bulkButton->setToolTip(tr("선택한 장치를 한꺼번에 설정합니다 (Ctrl+Shift+S)"));
    theme::setRole(_bulkButton, theme::primaryButton);
    // The filled button takes its size from here, not from its padding: both buttons stand as tall as a dialog's.
    _bulkButton->setMinimumSize(theme::dialogButtonWidth, theme::dialogButtonHeight);
    layout->addWidget(_bulkButton);
    _clearSelectionButton = new QPushButton(tr("선택 해제"), bar);
    _clearSelectionButton->setObjectName(QStringLiteral("clearSelectionButton"));
    _clearSelectionButton->setAccessibleName(tr("선택 해제"));
    _clearSelectionButton->setToolTip(tr("선택을 모두 해제합니다 (Esc)"));
    _clearSelectionButton->setMinimumSize(theme::dialogButtonWidth, theme::dialogButtonHeight);
    layout->addWidget(_clearSelectionButton);
    bar->hide();
    return bar;
}

QWidget* HomeScreen::buildFailureBanner(QWidget* parent)
{
    auto* banner = new QFrame(parent);
    _failureBanner = banner;
    banner->setObjectName(QStringLiteral("loadFailureBanner"));
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(theme::sectionGap, theme::gap, theme::gap, theme::gap);
    layout->setSpacing(theme::sectionGap);
    auto* icon = new QLabel(banner);
    icon->setPixmap(symbolIcon(Symbol::WifiTetheringOff, theme::warning).pixmap(theme::iconSize, theme::iconSize));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    _failureText = new QLabel(banner);
    _failureText->setObjectName(QStringLiteral("loadFailureText"));
    _failureText->setTextFormat(Qt::PlainText);
    _failureText->setWordWrap(true);
    QFont bold = _failureText->font();
    bold.setBold(true);
    _failureText->setFont(bold);
    texts->addWidget(_failureText);
    _lastLoadedText = new QLabel(banner);
    _lastLoadedText->setObjectName(QStringLiteral("lastLoadedText"));
    _lastLoadedText->setTextFormat(Qt::PlainText);
    QPalette captionColour = _lastLoadedText->palette();
    captionColour.setColor(QPalette::WindowText, theme::caption);
    _lastLoadedText->setPalette(captionColour);
    texts->addWidget(_lastLoadedText);
    layout->addLayout(texts, 1);
    _retryButton = new QPushButton(tr("다시 시도"), banner);
    _retryButton->setObjectName(QStringLiteral("retryButton"));
    layout->addWidget(_retryButton, 0, Qt::AlignVCenter);
    banner->hide();
    accessibility::markAlert(banner);
    return banner;
}

QWidget* HomeScreen::buildSearchRow(QWidget* parent)
{
    _searchRow = new QWidget(parent);
    _searchRow->setObjectName(QStringLiteral("searchRow"));
    auto* layout = new QHBoxLayout(_searchRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::gap);
    _searchField = new QLineEdit(_searchRow);
    _searchField->setObjectName(QStringLiteral("searchField"));
    _searchField->setPlaceholderText(tr("이름, MAC, 메모 검색"));
    _searchField->setAccessibleName(tr("이름, MAC, 메모 검색"));
    _searchField->setClearButtonEnabled(true);
    // The field's buttons are read by their actions' texts.
    if (auto* clear = _searchField->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(tr("검색어 지우기"));
    _searchField->addAction(symbolIcon(Symbol::Search, theme::secondaryText), QLineEdit::LeadingPosition)
        ->setText(tr("검색"));
    theme::setRole(_searchField, theme::compactOutlinedField);
    _searchField->installEventFilter(this);
    // The field and the switch beside it are one row of the same height.
    _searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(_searchField, 1);
    _offlineOnlyButton = new QToolButton(_searchRow);
    _offlineOnlyButton->setObjectName(QStringLiteral("offlineOnlyButton"));
    _offlineOnlyButton->setCheckable(true);
    _offlineOnlyButton->setIcon(symbolIcon(Symbol::WifiTetheringOff, theme::offline));
    _offlineOnlyButton->setIconSize(QSize(theme::iconSize, theme::iconSize));
    _offlineOnlyButton->setToolTip(tr("오프라인 기기만"));
    _offlineOnlyButton->setAccessibleName(tr("오프라인 기기만"));
    // As the refresh button: taking the focus ends a memo edit first, so the memo is sent before its card may hide.
    _offlineOnlyButton->setFocusPolicy(Qt::StrongFocus);
    _offlineOnlyButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    theme::setRole(_offlineOnlyButton, theme::toggleButton);
    layout->addWidget(_offlineOnlyButton);
    return _searchRow;
}

QWidget* HomeScreen::buildListArea(QWidget* parent)
{
    _listArea = new QStackedWidget(parent);
    _listArea->setObjectName(QStringLiteral("listArea"));
    _model = new DeviceListModel(this);
    // The notice that nothing matches lies over the (then empty) list rather than taking its place, so that the list
    // never hides and shows again while the operator types: showing would take the keyboard from the search field.
    auto* listPage = new QWidget(_listArea);
    listPage->setObjectName(QStringLiteral("listPage"));
    auto* listGrid = new QGridLayout(listPage);
    listGrid->setContentsMargins(0, 0, 0, 0);
    _list = new DeviceListView(listPage);
    _list->setModel(_model);
    listGrid->addWidget(_list, 0, 0);
    buildTable(listPage, listGrid);
    _noMatch = new QWidget(listPage);
    _noMatch->setObjectName(QStringLiteral("noMatchPage"));
    auto* noMatchLayout = new QVBoxLayout(_noMatch);
    noMatchLayout->setSpacing(theme::sectionGap);
    noMatchLayout->addStretch(1);
    auto* noMatchText = new QLabel(tr("검색 결과가 없습니다."), _noMatch);
    noMatchText->setObjectName(QStringLiteral("noMatchText"));
    noMatchText->setAlignment(Qt::AlignCenter);
    noMatchLayout->addWidget(noMatchText);
    _clearSearchButton = new QPushButton(tr("검색 조건 지우기"), _noMatch);
    _clearSearchButton->setObjectName(QStringLiteral("clearSearchButton"));
    noMatchLayout->addWidget(_clearSearchButton, 0, Qt::AlignCenter);
    noMatchLayout->addStretch(1);
    listGrid->addWidget(_noMatch, 0, 0);
    _noMatch->hide();
    // A reload runs under a thin bar over the top of the cards, which stay where they are meanwhile.
    _busyBar = new QProgressBar(listPage);
    _busyBar->setObjectName(QStringLiteral("reloadIndicator"));
    _busyBar->setRange(0, 0);
    _busyBar->setTextVisible(false);
    _busyBar->setFixedHeight(4);
    _busyBar->setAccessibleName(tr("불러오는 중"));
    listGrid->addWidget(_busyBar, 0, 0, Qt::AlignTop);
    _busyBar->hide();
    // Over the top of the cards, under the bar, once the reload has waited a while.
    auto* waitPlace = new QVBoxLayout;
    waitPlace->setContentsMargins(0, theme::gap, 0, 0);
    _reloadWait = buildLoadWait(listPage, QStringLiteral("reloadWait"), _reloadWaitText);
    waitPlace->addWidget(_reloadWait, 0, Qt::AlignHCenter);
    waitPlace->addStretch(1);
    listGrid->addLayout(waitPlace, 0, 0);
    // The selection bar floats over the bottom of the list, in the cards' column, rather than taking a place above
    // it: a bar that pushed the cards down as the first card was picked would put the next click on another card.
    buildSelectionBar(listPage);
    listPage->installEventFilter(this);
    _listArea->addWidget(listPage);
    _listArea->addWidget(buildEmptyPage(_listArea));
    return _listArea;
}

QWidget* HomeScreen::buildEmptyPage(QWidget* parent)
{
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("emptyPage"));
    auto* layout = new QVBoxLayout(empty);
    layout->addStretch(1);
    auto* emptyText = new QLabel(tr("등록된 장치가 없습니다."), empty);
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    layout->addWidget(emptyText);
    layout->addStretch(1);
    return empty;
}

void HomeScreen::fillSelectors()
{
    for (const int code : _flow->families())
        _familySelector->addItem(familyByCode(code)->label, code);
    const auto fillDetails = [](QComboBox* selector, int familyCode) {
        const QStringList& labels = familyByCode(familyCode)->detailLabels;
        for (int code = 0; code < labels.size(); ++code)
            selector->addItem(labels.at(code), code);
    };
    fillDetails(_vexaDetailSelector, FamilyCode::hopmatVexa);
    fillDetails(_muntoDetailSelector, FamilyCode::munto);
    updateSelectorWidgets();
}

void HomeScreen::connectWidgets()
{
    const auto load = [this] { _flow->loadDeviceList(); };
    connect(_refreshButton, &QToolButton::clicked, this, load);
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, load);
    connect(_retryButton, &QPushButton::clicked, this, load);
    connect(_list, &DeviceListView::refreshRequested, this, [this] {
        _flow->loadDeviceList();
        // The busy bar shows the load from here; the pull has done its part.
        _list->setRefreshing(false);
    });

    connect(_familySelector, &QComboBox::activated, this,
            [this](int index) { _flow->chooseFamily(codeAt(_familySelector, index)); });
    connect(_vexaDetailSelector, &QComboBox::activated, this,
            [this](int index) { _flow->chooseDetail(codeAt(_vexaDetailSelector, index)); });
    connect(_muntoDetailSelector, &QComboBox::activated, this,
            [this](int index) { _flow->chooseDetail(codeAt(_muntoDetailSelector, index)); });

    connect(_model, &DeviceListModel::memoSubmitted, _flow.get(), &DeviceListFlow::submitMemo);
    connect(_model, &DeviceListModel::memoDiscarded, _flow.get(),
            [this](std::shared_ptr<DeviceRecord> record) { _flow->discardMemo(record->mac()); });
    connect(_list, &DeviceListView::deviceOpened, this,
            [this](std::shared_ptr<DeviceRecord> record) { openDevice(std::move(record)); });

    connect(_searchField, &QLineEdit::textChanged, this,
            [this](const QString& text) { _flow->setFilter(text, _flow->offlineOnly()); });
    connect(_offlineOnlyButton, &QToolButton::toggled, this,
            [this](bool offlineOnly) { _flow->setFilter(_flow->searchText(), offlineOnly); });
    connect(_clearSearchButton, &QPushButton::clicked, this, [this] {
        _flow->setFilter({}, false);
        _searchField->setFocus(Qt::OtherFocusReason);
    });
    _list->setSelection(&_flow->selection());
    connect(_bulkButton, &QPushButton::clicked, this, &HomeScreen::bulkSettingsRequested);
    _bulkShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
    _bulkShortcut->setContext(Qt::WindowShortcut);
    _bulkShortcut->setEnabled(false);
    connect(_bulkShortcut, &QShortcut::activated, this, &HomeScreen::bulkSettingsRequested);
    connect(this, &HomeScreen::bulkSettingsRequested, this, [this] {
        if (!_flow->selection().isEmpty())
            openBulkSettings();
    });
    connect(_clearSelectionButton, &QPushButton::clicked, this, [this] { _flow->selection().clear(); });

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        _searchField->setFocus(Qt::ShortcutFocusReason);
        _searchField->selectAll();
    });
}

void HomeScreen::connectFlow()
{
    DeviceListFlow* flow = _flow.get();
    connect(flow, &DeviceListFlow::choiceChanged, this, &HomeScreen::updateSelectorWidgets);
    connect(flow, &DeviceListFlow::memoEditDue, this, &HomeScreen::submitPendingMemo);
    connect(flow, &DeviceListFlow::loadStarted, this, &HomeScreen::showLoading);
    connect(flow, &DeviceListFlow::loadEnded, this, &HomeScreen::showLoad);
    connect(flow, &DeviceListFlow::loadStopped, this, &HomeScreen::showStopped);
    // After the records show: memos the zone server has not taken stay in their fields, marked.
    connect(flow, &DeviceListFlow::loadEnded, this, [this] { _model->showUnsavedMemos(_flow->unsavedMemos()); });
    connect(flow, &DeviceListFlow::memoSaveEnded, _model, &DeviceListModel::memoSaveEnded);
    connect(flow, &DeviceListFlow::updatePromptWanted, this,
            [this](const QString& latestVersion) { showUpdatePrompt(latestVersion); });
    connect(flow, &DeviceListFlow::filterChanged, this, [this] {
        _model->setFilter(_flow->searchText(), _flow->offlineOnly());
        updateFilterWidgets();
        showFirstRow();
    });
    connect(flow, &DeviceListFlow::notStoredChanged, this,
            [this] { _model->setNotStoredSaves(_flow->notStoredMacs()); });
    connect(flow, &DeviceListFlow::saveReadBack, this, &HomeScreen::showReadBack);
    connect(&flow->selection(), &DeviceSelection::changed, this, &HomeScreen::showSelection);
}

void HomeScreen::showSelection()
{
    const DeviceSelection& selection = _flow->selection();
    _model->setSelectedMacs(selection.macs());
    const bool any = !selection.isEmpty();
    // Hidden devices count too: they are changed along with the shown ones.
    _selectionCount->setText(tr("%n대 선택됨", nullptr, selection.count()));
    _bulkShortcut->setEnabled(any);
    if (!any) {
        // A button about to hide gives the keyboard back to the cards rather than to nowhere.
        QWidget* focus = QApplication::focusWidget();
        if (focus && _selectionBar->isAncestorOf(focus))
            _list->setFocus(Qt::OtherFocusReason);
    }
    // The cards keep their places; the list only ends above the bar, so that the last card can still be scrolled
    // clear of it.
    _list->setBottomInset(any ? _selectionBar->sizeHint().height() + 2 * theme::gap : 0);
    _selectionBar->setVisible(any);
    placeSelectionBar();
}

void HomeScreen::placeSelectionBar()
{
    const QWidget* area = _selectionBar->parentWidget();
    const int width = std::min(area->width(), theme::listColumnWidth) - 2 * theme::pageMargin;
    const int height = _selectionBar->sizeHint().height();
    _selectionBar->setGeometry((area->width() - width) / 2, area->height() - height - theme::gap, width, height);
    _selectionBar->raise();
}

void HomeScreen::updateSelectorWidgets()
{
    const int detailFamily = _flow->detailFamily();
    selectCode(_familySelector, _flow->family());
    selectCode(_vexaDetailSelector, detailFamily == FamilyCode::hopmatVexa ? _flow->detail() : 0);
    selectCode(_muntoDetailSelector, detailFamily == FamilyCode::munto ? _flow->detail() : 0);
    _vexaDetailBox->setVisible(detailFamily == FamilyCode::hopmatVexa);
    _muntoDetailBox->setVisible(detailFamily == FamilyCode::munto);
}

void HomeScreen::updateFilterWidgets()
{
    if (_searchField->text() != _flow->searchText()) {
        const QSignalBlocker quiet(_searchField);
        _searchField->setText(_flow->searchText());
    }
    if (_offlineOnlyButton->isChecked() != _flow->offlineOnly()) {
        const QSignalBlocker quiet(_offlineOnlyButton);
        _offlineOnlyButton->setChecked(_flow->offlineOnly());
    }
    const int devices = _model->deviceCount();
    const int shown = _model->shownDeviceCount();
    // %n, so that a language with plural forms can say "1 device" and "2 devices".
    QString summary = tr("전체 %n대 · 온라인 %1대", nullptr, devices).arg(_model->onlineCount());
    if (shown < devices)
        summary += QStringLiteral(" · ") + tr("%1대 표시").arg(shown);
    _summaryLine->setText(summary);
    _noMatch->setVisible(_model->isFiltering() && _model->rowCount() == 0);
}

void HomeScreen::submitPendingMemo()
{
    // An edit in a memo field is handed on when the field loses the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != _list && _list->isAncestorOf(focus))
        _list->setFocus(Qt::OtherFocusReason);
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _selectionBar->parentWidget() && event->type() == QEvent::Resize)
        placeSelectionBar();
    if (watched == _searchField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Escape:
            if (!_searchField->text().isEmpty()) {
                _searchField->clear();
                return true;
            }
            break;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // From the search on to the cards it kept: the list takes the keyboard at its first card.
            if (_model->rowCount() > 0) {
                _list->setFocus(Qt::TabFocusReason);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomeScreen::showLoading()
{
    // A load that replaces one still waiting keeps what the page showed before either.
    if (_state != State::Loading)
        _stateBeforeLoad = _state;
    _loadClock.start();
    endLoadWait();
    if (!_waitTicker) {
        _waitTicker = new QTimer(this);
        // Whole seconds: a load that ends within the first one says nothing.
        _waitTicker->setInterval(std::chrono::seconds(1));
        connect(_waitTicker, &QTimer::timeout, this, &HomeScreen::showLoadWait);
    }
    _waitTicker->start();
    if (_contentShown)
        _busyBar->show();
    else
        _body->setCurrentIndex(LoadingPage);
    setState(State::Loading);
}

void HomeScreen::showLoad(const DeviceListLoad& load)
{
    using Status = ExchangeOutcome::Status;
    if (load.outcome.status == Status::Done) {
        showRecords(load.records);
        return;
    }
    if (load.outcome.status == Status::Cancelled) {
        endLoadWait();
        return;
    }
    const OutcomeReport report = reportOutcome(load.outcome, ReportedOperation::ListLoad);
    if (!report.consoleLine.isEmpty())
        consoleLine(report.consoleLine);
    showFailure(report.text);
}

void HomeScreen::showRecords(const DeviceList& records)
{
    const bool first = !_contentShown;
    // The current card stays on its device through the reload, so the keyboard carries on where it was.
    const QModelIndex currentIndex = _list->currentIndex();
    const std::shared_ptr<DeviceRecord> current =
        currentIndex.isValid() ? _model->recordAt(currentIndex.row()) : nullptr;
    const QString currentMac = current ? current->mac() : QString();
    _model->setRecords(records, _isAdmin);
    if (!currentMac.isEmpty()) {
        for (int row = 0; row < _model->rowCount(); ++row) {
            if (_model->hasCard(row) && _model->recordAt(row)->mac() == currentMac) {
                _list->setCurrentIndex(_model->index(row));
                break;
            }
        }
    }
    _failureBanner->hide();
    updateFilterWidgets();
    const bool empty = records.isEmpty();
    // Nothing was loaded: no figures to sum up and nothing to search in. The search and the switch keep their state
    // for the next load.
    _summaryLine->setVisible(!empty);
    _searchRow->setVisible(!empty);
    _listArea->setCurrentIndex(empty ? EmptyPage : ListPage);
    showContent();
    setState(empty ? State::Empty : State::Shown);
    // The keyboard stays where the operator left it (a selector, the search); the list takes it after the first
    // load, or when nothing on the page has it.
    QWidget* focus = QApplication::focusWidget();
    if (!empty && (first || (isVisible() && (!focus || !isAncestorOf(focus)))))
        _list->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::showFailure(const QString& reason)
{
    const bool first = !_contentShown;
    _failureText->setText(reason);
    const QDateTime& loaded = _flow->lastLoaded();
    _lastLoadedText->setText(
        loaded.isValid() ? tr("마지막 불러오기: %1").arg(QLocale().toString(loaded.time(), QStringLiteral("HH:mm")))
                         : tr("아직 불러온 목록이 없습니다"));
    // Said as the banner reads: why, then when the list shown was loaded.
    accessibility::announce(_failureBanner, reason + QLatin1Char('\n') + _lastLoadedText->text());
    if (first) {
        // A first load that failed: the banner over an empty list, never the empty-zone text, and no figures.
        _summaryLine->hide();
        _searchRow->hide();
        _listArea->setCurrentIndex(ListPage);
    }
    showContent();
    setState(State::Failed);
    // Hidden still, as when the broker refused at once, the button gets the keyboard once the page shows.
    QWidget* focus = QApplication::focusWidget();
    if (first || (isVisible() && (!focus || !isAncestorOf(focus))))
        _retryButton->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::showLoadWait()
{
    const qint64 seconds = _loadClock.elapsed() / 1000;
    if (seconds < 1)
        return;
    const QString text = tr("%1초째 기다리는 중").arg(seconds);
    QWidget* wait = _contentShown ? _reloadWait : _firstLoadWait;
    QLabel* label = _contentShown ? _reloadWaitText : _firstLoadWaitText;
    label->setText(text);
    wait->show();
}

void HomeScreen::endLoadWait()
{
    if (_waitTicker)
        _waitTicker->stop();
    _reloadWait->hide();
    _firstLoadWait->hide();
}

void HomeScreen::showStopped()
{
    endLoadWait();
    if (_contentShown) {
        // The last load's records, banner or empty-zone text stay, and so does what the page said of them.
        _busyBar->hide();
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !focus->isVisible() || !isAncestorOf(focus))
            _list->setFocus(Qt::OtherFocusReason);
        setState(_stateBeforeLoad);
        return;
    }
    _failureText->setText(tr("목록 불러오기를 중지했습니다"));
    _lastLoadedText->setText(tr("아직 불러온 목록이 없습니다"));
    accessibility::announce(_failureBanner, _failureText->text() + QLatin1Char('\n') + _lastLoadedText->text());
    _summaryLine->hide();
    _searchRow->hide();
    _listArea->setCurrentIndex(ListPage);
    showContent();
    setState(State::Stopped);
    _retryButton->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::showContent()
{
    endLoadWait();
    _busyBar->hide();
    _contentShown = true;
    _body->setCurrentIndex(ContentPage);
}

void HomeScreen::showFirstRow()
{
    _list->scrollToTop();
    for (int row = 0; row < _model->rowCount(); ++row) {
        if (_model->hasCard(row)) {
            _list->setCurrentIndex(_model->index(row));
            break;
        }
    }
    // Setting the current item may have scrolled to its card alone; the first row's heading belongs on top too.
    _list->scrollToTop();
}

void HomeScreen::showReadBack(const SavedSettings& saved, bool stored)
{
    Shell* shell = Shell::of(this);
    if (!shell)
        return;
    // Over the notice of the save itself, which said only that the broker took the messages. It claims no more than
    // was compared: the zone shows some nicknames in a form of its own.
    switch (readBackFinding(saved, stored)) {
    case ReadBackFinding::NotStored:
        shell->showNotice(tr("설정이 서버에 반영되지 않았습니다"));
        break;
    case ReadBackFinding::Stored:
        shell->showNotice(tr("설정이 서버에 저장되었습니다."));
        break;
    case ReadBackFinding::StoredNicknameUnchecked:
        shell->showNotice(tr("설정이 서버에 저장되었습니다. 별명은 서버가 다르게 표시해 확인하지 못했습니다."));
        break;
    case ReadBackFinding::NothingChecked:
        shell->showNotice(tr("별명은 서버가 다르게 표시해 저장되었는지 확인하지 못했습니다."));
        break;
    }
}

void HomeScreen::arrangeHeader()
{
    // The column's width follows the page's at once, before its layout has run.
    const bool oneRow = std::min(width(), theme::listColumnWidth) - 2 * theme::pageMargin >= oneRowHeaderWidth;
    _filterRows->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void HomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeHeader();
}

void HomeScreen::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}

QCoro::Task<> HomeScreen::showUpdatePrompt(QString latestVersion)
{
    const QPointer<HomeScreen> self(this);
    // Over the list that shows the new records, once it has been drawn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    auto* prompt = new UpdatePrompt(config::appVersion(), latestVersion, this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(prompt, &UpdatePrompt::downloadRequested, this, [this] {
        if (_deps.openUrl)
            openUrlOrTell(_deps.openUrl, downloadAddress(), this);
    });
    prompt->open();
}

QCoro::Task<> HomeScreen::openDevice(std::shared_ptr<DeviceRecord> record)
{
    Shell* shell = Shell::of(this);
    if (!_deps.makeEditPage || !shell || !record || !listLook(*record))
        co_return;
    Page* page = _deps.makeEditPage(record);
    if (!page)
        co_return;
    const QPointer<HomeScreen> self(this);
    const QVariant result = co_await shell->push(page);
    if (self)
        self->_flow->pageClosed(result);
}

QCoro::Task<> HomeScreen::openBulkSettings()
{
    Shell* shell = Shell::of(this);
    if (!shell)
        co_return;
    // One batch at a time: its page may have been left while it finishes the device in hand and reads back.
    if (_flow->bulkRun()) {
        shell->showNotice(tr("일괄 설정이 진행 중입니다. 끝난 뒤에 다시 여세요."));
        co_return;
    }
    const DeviceList selected = _flow->selectedRecords();
    if (selected.isEmpty())
        co_return;
    auto* page = new BulkSettingsPage(*_flow, selected, _deps.makeEditPage);
    co_await shell->push(page);
}

} // namespace joyra
