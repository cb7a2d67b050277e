#include "devicepage/BulkSettingsPage.h"

#include "devicepage/EditDeviceScreen.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/DisplayText.h"
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/Accessibility.h"
#include "ui/ContentColumn.h"
#include "ui/DialogWait.h"
#include "ui/Icons.h"
#include "ui/SectionCard.h"
#include "ui/SectionTitle.h"
#include "ui/Shell.h"
#include "ui/Theme.h"
#include "ui/TroubleText.h"
#include "zone/DeviceListFlow.h"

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

// The slider runs from 0 to 20, and volumes are compared and preselected in these steps;
// percentForStep() turns a step into the percentage that is shown and sent.
constexpr int sliderSteps = 20;
// Each entry of the unsucceeded list carries its device's MAC under this role, so that
// openDevice() can look the device up again in the flow's current records.
constexpr int macRole = Qt::UserRole + 1;

// Plain text matters because nicknames and other outside text end up in these labels: QLabel
// guesses the format by default, and a name such as "<b>x</b>" would be shown as bold markup.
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
    // Trimming comes before the empty test, so a nickname of blanks alone falls back to the type
    // label.
    const QString nickname = displayText(record.nickname().trimmed());
    const QString name = nickname.isEmpty() ? settingsTypeLabel(record) : nickname;
    return name + QStringLiteral(" (") + displayText(record.mac()) + QLatin1Char(')');
}

// The question before leaving a running batch; its keys are its own while it is open, as on the device page.
class StopQuestion : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        // Qt offers a key as ShortcutOverride before it looks for a matching shortcut. Accepting
        // it here makes the key arrive as an ordinary key press, so Escape and Enter work the
        // box's buttons and fire no QShortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QMessageBox::event(event);
    }
};

} // namespace

// The flow is kept by reference and must outlive the page. makeEditPage may be empty; openDevice()
// then does nothing.
BulkSettingsPage::BulkSettingsPage(DeviceListFlow& flow, DeviceList devices,
                                   std::function<Page*(std::shared_ptr<DeviceRecord>)> makeEditPage, QWidget* parent)
    : Page(parent), _flow(flow), _devices(std::move(devices)), _makeEditPage(std::move(makeEditPage))
{
    setObjectName(QStringLiteral("BulkSettingsPage"));
    // Settled before the cards are built, because it picks the slider's accent and decides whether
    // there is a rotation card. It is not worked out again when showSummary() replaces _devices,
    // so the card stays for a retry.
    for (const auto& record : _devices)
        _hasHopmat = _hasHopmat || (record && record->isHopmatType());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    auto* scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("bulkScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area takes the Tab key by default; without this it would be an extra stop that is
    // not in the tab chain below.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new ContentColumn(theme::readingColumnWidth, scroll);
    content->centreIn(scroll);
    QVBoxLayout* cards = content->body();
    cards->setContentsMargins(theme::pageMargin, theme::pageMargin, theme::pageMargin, theme::pageMargin);
    cards->setSpacing(0);
    cards->addWidget(buildDevicesCard());
    cards->addWidget(buildVolumeCard());
    if (_hasHopmat)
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

    // The context limits the keys to the time the focus is on this page or a child of it, so they
    // do not fire for another page of the same window.
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    // The shortcuts call the methods directly, past the enabled state of the buttons. That is why
    // apply() and goBack() check for themselves whether they may act.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { apply(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { goBack(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { goBack(); });

    // Top to bottom, as the page reads.
    QList<QWidget*> chain{_backButton, _excludeOffline, _volumeChange, _slider};
    // Null without a Hopmat device in the list, as buildRotationCard() was not called; the same
    // test guards change() and updateWidgets().
    if (_rotationChange) {
        chain << _rotationChange;
        for (AccentRadio* radio : _radios)
            chain << radio;
    }
    chain << _applyButton << _stopButton << _unsucceeded;
    // Links each widget to the one before it, so all of them must exist by now: the seven widgets
    // of a page without rotation take six calls.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    // Focus given to the page as a whole lands on the slider.
    setFocusProxy(_slider);
    // Has to come last: it reads or sets widgets from every card and from the run area. This first
    // call also hides the run area, as there is no run yet.
    updateWidgets();
}

BulkSettingsPage::~BulkSettingsPage() = default;

QWidget* BulkSettingsPage::buildHeader()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(theme::headerHeight);
    auto* outer = new CentredColumnLayout(bar, theme::readingColumnWidth);
    auto* rowWidget = new QWidget(bar);
    outer->addWidget(rowWidget);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(4, 0, theme::pageMargin, 0);
    row->setSpacing(4);
    _backButton = new QToolButton(bar);
    _backButton->setObjectName(QStringLiteral("backButton"));
    _backButton->setIcon(symbolIcon(Symbol::ArrowBack, theme::text));
    _backButton->setIconSize(QSize(theme::iconSize, theme::iconSize));
    _backButton->setAutoRaise(true);
    _backButton->setToolTip(tr("뒤로"));
    _backButton->setAccessibleName(tr("뒤로"));
    _backButton->setFixedSize(44, 44);
    connect(_backButton, &QToolButton::clicked, this, &BulkSettingsPage::goBack);
    row->addWidget(_backButton, 0, Qt::AlignVCenter);
    auto* title = plainLabel(tr("일괄 설정"), bar);
    title->setObjectName(QStringLiteral("bulkTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * theme::titleScale);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title, 1, Qt::AlignVCenter);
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
    // Needs _devicesLine, which is why the label is made first.
    describeDevices();
    _excludeOffline = new QCheckBox(tr("오프라인 기기 제외"), card);
    _excludeOffline->setObjectName(QStringLiteral("excludeOfflineSwitch"));
    // Ticked before the connection is made: the slot runs updateWidgets(), which uses the slider
    // and the apply button, and neither exists at this point.
    _excludeOffline->setChecked(true);
    connect(_excludeOffline, &QCheckBox::toggled, this, [this] { updateWidgets(); });
    card->body()->addWidget(_excludeOffline);
    return card;
}

// Four devices, three of a known family X and one of an unknown type, two of the four offline,
// give "선택한 기기 4대: X 3대 · 기타 1대" and a second line "그중 오프라인 2대". The empty case arises when a run
// has left nothing selected to retry.
void BulkSettingsPage::describeDevices()
{
    if (_devices.isEmpty()) {
        _devicesLine->setText(tr("다시 적용할 기기가 없습니다."));
        return;
    }
    // Counted by family in the selector's order, then anything the catalogue does not know.
    QMap<int, int> byFamily;
    int unknown = 0;
    int offline = 0;
    for (const auto& record : _devices) {
        // The count is keyed by the type's numeric value and looked up below by the family's code,
        // so the two numberings have to match.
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
        tr("선택한 기기 %1대").arg(_devices.size()) + QStringLiteral(": ") + parts.join(QStringLiteral(" · "));
    if (offline > 0)
        text += QLatin1Char('\n') + tr("그중 오프라인 %1대").arg(offline);
    _devicesLine->setText(text);
}

SectionCard* BulkSettingsPage::buildVolumeCard()
{
    auto* card = new SectionCard(this);
    card->setObjectName(QStringLiteral("volumeCard"));
    card->body()->addWidget(
        new SectionTitle(symbolIcon(Symbol::VolumeUp, theme::text), tr("볼륨"), std::nullopt, Qt::PlainText, card));
    // Left unticked at first: until the operator ticks it or moves the slider, the volume is not
    // part of the change.
    _volumeChange = new QCheckBox(tr("변경"), card);
    _volumeChange->setObjectName(QStringLiteral("volumeChange"));
    _volumeChange->setAccessibleName(tr("볼륨 변경"));
    connect(_volumeChange, &QCheckBox::toggled, this, [this] { updateWidgets(); });
    card->body()->addWidget(_volumeChange);
    _percentLabel = plainLabel(QString(), card);
    _percentLabel->setObjectName(QStringLiteral("volumePercent"));
    _percentLabel->setAlignment(Qt::AlignCenter);
    card->body()->addWidget(_percentLabel);

    // Where the devices agree, their volume; else the middle.
    int step = sliderSteps / 2;
    if (!_devices.isEmpty()) {
        // Devices agree when their volumes land on the same slider step, even if the stored texts
        // differ. Steps 8, 8, 8 preset the slider to 8; steps 8, 8, 9 leave it at the middle, 10.
        const int first = thumbStepFor(readVolume(parseLenientDouble(_devices.front()->volume())).sliderValue);
        const bool same = std::all_of(_devices.cbegin(), _devices.cend(), [first](const auto& record) {
            return thumbStepFor(readVolume(parseLenientDouble(record->volume())).sliderValue) == first;
        });
        if (same)
            step = first;
    }
    _slider = new AccentSlider(_hasHopmat ? theme::hopmatAccent : theme::muntoAccent, card);
    _slider->setObjectName(QStringLiteral("volumeSlider"));
    _slider->setAccessibleName(tr("볼륨"));
    _slider->setRange(0, sliderSteps);
    _slider->setSingleStep(1);
    _slider->setPageStep(2);
    _slider->setValue(step);
    // Set up before the connection: only the operator's moves count as a change.
    connect(_slider, &QSlider::valueChanged, this, [this] {
        // Ticking a box that is already ticked emits nothing, so updateWidgets() is called
        // explicitly; otherwise the percentage would stand still from the second move on.
        _volumeChange->setChecked(true);
        updateWidgets();
    });
    card->body()->addWidget(_slider);
    return card;
}

SectionCard* BulkSettingsPage::buildRotationCard()
{
    auto* card = new SectionCard(this);
    card->setObjectName(QStringLiteral("rotationCard"));
    card->body()->addWidget(new SectionTitle(symbolIcon(Symbol::ScreenRotation, theme::text), tr("화면 회전"),
                                             tr("홉매트 기기에만 적용됩니다."), Qt::PlainText, card));
    _rotationChange = new QCheckBox(tr("변경"), card);
    _rotationChange->setObjectName(QStringLiteral("rotationChange"));
    _rotationChange->setAccessibleName(tr("화면 회전 변경"));
    connect(_rotationChange, &QCheckBox::toggled, this, [this] { updateWidgets(); });
    card->body()->addWidget(_rotationChange);
    const std::array<QString, 4> names{tr("위쪽"), tr("오른쪽"), tr("아래쪽"), tr("왼쪽")};
    _rotationGroup = new QButtonGroup(card);
    _rotationGroup->setExclusive(true);
    auto* row = new QHBoxLayout;
    for (int value = 0; value < 4; ++value) {
        auto* radio = new AccentRadio(theme::hopmatAccent, card);
        radio->setObjectName(QStringLiteral("rotationRadio%1").arg(value));
        radio->setAccessibleName(names.at(value));
        // The direction is the rotation: a screen reader says which setting it is.
        radio->setAccessibleDescription(tr("화면 회전"));
        radio->setToolTip(names.at(value));
        radio->setChecked(value == 0);
        radio->setFocusPolicy(value == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        _rotationGroup->addButton(radio, value);
        _radios.at(value) = radio;
        auto* column = new QVBoxLayout;
        column->addWidget(radio, 0, Qt::AlignHCenter);
        auto* label = plainLabel(names.at(value), card);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
        row->addLayout(column, 1);
    }
    card->body()->addLayout(row);
    connect(_rotationGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (!checked)
            return;
        _rotationChange->setChecked(true);
        updateWidgets();
    });
    // A click on the chosen radio changes nothing, yet the operator has touched the rotation.
    connect(_rotationGroup, &QButtonGroup::idClicked, this, [this] { _rotationChange->setChecked(true); });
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
    connect(_stopButton, &QPushButton::clicked, this, [this] {
        if (_run)
            _run->stop();
    });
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

// Fills in only the ticked parts and leaves the others unset. With the volume ticked at step 10
// and the rotation unticked, volumePercent is percentForStep(10) and rotation stays empty.
BulkChange BulkSettingsPage::change() const
{
    BulkChange change;
    if (_volumeChange->isChecked())
        change.volumePercent = percentForStep(_slider->value());
    // checkedId() is -1 when no button of the group is checked, which must not be sent as a
    // rotation.
    if (_rotationChange && _rotationChange->isChecked() && _rotationGroup->checkedId() >= 0)
        change.rotation = _rotationGroup->checkedId();
    return change;
}

bool BulkSettingsPage::includesOffline() const
{
    return !_excludeOffline->isChecked();
}

// Used both for the number on the apply button and for the batch itself, so the two follow the
// same rule.
DeviceList BulkSettingsPage::targets() const
{
    return bulkTargets(_devices, change(), includesOffline());
}

// A finished run stays in _run for its summary, so a non-null _run does not mean that one is going
// on. Reading the list back after the sending still counts as running.
bool BulkSettingsPage::isRunning() const
{
    return _run && _run->phase() != BulkRun::Phase::Finished;
}

// Returns whether a batch was started. Refused while a run is going on, while the leave question
// is open, once the page has been left, or when the change reaches no device.
bool BulkSettingsPage::apply()
{
    if (_left || isRunning() || _asking)
        return false;
    const DeviceList devices = targets();
    if (devices.isEmpty())
        return false;
    // Held in a local first: when the flow refuses because another batch is under way, _run and
    // the summary of the page's last run stay as they are.
    std::shared_ptr<BulkRun> run = _flow.startBulk(devices, change());
    if (!run) {
        notify(tr("다른 일괄 설정이 진행 중입니다."));
        return false;
    }
    _run = std::move(run);
    // Connected only after startBulk() has returned, so anything emitted inside that call is
    // missed. The direct showProgress() below makes up for it by reading the state the run has
    // reached.
    connect(_run.get(), &BulkRun::deviceStarted, this, &BulkSettingsPage::showProgress);
    connect(_run.get(), &BulkRun::deviceEnded, this, &BulkSettingsPage::showProgress);
    connect(_run.get(), &BulkRun::stopRequested, this, &BulkSettingsPage::showProgress);
    connect(_run.get(), &BulkRun::sendingEnded, this, &BulkSettingsPage::showProgress);
    connect(_run.get(), &BulkRun::finished, this, &BulkSettingsPage::showSummary);
    _unsucceeded->clear();
    _summary->clear();
    // Must come before the focus change: it makes the stop button visible and enabled, and a
    // disabled widget does not accept focus.
    showProgress();
    // The controls are off while it runs; the keyboard stays on the page, one key away from stopping.
    _stopButton->setFocus(Qt::OtherFocusReason);
    bringRunAreaIntoView();
    return true;
}

// Draws everything from the run's present state rather than from signal arguments, so one slot
// serves all the progress signals and may be called at any time. With the third of five devices in
// hand, current() is 2 and two have ended: the bar stands at 2 while the text reads "3 / 5".
void BulkSettingsPage::showProgress()
{
    if (!_run)
        return;
    const int total = _run->total();
    const int index = _run->current();
    // The device in hand counts as the k-th of n.
    const int k = index >= 0 ? index + 1 : _run->ended();
    _progress->setRange(0, total);
    _progress->setValue(_run->ended());
    const QString text = QStringLiteral("%1 / %2").arg(k).arg(total);
    _progress->setFormat(text);
    _progress->setAccessibleDescription(text);
    QString inHand;
    if (index >= 0 && index < total)
        inHand = tr("적용 중: %1").arg(deviceName(*_run->results().at(index).record));
    else if (_run->phase() == BulkRun::Phase::ReadingBack)
        inHand = tr("목록을 다시 불러오는 중...");
    // Said only while sending; once the list is being read back there is no device in hand to
    // finish.
    if (_run->isStopping() && _run->phase() == BulkRun::Phase::Sending)
        inHand += QLatin1Char('\n') + tr("지금 기기까지 적용하고 중지합니다.");
    _deviceInHand->setText(inHand);
    updateWidgets();
}

void BulkSettingsPage::showSummary()
{
    if (!_run)
        return;
    using Status = BulkDeviceResult::Status;
    int succeeded = 0;
    for (const auto& result : _run->results())
        succeeded += result.succeeded() ? 1 : 0;
    QString text = tr("%1대 적용됨 · %2대 실패 · %3대 반영되지 않음")
                       .arg(succeeded)
                       .arg(_run->count(Status::Failed))
                       .arg(_run->notStoredCount());
    if (const int notSent = _run->count(Status::NotSent); notSent > 0)
        text += tr(" · %1대 보내지 않음").arg(notSent);
    _summary->setText(text);
    accessibility::announce(_summary, text);
    _unsucceeded->clear();
    for (const auto& result : _run->results()) {
        if (result.succeeded())
            continue;
        QString why;
        switch (result.status) {
        case Status::Failed: {
            const QString reason = failureText(result.outcome);
            why = reason.isEmpty() ? tr("실패") : tr("실패: ") + reason;
            break;
        }
        case Status::NotSent:
            why = tr("보내지 않음");
            break;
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
    // The page now stands for what is left to do, as the list's selection does: another press retries only that.
    _devices = _flow.selectedRecords();
    describeDevices();
    updateWidgets();
    // The keyboard carries on from the first device to look at, else from the volume again.
    if (_unsucceeded->count() > 0)
        _unsucceeded->setFocus(Qt::OtherFocusReason);
    else
        _slider->setFocus(Qt::OtherFocusReason);
    bringRunAreaIntoView();
}

// The page is the timer's context object, so the call is dropped if the page is destroyed first.
void BulkSettingsPage::bringRunAreaIntoView()
{
    // Below the controls on a low window: scrolled to once the layout has placed what just appeared.
    QTimer::singleShot(0, this, [this] { _scroll->ensureWidgetVisible(_runArea, 0, theme::pageMargin); });
}

void BulkSettingsPage::updateWidgets()
{
    const bool running = isRunning();
    _percentLabel->setText(_volumeChange->isChecked()
                               ? QString::number(percentForStep(_slider->value())) + QLatin1Char('%')
                               : tr("바꾸지 않음"));
    const int percent = percentForStep(_slider->value());
    accessibility::setSpokenPercent(_slider, percent, QString::number(percent) + QLatin1Char('%'));
    const int reach = static_cast<int>(targets().size());
    _applyButton->setEnabled(!running && reach > 0);
    _applyButton->setText(reach > 0 ? tr("적용 (%1대)").arg(reach) : tr("적용"));
    _applyButton->setAccessibleName(_applyButton->text());
    _runArea->setVisible(_run != nullptr);
    _progress->setVisible(running);
    _deviceInHand->setVisible(running);
    _stopButton->setVisible(running && _run->phase() == BulkRun::Phase::Sending);
    _stopButton->setEnabled(running && !_run->isStopping());
    const bool finished = _run && !running;
    _summary->setVisible(finished);
    _unsucceeded->setVisible(finished && _unsucceeded->count() > 0);
    for (QWidget* control : std::initializer_list<QWidget*>{_excludeOffline, _volumeChange, _slider})
        control->setEnabled(!running);
    if (_rotationChange) {
        _rotationChange->setEnabled(!running);
        for (AccentRadio* radio : _radios)
            radio->setEnabled(!running);
    }
}

void BulkSettingsPage::notify(const QString& text)
{
    // Outside a shell there is nowhere to show the notice, and the text is dropped.
    if (Shell* shell = Shell::of(this))
        shell->showNotice(text);
}

void BulkSettingsPage::goBack()
{
    // While the question is open a second Escape or click on the back button must not start
    // another leave().
    if (_left || _asking)
        return;
    // The returned task is dropped on purpose of use: a QCoro coroutine starts at once and carries
    // on after a wait without its task object.
    leave();
}

QCoro::Task<> BulkSettingsPage::leave()
{
    // The page can be destroyed while the question is open. The pointer is a local of the
    // coroutine, so it can be tested afterwards before any member is touched.
    const QPointer<BulkSettingsPage> self(this);
    const bool mayLeave = co_await confirmLeave();
    if (!self || !mayLeave || self->_left)
        co_return;
    // Set before finish(), so that anything finish() triggers finds the page already left and
    // cannot start a batch or leave again.
    _left = true;
    finish();
}

// No question once a stop was asked for or the sending is over: leaving then changes nothing about
// which devices are sent to.
bool BulkSettingsPage::asksBeforeLeaving() const
{
    return !_left && isRunning() && _run->phase() == BulkRun::Phase::Sending && !_run->isStopping();
}

// Gives true when the page may be left. A call made while the question is already open gets false,
// so it cannot slip past the operator's answer.
QCoro::Task<bool> BulkSettingsPage::confirmLeave()
{
    if (_left)
        co_return true;
    if (_asking)
        co_return false;
    if (!asksBeforeLeaving())
        co_return true;
    const QPointer<BulkSettingsPage> self(this);
    _asking = true;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // The box is a child of the page and goes with it, so it is held through a QPointer, as is the
    // widget that had the focus.
    const QPointer<QMessageBox> box = new StopQuestion(this);
    box->setObjectName(QStringLiteral("leaveQuestion"));
    box->setWindowTitle(tr("일괄 설정 중"));
    box->setIcon(QMessageBox::Question);
    box->setText(tr("일괄 설정이 진행 중입니다. 지금 기기까지 적용하고 중지할까요?"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* stop = box->addButton(tr("중지하고 나가기"), QMessageBox::AcceptRole);
    stop->setObjectName(QStringLiteral("leaveStopButton"));
    QPushButton* stay = box->addButton(tr("머무르기"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("leaveStayButton"));
    box->setDefaultButton(stay);
    // Escape, or closing the box, counts as staying, and so does Enter on the default button; the
    // batch is stopped only by an explicit choice.
    box->setEscapeButton(stay);
    co_await openAndWait(box);
    if (!self)
        co_return false;
    // Reset before the check on the box, since returning early with it still set would block
    // apply() and goBack() for good.
    _asking = false;
    // Focus goes back only to a widget inside this page; if it was elsewhere before, it is left
    // alone.
    if (focus && isAncestorOf(focus))
        focus->setFocus(Qt::OtherFocusReason);
    if (!box)
        co_return false;
    const bool leave = box->clickedButton() == stop;
    box->deleteLater();
    if (!leave)
        co_return false;
    // The flow finishes the device in hand, reloads and leaves the devices to retry selected.
    if (_run)
        _run->stop();
    co_return true;
}

// The MAC is taken by value because the coroutine outlives the call, and a reference to the
// caller's temporary string would dangle after the first wait.
QCoro::Task<> BulkSettingsPage::openDevice(QString mac)
{
    Shell* shell = Shell::of(this);
    // Calling an empty std::function would throw, hence the test on _makeEditPage.
    if (!_makeEditPage || !shell || isRunning())
        co_return;
    // The reloaded record, so that the device page shows what the zone server holds now.
    std::shared_ptr<DeviceRecord> record;
    for (const auto& listed : _flow.records()) {
        if (listed->mac() == mac) {
            record = listed;
            break;
        }
    }
    // The device may have gone from the list since the run ended; nothing is opened then.
    if (!record)
        co_return;
    Page* page = _makeEditPage(record);
    if (!page)
        co_return;
    // The flow outlives both pages; the list's reload after a saved page is its own.
    const QPointer<DeviceListFlow> flow(&_flow);
    // Resumes when the pushed page has closed. This page may be gone by then, so only the local
    // flow pointer is used after the wait and no member.
    const QVariant result = co_await shell->push(page);
    if (flow)
        flow->pageClosed(result);
}

} // namespace joyra
