#include "devices/HomeScreen.h"

#include "JoyraConfig.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/UpdatePrompt.h"
#include "protocol/DeviceCatalogue.h"
#include "ui/AppBar.h"
#include "ui/ContentColumn.h"
#include "ui/Icons.h"
#include "ui/Page.h"
#include "ui/Selector.h"
#include "ui/Shell.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/TroubleText.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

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

// A selector with its label above it, as one piece of the selector row.
QWidget* labelledSelector(const QString& label, QComboBox* selector, QWidget* parent, QLabel** labelOut = nullptr)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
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
    selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    selector->setMinimumContentsLength(4);
    layout->addWidget(selector);
    if (labelOut)
        *labelOut = caption;
    return box;
}

} // namespace

HomeScreen::HomeScreen(ZoneSession& session, HomeScreenDeps deps, QWidget* parent)
    : QWidget(parent), _session(session), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* appBar = new AppBar(tr("조이라 매니저"), theme::listColumnWidth, this);
    _refreshButton =
        appBar->addAction(symbolIcon(Symbol::Refresh, theme::text), tr("새로고침"), QStringLiteral("refreshButton"));
    _refreshButton->setAccessibleName(tr("새로고침"));
    // Taking the focus on a click ends an edit in a memo field first, so the memo is sent before the reload.
    _refreshButton->setFocusPolicy(Qt::StrongFocus);
    connect(_refreshButton, &QToolButton::clicked, this, [this] { loadDeviceList(); });
    layout->addWidget(appBar);

    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("homeBody"));
    layout->addWidget(_body, 1);

    auto* loading = new QWidget(_body);
    loading->setObjectName(QStringLiteral("loadingPage"));
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new Spinner(36, 4, loading);
    spinner->setObjectName(QStringLiteral("listSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _body->addWidget(loading);

    auto* content = new QWidget(_body);
    content->setObjectName(QStringLiteral("contentPage"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, theme::sectionGap, 0, 0);
    contentLayout->setSpacing(theme::sectionGap);
    // The ID line, the selectors and the search keep to the column the cards are drawn in; the list itself spans the
    // page, so its scroll bar stays at the window's edge and the wheel works beside the cards too.
    auto* header = new ContentColumn(theme::listColumnWidth, content);
    header->body()->setContentsMargins(theme::pageMargin, 0, theme::pageMargin, 0);
    header->body()->setSpacing(theme::sectionGap);
    contentLayout->addWidget(header);
    _uuidLine = new QLabel(header->column());
    _uuidLine->setObjectName(QStringLiteral("uuidLine"));
    _uuidLine->setTextFormat(Qt::PlainText);
    _uuidLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->body()->addWidget(_uuidLine);

    auto* selectors = new QHBoxLayout;
    selectors->setSpacing(theme::gap);
    _familySelector = new Selector;
    _familySelector->setObjectName(QStringLiteral("familySelector"));
    selectors->addWidget(labelledSelector(tr("제품군"), _familySelector, header->column(), &_familyLabel), 1);
    _vexaDetailSelector = new Selector;
    _vexaDetailSelector->setObjectName(QStringLiteral("vexaDetailSelector"));
    _vexaDetailBox = labelledSelector(tr("상세"), _vexaDetailSelector, header->column());
    selectors->addWidget(_vexaDetailBox, 1);
    _muntoDetailSelector = new Selector;
    _muntoDetailSelector->setObjectName(QStringLiteral("muntoDetailSelector"));
    _muntoDetailBox = labelledSelector(tr("상세"), _muntoDetailSelector, header->column());
    selectors->addWidget(_muntoDetailBox, 1);
    header->body()->addLayout(selectors);

    // The summary and the search belong to the header's column too.
    _summaryLine = new QLabel(header->column());
    _summaryLine->setObjectName(QStringLiteral("summaryLine"));
    _summaryLine->setTextFormat(Qt::PlainText);
    QPalette captionColour = _summaryLine->palette();
    captionColour.setColor(QPalette::WindowText, theme::caption);
    _summaryLine->setPalette(captionColour);
    header->body()->addWidget(_summaryLine);

    _searchRow = new QWidget(header->column());
    _searchRow->setObjectName(QStringLiteral("searchRow"));
    auto* searchLayout = new QHBoxLayout(_searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(theme::gap);
    _searchField = new QLineEdit(_searchRow);
    _searchField->setObjectName(QStringLiteral("searchField"));
    _searchField->setPlaceholderText(tr("이름, MAC, 메모 검색"));
    _searchField->setAccessibleName(tr("이름, MAC, 메모 검색"));
    _searchField->setClearButtonEnabled(true);
    _searchField->addAction(symbolIcon(Symbol::Search, theme::secondaryText), QLineEdit::LeadingPosition);
    theme::setRole(_searchField, theme::compactOutlinedField);
    _searchField->installEventFilter(this);
    // The field and the switch beside it are one row of the same height.
    _searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    searchLayout->addWidget(_searchField, 1);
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
    searchLayout->addWidget(_offlineOnlyButton);
    header->body()->addWidget(_searchRow);

    _listArea = new QStackedWidget(content);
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
    _listArea->addWidget(listPage);

    auto* empty = new QWidget(_listArea);
    empty->setObjectName(QStringLiteral("emptyPage"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    _emptyText = new QLabel(tr("등록된 장치가 없습니다."), empty);
    _emptyText->setObjectName(QStringLiteral("emptyText"));
    _emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(_emptyText);
    _reasonText = new QLabel(empty);
    _reasonText->setObjectName(QStringLiteral("reasonText"));
    _reasonText->setTextFormat(Qt::PlainText);
    _reasonText->setAlignment(Qt::AlignCenter);
    _reasonText->setWordWrap(true);
    QFont small = _reasonText->font();
    small.setPointSizeF(small.pointSizeF() * theme::smallScale);
    _reasonText->setFont(small);
    QPalette grey = _reasonText->palette();
    grey.setColor(QPalette::WindowText, theme::secondaryText);
    _reasonText->setPalette(grey);
    emptyLayout->addWidget(_reasonText);
    emptyLayout->addStretch(1);
    _listArea->addWidget(empty);
    contentLayout->addWidget(_listArea, 1);
    _body->addWidget(content);

    connect(_familySelector, &QComboBox::activated, this, &HomeScreen::chooseFamily);
    connect(_vexaDetailSelector, &QComboBox::activated, this, &HomeScreen::chooseDetail);
    connect(_muntoDetailSelector, &QComboBox::activated, this, &HomeScreen::chooseDetail);
    connect(_model, &DeviceListModel::remarkSubmitted, this,
            [this](std::shared_ptr<DeviceRecord> record, const QString& text) {
                _session.saveRemark(std::move(record), text);
            });
    connect(_list, &DeviceListView::deviceOpened, this,
            [this](std::shared_ptr<DeviceRecord> record) { openDevice(std::move(record)); });
    connect(_list, &DeviceListView::refreshRequested, this, [this] {
        loadDeviceList();
        // The list gives way to the spinner for the load; the pull has done its part.
        _list->setRefreshing(false);
    });
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { loadDeviceList(); });
    connect(_searchField, &QLineEdit::textChanged, this, &HomeScreen::applyFilter);
    connect(_offlineOnlyButton, &QToolButton::toggled, this, &HomeScreen::applyFilter);
    connect(_clearSearchButton, &QPushButton::clicked, this, &HomeScreen::clearFilter);
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        _searchField->setFocus(Qt::ShortcutFocusReason);
        _searchField->selectAll();
    });

    // Page start: the families, administrator mode, then the first load.
    buildFamilies();
    _isAdmin = _session.isAdmin();
    _uuidLine->setText(tr("UUID: ") + _session.appUuidDisplay());
    loadDeviceList();
}

HomeScreen::~HomeScreen()
{
    // A load still waiting closes its connection now rather than at its limit.
    if (_currentLoad)
        _currentLoad->cancel();
}

HomeScreen::State HomeScreen::state() const
{
    return _state;
}

const DeviceList& HomeScreen::deviceRows() const
{
    return _model->records();
}

void HomeScreen::buildFamilies()
{
    // Built once: later changes of the zone's flags do not alter the choice offered.
    const ZoneFlags& flags = _session.zoneFlags();
    _families = {familyByCode(FamilyCode::all)->label};
    if (flags.hasHopmatTindo)
        _families << familyByCode(FamilyCode::hopmatTindo)->label;
    if (flags.hasHopmatVexa)
        _families << familyByCode(FamilyCode::hopmatVexa)->label;
    if (flags.hasMunto)
        _families << familyByCode(FamilyCode::munto)->label;
    _familySelector->addItems(_families);
    _vexaDetailSelector->addItems(familyByCode(FamilyCode::hopmatVexa)->detailLabels);
    _muntoDetailSelector->addItems(familyByCode(FamilyCode::munto)->detailLabels);
    _family = _families.first();
    _vexaDetail = _vexaDetailSelector->itemText(0);
    _muntoDetail = _muntoDetailSelector->itemText(0);
    redrawSelectors();
}

void HomeScreen::chooseFamily(int index)
{
    _family = _familySelector->itemText(index);
    _vexaDetail = _vexaDetailSelector->itemText(0);
    _muntoDetail = _muntoDetailSelector->itemText(0);
    redrawSelectors();
    loadDeviceList();
}

void HomeScreen::chooseDetail(int index)
{
    if (sender() == _vexaDetailSelector)
        _vexaDetail = _vexaDetailSelector->itemText(index);
    else
        _muntoDetail = _muntoDetailSelector->itemText(index);
    redrawSelectors();
    loadDeviceList();
}

void HomeScreen::redrawSelectors()
{
    _familySelector->setCurrentText(_family);
    _vexaDetailSelector->setCurrentText(_vexaDetail);
    _muntoDetailSelector->setCurrentText(_muntoDetail);
    const ZoneFlags& flags = _session.zoneFlags();
    const DeviceFamily* family = familyByLabel(_family);
    const int code = family ? family->code : FamilyCode::all;
    _vexaDetailBox->setVisible(flags.hasHopmatVexa && code == FamilyCode::hopmatVexa);
    _muntoDetailBox->setVisible(flags.hasMunto && code == FamilyCode::munto);
}

std::pair<int, int> HomeScreen::requestCodes() const
{
    const DeviceFamily* family = familyByLabel(_family);
    if (!family)
        return {FamilyCode::all, 0};
    switch (family->code) {
    case FamilyCode::hopmatVexa:
        return {family->code, detailCode(*family, _vexaDetail)};
    case FamilyCode::munto:
        return {family->code, detailCode(*family, _muntoDetail)};
    default:
        return {family->code, 0};
    }
}

QCoro::Task<> HomeScreen::loadDeviceList()
{
    submitPendingMemo();
    // The newest load wins: the one still waiting is given up, its connection closed and its reply ignored.
    if (_currentLoad)
        _currentLoad->cancel();
    auto cancel = std::make_shared<ExchangeCancel>();
    _currentLoad = cancel;
    setLoading();

    const auto [family, detail] = requestCodes();
    const QPointer<HomeScreen> self(this);
    ZoneSession& session = _session;
    const DeviceListLoad load = co_await session.loadDeviceList(family, detail, cancel);
    if (!self || _currentLoad != cancel)
        co_return;
    _currentLoad.reset();

    switch (load.outcome.status) {
    case ExchangeOutcome::Status::Done:
        showRecords(load.records);
        break;
    case ExchangeOutcome::Status::ConnectFailed:
    case ExchangeOutcome::Status::NotConnected:
        // The same words as the sign-in screen's where the broker is to blame; the console has the details.
        if (const QString reason = troubleText(load.outcome.trouble); !reason.isEmpty())
            showEmpty(reason);
        else
            showEmpty(tr("서버에 연결하지 못했습니다: %1").arg(load.outcome.error));
        break;
    case ExchangeOutcome::Status::NoReply:
        showEmpty(troubleText(ConnectionTrouble::Silent));
        break;
    case ExchangeOutcome::Status::ConnectionLost:
    case ExchangeOutcome::Status::PublishFailed:
        showEmpty(tr("서버와의 연결이 끊어졌습니다: %1").arg(load.outcome.error));
        break;
    case ExchangeOutcome::Status::Cancelled:
        co_return;
    }
    emit loadFinished();
}

void HomeScreen::submitPendingMemo()
{
    // An edit in a memo field is handed on when the field loses the focus; a reload must not drop it.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != _list && _list->isAncestorOf(focus))
        _list->setFocus(Qt::OtherFocusReason);
}

QString HomeScreen::searchText() const
{
    return _searchField->text();
}

bool HomeScreen::offlineOnly() const
{
    return _offlineOnlyButton->isChecked();
}

void HomeScreen::applyFilter()
{
    submitPendingMemo();
    _model->setFilter(_searchField->text(), _offlineOnlyButton->isChecked());
    redrawFilterState();
}

void HomeScreen::clearFilter()
{
    // One change of rows for both, not two.
    {
        const QSignalBlocker quietField(_searchField);
        const QSignalBlocker quietButton(_offlineOnlyButton);
        _searchField->clear();
        _offlineOnlyButton->setChecked(false);
    }
    applyFilter();
    _searchField->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::redrawFilterState()
{
    const int devices = _model->deviceCount();
    const int shown = _model->shownDeviceCount();
    QString summary = tr("전체 %1대 · 온라인 %2대").arg(devices).arg(_model->onlineCount());
    if (shown < devices)
        summary += QStringLiteral(" · ") + tr("%1대 표시").arg(shown);
    _summaryLine->setText(summary);
    _noMatch->setVisible(_model->isFiltering() && _model->rowCount() == 0);
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event)
{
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

void HomeScreen::setLoading()
{
    _searchHadFocus = _searchField->hasFocus();
    _model->setRecords({}, _isAdmin);
    _body->setCurrentIndex(LoadingPage);
    setState(State::Loading);
}

void HomeScreen::showRecords(const DeviceList& records)
{
    _model->setRecords(records, _isAdmin);
    _reasonText->clear();
    redrawFilterState();
    _summaryLine->show();
    _searchRow->show();
    _listArea->setCurrentIndex(ListPage);
    _body->setCurrentIndex(ContentPage);
    setState(State::Shown);
    if (isVisible()) {
        if (_searchHadFocus)
            _searchField->setFocus(Qt::OtherFocusReason);
        else
            _list->setFocus(Qt::OtherFocusReason);
    }
    _searchHadFocus = false;
    checkAppVersionAndPrompt(records);
}

void HomeScreen::showEmpty(const QString& reason)
{
    _reasonText->setText(reason);
    // Nothing was loaded: no figures to sum up and nothing to search in. The search and the switch keep their
    // state for the next load.
    _summaryLine->hide();
    _searchRow->hide();
    _searchHadFocus = false;
    _listArea->setCurrentIndex(EmptyPage);
    _body->setCurrentIndex(ContentPage);
    setState(State::Empty);
}

void HomeScreen::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}

void HomeScreen::checkAppVersionAndPrompt(const DeviceList& records)
{
    if (_versionPromptShown)
        return;
    const std::optional<QString> latest = differingVersion(records, config::appVersion());
    if (!latest)
        return;
    _versionPromptShown = true;
    showUpdatePrompt(*latest);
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
            _deps.openUrl(downloadAddress());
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
    const std::chrono::milliseconds reloadDelay = _session.timings().reloadAfterSave;
    const QVariant result = co_await shell->push(page);
    if (!self || result != QVariant(true))
        co_return;
    co_await QCoro::sleepFor(reloadDelay);
    if (self)
        self->loadDeviceList();
}

} // namespace joyra
