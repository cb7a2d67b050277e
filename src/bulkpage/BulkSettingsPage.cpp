#include "bulkpage/BulkSettingsPage.h"

#include "protocol/DeviceCatalogue.h"
#include "protocol/DisplayText.h"
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/Accessibility.h"
#include "ui/ContentColumn.h"
#include "ui/DialogWait.h"
#include "ui/Icons.h"
#include "ui/LeaveQuestion.h"
#include "ui/PageHeader.h"
#include "ui/PageScroll.h"
#include "ui/RotationSection.h"
#include "ui/SectionCard.h"
#include "ui/SectionTitle.h"
#include "ui/Shell.h"
#include "ui/Theme.h"
#include "ui/VolumeSection.h"
#include "zone/BulkSettingsFlow.h"
#include "zone/DeviceListFlow.h"
#include "zone/TroubleText.h"
#include "zone/VolumeScale.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace joyra {

namespace {

constexpr int macRole = Qt::UserRole + 1;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// How the operator knows a device in the lists of this page: its nickname, else its type, and its MAC.
QString deviceName(const DeviceRecord& record)
{
    const QString nickname = displayText(record.nickname().trimmed());
    const QString name = nickname.isEmpty() ? settingsTypeLabel(record) : nickname;
    return name + QStringLiteral(" (") + displayText(record.mac()) + QLatin1Char(')');
}

} // namespace

BulkSettingsPage::BulkSettingsPage(DeviceListFlow& flow, DeviceList devices,
                                   std::function<Page*(std::shared_ptr<DeviceRecord>)> makeEditPage, QWidget* parent)
    : LeavablePage(parent), _flow(new BulkSettingsFlow(flow, std::move(devices), this)),
      _makeEditPage(std::move(makeEditPage))
{
    setObjectName(QStringLiteral("BulkSettingsPage"));
    connect(_flow, &BulkSettingsFlow::notice, this, &BulkSettingsPage::notify);
    connect(_flow, &BulkSettingsFlow::progressed, this, &BulkSettingsPage::showProgress);
    connect(_flow, &BulkSettingsFlow::finished, this, &BulkSettingsPage::showSummary);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    const PageScroll body(QStringLiteral("bulkScroll"), this);
    QScrollArea* scroll = body.area();
    _scroll = scroll;
    ContentColumn* content = body.content();
    QVBoxLayout* cards = body.cards();
    cards->addWidget(buildDevicesCard());
    cards->addWidget(buildVolumeCard());
    if (_flow->hasHopmat())
        cards->addWidget(buildRotationCard());

    _applyButton = new QPushButton(tr("적용"), this);
    _applyButton->setObjectName(QStringLiteral("applyButton"));
    theme::setRole(_applyButton, theme::primaryButton);
    _applyButton->setMinimumHeight(theme::buttonHeight);
    _applyButton->setAutoDefault(false);
    connect(_applyButton, &QPushButton::clicked, this, [this] { apply(); });
    cards->addSpacing(theme::gap);
    cards->addWidget(_applyButton);
    cards->addSpacing(theme::gap);
    cards->addWidget(buildRunArea());
    cards->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { apply(); });
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { goBack(); });
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { goBack(); });

    // Top to bottom, as the page reads.
    QList<QWidget*> chain{_backButton, _excludeOffline, _excludeMuted, _volume->changeSwitch(), _volume->slider()};
    if (_rotation) {
        chain << _rotation->changeSwitch();
        for (AccentRadio* radio : _rotation->radios())
            chain << radio;
    }
    chain << _applyButton << _stopButton << _unsucceeded;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    setFocusProxy(_volume->slider());
    updateWidgets();
}

BulkSettingsPage::~BulkSettingsPage() = default;

QWidget* BulkSettingsPage::buildHeader()
{
    auto* bar = new PageHeader(this);
    _backButton = bar->backButton();
    connect(_backButton, &QToolButton::clicked, this, &BulkSettingsPage::goBack);
    auto* title = plainLabel(tr("일괄 설정"), bar);
    title->setObjectName(QStringLiteral("bulkTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * theme::titleScale);
    font.setBold(true);
    title->setFont(font);
    bar->row()->addWidget(title, 1, Qt::AlignVCenter);
    return bar;
}

SectionCard* BulkSettingsPage::buildDevicesCard()
{
    auto* card = new SectionCard(this);
    card->setObjectName(QStringLiteral("bulkDevicesCard"));
    card->body()->addWidget(
        new SectionTitle(symbolIcon(Symbol::Edit, theme::text), tr("대상 기기"), std::nullopt, Qt::PlainText, card));
    card->body()->addSpacing(theme::gap);
    _devicesLine = plainLabel(QString(), card);
    _devicesLine->setObjectName(QStringLiteral("bulkDevicesLine"));
    card->body()->addWidget(_devicesLine);
    describeDevices();
    _excludeOffline = new QCheckBox(tr("오프라인 기기 제외"), card);
    _excludeOffline->setObjectName(QStringLiteral("excludeOfflineSwitch"));
    _excludeOffline->setChecked(true);
    connect(_excludeOffline, &QCheckBox::toggled, this, [this](bool exclude) {
        _flow->setIncludesOffline(!exclude);
        updateWidgets();
    });
    card->body()->addWidget(_excludeOffline);
    // Devices under maintenance keep the settings they were given for it.
    _excludeMuted = new QCheckBox(tr("점검 중 기기 제외"), card);
    _excludeMuted->setObjectName(QStringLiteral("excludeMutedSwitch"));
    _excludeMuted->setChecked(true);
    connect(_excludeMuted, &QCheckBox::toggled, this, [this](bool exclude) {
        _flow->setExcludesMuted(exclude);
        updateWidgets();
    });
    card->body()->addWidget(_excludeMuted);
    return card;
}

void BulkSettingsPage::describeDevices()
{
    const DeviceList& devices = _flow->devices();
    if (devices.isEmpty()) {
        _devicesLine->setText(tr("다시 적용할 기기가 없습니다."));
        return;
    }
    // Counted by family in the selector's order, then anything the catalogue does not know.
    QMap<int, int> byFamily;
    int unknown = 0;
    int offline = 0;
    for (const auto& record : devices) {
        if (const DeviceTypeInfo* type = deviceTypeByCode(record->typeCode()))
            ++byFamily[static_cast<int>(type->type)];
        else
            ++unknown;
        offline += record->isOnline() ? 0 : 1;
    }
    QStringList parts;
    for (const DeviceFamily& family : deviceFamilies()) {
        if (byFamily.value(family.code) > 0)
            parts << tr("%1 %2대").arg(family.label).arg(byFamily.value(family.code));
    }
    if (unknown > 0)
        parts << tr("기타 %1대").arg(unknown);
    QString text =
        tr("선택한 기기 %1대").arg(devices.size()) + QStringLiteral(": ") + parts.join(QStringLiteral(" · "));
    if (offline > 0)
        text += QLatin1Char('\n') + tr("그중 오프라인 %1대").arg(offline);
    if (const int muted = _flow->mutedCount(); muted > 0)
        text += QLatin1Char('\n') + tr("그중 점검 중 %1대").arg(muted);
    _devicesLine->setText(text);
}

SectionCard* BulkSettingsPage::buildVolumeCard()
{
    auto* card = new VolumeSection(VolumeSection::Reach::ManyDevices,
                                   _flow->hasHopmat() ? theme::hopmatAccent : theme::muntoAccent,
                                   _flow->startingVolumeStep(), this);
    _volume = card;
    connect(_volume->changeSwitch(), &QCheckBox::toggled, this, [this](bool change) {
        _flow->setVolume(_volume->slider()->value(), change);
        updateWidgets();
    });
    // Set up before the connection: only the operator's moves count as a change.
    connect(_volume->slider(), &QSlider::valueChanged, this, [this](int step) {
        _flow->setVolume(step, true);
        _volume->changeSwitch()->setChecked(true);
        updateWidgets();
    });
    return card;
}

SectionCard* BulkSettingsPage::buildRotationCard()
{
    auto* card = new RotationSection(RotationSection::Reach::ManyDevices, tr("홉매트 기기에만 적용됩니다."), 0, this);
    _rotation = card;
    connect(_rotation->changeSwitch(), &QCheckBox::toggled, this, [this](bool change) {
        _flow->setRotation(_rotation->group()->checkedId(), change);
        updateWidgets();
    });
    connect(_rotation->group(), &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked)
            return;
        _flow->setRotation(id, true);
        _rotation->changeSwitch()->setChecked(true);
        updateWidgets();
    });
    // A click on the chosen radio changes nothing, yet the operator has touched the rotation.
    connect(_rotation->group(), &QButtonGroup::idClicked, this,
            [this] { _rotation->changeSwitch()->setChecked(true); });
    return card;
}

QWidget* BulkSettingsPage::buildRunArea()
{
    _runArea = new QWidget(this);
    _runArea->setObjectName(QStringLiteral("bulkRunArea"));
    auto* column = new QVBoxLayout(_runArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::gap);
    _progress = new QProgressBar(_runArea);
    _progress->setObjectName(QStringLiteral("bulkProgress"));
    _progress->setAccessibleName(tr("일괄 설정 진행"));
    _progress->setTextVisible(true);
    column->addWidget(_progress);
    _deviceInHand = plainLabel(QString(), _runArea);
    _deviceInHand->setObjectName(QStringLiteral("deviceInHand"));
    column->addWidget(_deviceInHand);
    _stopButton = new QPushButton(tr("중지"), _runArea);
    _stopButton->setObjectName(QStringLiteral("stopButton"));
    _stopButton->setAutoDefault(false);
    connect(_stopButton, &QPushButton::clicked, this, [this] { _flow->stop(); });
    column->addWidget(_stopButton);
    _summary = plainLabel(QString(), _runArea);
    _summary->setObjectName(QStringLiteral("bulkSummary"));
    accessibility::markAlert(_summary);
    column->addWidget(_summary);
    _unsucceeded = new QListWidget(_runArea);
    _unsucceeded->setObjectName(QStringLiteral("unsucceededList"));
    _unsucceeded->setAccessibleName(tr("적용되지 않은 기기"));
    _unsucceeded->setMinimumHeight(120);
    connect(_unsucceeded, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { openDevice(item->data(macRole).toString()); });
    column->addWidget(_unsucceeded);
    return _runArea;
}

BulkChange BulkSettingsPage::change() const
{
    return _flow->change();
}

bool BulkSettingsPage::includesOffline() const
{
    return _flow->includesOffline();
}

DeviceList BulkSettingsPage::targets() const
{
    return _flow->targets();
}

const std::shared_ptr<BulkRun>& BulkSettingsPage::run() const
{
    return _flow->run();
}

bool BulkSettingsPage::isRunning() const
{
    return _flow->isRunning();
}

bool BulkSettingsPage::apply()
{
    if (!_flow->apply())
        return false;
    _unsucceeded->clear();
    _summary->clear();
    showProgress();
    // The controls are off while it runs; the keyboard stays on the page, one key away from stopping.
    _stopButton->setFocus(Qt::OtherFocusReason);
    bringRunAreaIntoView();
    return true;
}

void BulkSettingsPage::showProgress()
{
    const std::shared_ptr<BulkRun>& batch = _flow->run();
    if (!batch)
        return;
    const int total = batch->total();
    const int index = batch->current();
    // The device in hand counts as the k-th of n.
    const int k = index >= 0 ? index + 1 : batch->ended();
    _progress->setRange(0, total);
    _progress->setValue(batch->ended());
    const QString text = QStringLiteral("%1 / %2").arg(k).arg(total);
    _progress->setFormat(text);
    _progress->setAccessibleDescription(text);
    QString inHand;
    if (index >= 0 && index < total)
        inHand = tr("적용 중: %1").arg(deviceName(*batch->results().at(index).record));
    else if (batch->phase() == BulkRun::Phase::ReadingBack)
        inHand = tr("목록을 다시 불러오는 중...");
    if (batch->isStopping() && batch->phase() == BulkRun::Phase::Sending)
        inHand += QLatin1Char('\n') + tr("지금 기기까지 적용하고 중지합니다.");
    _deviceInHand->setText(inHand);
    updateWidgets();
}

void BulkSettingsPage::showSummary()
{
    const std::shared_ptr<BulkRun>& batch = _flow->run();
    if (!batch)
        return;
    using Status = BulkDeviceResult::Status;
    int succeeded = 0;
    for (const auto& result : batch->results())
        succeeded += result.succeeded() ? 1 : 0;
    QString text = tr("%1대 적용됨 · %2대 실패 · %3대 반영되지 않음")
                       .arg(succeeded)
                       .arg(batch->count(Status::Failed))
                       .arg(batch->notStoredCount());
    // Said once for the batch when every device not sent has the same reason, else on each of them below.
    const std::optional<ExchangeOutcome> notSentReason = batch->commonNotSentReason();
    const QString commonReason = notSentReason ? failureText(*notSentReason) : QString();
    if (const int notSent = batch->count(Status::NotSent); notSent > 0) {
        text += tr(" · %1대 보내지 않음").arg(notSent);
        if (!commonReason.isEmpty())
            text += QLatin1Char('\n') + commonReason;
    }
    _summary->setText(text);
    accessibility::announce(_summary, text);
    _unsucceeded->clear();
    for (const auto& result : batch->results()) {
        if (result.succeeded())
            continue;
        QString why;
        switch (result.status) {
        case Status::Failed:
            why = reportOutcome(result.outcome, ReportedOperation::BulkDevice).text;
            break;
        case Status::NotSent: {
            const QString reason = commonReason.isEmpty() ? failureText(result.outcome) : QString();
            why = reason.isEmpty() ? tr("보내지 않음") : tr("보내지 않음: ") + reason;
            break;
        }
        case Status::Applied:
            why = tr("반영되지 않음");
            break;
        case Status::Waiting:
            break;
        }
        const QString entry = deviceName(*result.record) + QStringLiteral(" — ") + why;
        auto* item = new QListWidgetItem(entry, _unsucceeded);
        item->setData(macRole, result.record->mac());
        item->setData(Qt::AccessibleTextRole, entry);
        item->setToolTip(tr("Enter로 기기 열기"));
    }
    if (_unsucceeded->count() > 0)
        _unsucceeded->setCurrentRow(0);
    _deviceInHand->clear();
    // The flow now stands for what is left to do: another press retries only that.
    describeDevices();
    updateWidgets();
    // The keyboard carries on from the first device to look at, else from the volume again.
    if (_unsucceeded->count() > 0)
        _unsucceeded->setFocus(Qt::OtherFocusReason);
    else
        _volume->slider()->setFocus(Qt::OtherFocusReason);
    bringRunAreaIntoView();
}

void BulkSettingsPage::bringRunAreaIntoView()
{
    // Below the controls on a low window: scrolled to once the layout has placed what just appeared.
    QTimer::singleShot(0, this, [this] { _scroll->ensureWidgetVisible(_runArea, 0, theme::pageMargin); });
}

void BulkSettingsPage::updateWidgets()
{
    const std::shared_ptr<BulkRun>& batch = _flow->run();
    const bool running = isRunning();
    _volume->percentLabel()->setText(_volume->changeSwitch()->isChecked()
                                         ? QString::number(percentForStep(_flow->volumeStep())) + QLatin1Char('%')
                                         : tr("바꾸지 않음"));
    const int percent = percentForStep(_flow->volumeStep());
    accessibility::setSpokenPercent(_volume->slider(), percent, QString::number(percent) + QLatin1Char('%'));
    const int reach = static_cast<int>(targets().size());
    _applyButton->setEnabled(!running && reach > 0);
    _applyButton->setText(reach > 0 ? tr("적용 (%1대)").arg(reach) : tr("적용"));
    _applyButton->setAccessibleName(_applyButton->text());
    _runArea->setVisible(batch != nullptr);
    _progress->setVisible(running);
    _deviceInHand->setVisible(running);
    _stopButton->setVisible(running && batch->phase() == BulkRun::Phase::Sending);
    _stopButton->setEnabled(running && !batch->isStopping());
    const bool finished = batch && !running;
    _summary->setVisible(finished);
    _unsucceeded->setVisible(finished && _unsucceeded->count() > 0);
    for (QWidget* control :
         std::initializer_list<QWidget*>{_excludeOffline, _excludeMuted, _volume->changeSwitch(), _volume->slider()})
        control->setEnabled(!running);
    if (_rotation) {
        _rotation->changeSwitch()->setEnabled(!running);
        for (AccentRadio* radio : _rotation->radios())
            radio->setEnabled(!running);
    }
}

LeaveState& BulkSettingsPage::leaveState()
{
    return _flow->leaveState();
}

bool BulkSettingsPage::asksBeforeLeaving() const
{
    return _flow->asksBeforeLeaving();
}

QMessageBox* BulkSettingsPage::makeLeaveQuestion()
{
    auto* box = new LeaveQuestion(tr("일괄 설정 중"),
                                  tr("일괄 설정이 진행 중입니다. 지금 기기까지 적용하고 중지할까요?"), this);
    box->addAnswer(tr("중지하고 나가기"), QMessageBox::AcceptRole, QStringLiteral("leaveStopButton"));
    QPushButton* stay = box->addAnswer(tr("머무르기"), QMessageBox::RejectRole, QStringLiteral("leaveStayButton"));
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    return box;
}

QCoro::Task<bool> BulkSettingsPage::leaveAnswered(QString answer)
{
    if (answer != u"leaveStopButton")
        co_return false;
    // The flow finishes the device in hand, reloads and leaves the devices to retry selected.
    _flow->stop();
    co_return true;
}

QCoro::Task<> BulkSettingsPage::openDevice(QString mac)
{
    Shell* shell = Shell::of(this);
    if (!_makeEditPage || !shell || isRunning())
        co_return;
    // The reloaded record, so that the device page shows what the zone server holds now.
    const std::shared_ptr<DeviceRecord> record = _flow->listedRecord(mac);
    if (!record)
        co_return;
    Page* page = _makeEditPage(record);
    if (!page)
        co_return;
    // The flow outlives both pages; the list's reload after a saved page is its own.
    const QPointer<DeviceListFlow> list = _flow->list();
    const QVariant result = co_await shell->push(page);
    if (list)
        list->pageClosed(result);
}

} // namespace joyra
