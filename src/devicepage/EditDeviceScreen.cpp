#include "devicepage/EditDeviceScreen.h"

#include "protocol/DeviceCatalogue.h"
#include "protocol/DeviceRecord.h"
#include "protocol/DisplayText.h"
#include "devicepage/ManualDialog.h"
#include "devicepage/NicknameDialog.h"
#include "history/HistoryLink.h"
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/Accessibility.h"
#include "ui/ContentColumn.h"
#include "ui/DialogWait.h"
#include "ui/ElidingLabel.h"
#include "ui/IconView.h"
#include "ui/Icons.h"
#include "ui/InfoValue.h"
#include "ui/LeaveQuestion.h"
#include "ui/PageHeader.h"
#include "ui/PageScroll.h"
#include "ui/RotationSection.h"
#include "ui/SectionCard.h"
#include "ui/SectionTitle.h"
#include "ui/Shell.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "ui/VolumeSection.h"
#include "zone/DeviceSettingsFlow.h"
#include "zone/VolumeScale.h"
#include "zone/ZoneSession.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace joyra {

namespace {

// The full-width save button: its icon and label, or while saving a small spinner in the icon's place beside
// "저장 중...", centred together. The style draws the button itself, the content is drawn here so icon (or
// spinner) and label stay one centred group on every style.
class SaveButton : public QPushButton
{
public:
    explicit SaveButton(QWidget* parent) : QPushButton(parent)
    {
        _spinner = new Spinner(iconSide, 2, this);
        _spinner->setObjectName(QStringLiteral("saveSpinner"));
        _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        _spinner->hide();
        setIconSize(QSize(iconSide, iconSide));
    }

    Spinner* spinner() const { return _spinner; }

    // The name a screen reader says goes without the shown text's letter spacing.
    void show(bool saving, const QString& text, const QString& name, const QIcon& icon)
    {
        setText(text);
        setAccessibleName(name);
        setIcon(saving ? QIcon() : icon);
        _spinner->setVisible(saving);
        placeSpinner();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);

        painter.setFont(labelFont());
        const QRect icon = iconRect();
        if (!_spinner->isVisible())
            this->icon().paint(&painter, icon, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // The colours of the primary role in the application style sheet.
        painter.setPen(isEnabled() ? QColor(Qt::white) : theme::disabledText);
        painter.drawText(QRect(icon.right() + 1 + iconTextGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        placeSpinner();
    }

private:
    static constexpr int iconSide = 18;
    static constexpr int iconTextGap = 8;

    QFont labelFont() const
    {
        QFont bold = font();
        bold.setBold(true);
        return bold;
    }
    QRect iconRect() const
    {
        const int group = iconSide + iconTextGap + QFontMetrics(labelFont()).horizontalAdvance(text());
        return QRect((width() - group) / 2, (height() - iconSide) / 2, iconSide, iconSide);
    }
    void placeSpinner() { _spinner->move(iconRect().topLeft()); }

    Spinner* _spinner;
};

// Texts from the zone server stay text: a nickname or MAC that looks like markup is shown as typed, and without the
// direction controls that could show it reversed.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(displayText(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void scaleFont(QWidget* widget, qreal scale, bool bold)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    widget->setFont(font);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

EditDeviceScreen::EditDeviceScreen(ZoneSession& session, std::shared_ptr<DeviceRecord> record,
                                   std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : LeavablePage(parent), _session(session), _flow(new DeviceSettingsFlow(session, std::move(record), this)),
      _openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("editDeviceScreen"));
    if (!_openUrl)
        _openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    connect(_flow, &DeviceSettingsFlow::changed, this, &EditDeviceScreen::updateWidgets);
    connect(_flow, &DeviceSettingsFlow::notice, this, &EditDeviceScreen::notify);
    connect(_flow, &DeviceSettingsFlow::saved, this,
            [this](const SavedSettings& sent) { finish(QVariant::fromValue(sent)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    // Above the cards, so it is read before anything is changed: the save still goes to the zone server, but the
    // device itself hears nothing while it is offline.
    buildOfflineNotice();
    layout->addWidget(_offlineNotice);

    const PageScroll body(QStringLiteral("settingsScroll"), this);
    QScrollArea* scroll = body.area();
    ContentColumn* content = body.content();
    content->column()->setObjectName(QStringLiteral("settingsColumn"));
    QVBoxLayout* cards = body.cards();
    cards->addWidget(buildWifiCard());
    if (_flow->takesRotation())
        cards->addWidget(buildRotationCard());
    cards->addWidget(buildVolumeCard());
    cards->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // Under the cards rather than after them: a short window (1366 x 768 at 150 %, or with the offline strip)
    // scrolls the cards but always shows the button whole. The notice stands over the button, not on it.
    buildSaveButton();
    auto* footer = new ContentColumn(theme::readingColumnWidth, this);
    footer->setObjectName(QStringLiteral("saveFooter"));
    footer->centreIn(scroll);
    footer->body()->setContentsMargins(theme::pageMargin, theme::gap, theme::pageMargin, theme::pageMargin);
    footer->body()->addWidget(_saveButton);
    layout->addWidget(footer);

    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (!_flow->isDialogOpen())
            applyAndSave();
    });
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { goBack(); });
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { goBack(); });
    addShortcut(QKeySequence(Qt::Key_F2), [this] { showNicknameEditDialog(); });

    setTabOrder();
    updateWidgets();
}

EditDeviceScreen::~EditDeviceScreen() = default;

void EditDeviceScreen::buildOfflineNotice()
{
    _offlineNotice =
        plainLabel(tr("기기가 오프라인입니다. 지금은 명령을 받지 못하며, 설정은 서버에 저장됩니다."), this);
    _offlineNotice->setObjectName(QStringLiteral("offlineNotice"));
    _offlineNotice->setWordWrap(true);
    // A strip across the window, its words under the centred page column rather than at the window's edge.
    _offlineNotice->setAlignment(Qt::AlignCenter);
    _offlineNotice->setContentsMargins(theme::pageMargin, theme::gap, theme::pageMargin, theme::gap);
    _offlineNotice->setAutoFillBackground(true);
    QPalette palette = _offlineNotice->palette();
    QColor fill = theme::offline;
    fill.setAlpha(0x1f);
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::WindowText, theme::warning);
    _offlineNotice->setPalette(palette);
}

const std::shared_ptr<DeviceRecord>& EditDeviceScreen::record() const
{
    return _flow->record();
}

QString EditDeviceScreen::mac() const
{
    return _flow->mac();
}

QString EditDeviceScreen::ssid() const
{
    return _flow->ssid();
}

QString EditDeviceScreen::nickname() const
{
    return _flow->nickname();
}

QString EditDeviceScreen::initialNickname() const
{
    return _flow->initialNickname();
}

int EditDeviceScreen::rotation() const
{
    return _flow->rotation();
}

double EditDeviceScreen::sliderValue() const
{
    return _flow->sliderValue();
}

int EditDeviceScreen::volumePercent() const
{
    return _flow->volumePercent();
}

bool EditDeviceScreen::isSaving() const
{
    return _flow->isSaving();
}

QString EditDeviceScreen::deviceTypeLabel() const
{
    return _flow->deviceTypeLabel();
}

bool EditDeviceScreen::hasUnsavedChanges() const
{
    return _flow->hasUnsavedChanges();
}

QWidget* EditDeviceScreen::buildHeader()
{
    // The app bar: the back control, then the header's two lines in the title area.
    auto* bar = new PageHeader(this);
    QHBoxLayout* row = bar->row();
    _backButton = bar->backButton();
    connect(_backButton, &QToolButton::clicked, this, &EditDeviceScreen::goBack);

    auto* title = new QVBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(2);
    title->addStretch(1);
    auto* first = new QHBoxLayout;
    first->setSpacing(2);
    _nicknameLabel = new ElidingLabel(QString(), bar);
    _nicknameLabel->setObjectName(QStringLiteral("nicknameLabel"));
    scaleFont(_nicknameLabel, theme::titleScale, true);
    first->addWidget(_nicknameLabel);
    _unsavedMark = plainLabel(QStringLiteral("•"), bar);
    _unsavedMark->setObjectName(QStringLiteral("unsavedMark"));
    _unsavedMark->setToolTip(tr("저장하지 않은 변경 사항이 있습니다."));
    _unsavedMark->setAccessibleName(tr("저장하지 않은 변경 사항이 있습니다."));
    scaleFont(_unsavedMark, theme::titleScale, true);
    setTextColour(_unsavedMark, theme::hopmatAccent);
    first->addWidget(_unsavedMark);
    _editButton = new QToolButton(bar);
    _editButton->setObjectName(QStringLiteral("editNicknameButton"));
    _editButton->setIcon(symbolIcon(Symbol::Edit, theme::secondaryText));
    _editButton->setIconSize(QSize(20, 20));
    _editButton->setAutoRaise(true);
    _editButton->setToolTip(tr("별명 편집"));
    _editButton->setAccessibleName(tr("별명 편집"));
    connect(_editButton, &QToolButton::clicked, this, [this] { showNicknameEditDialog(); });
    first->addWidget(_editButton);
    first->addStretch(1);
    title->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(theme::gap);
    _macLabel = new ElidingLabel(displayText(_flow->mac()), bar);
    _macLabel->setObjectName(QStringLiteral("macLabel"));
    // The operator copies the MAC into other tools.
    _macLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _infoLabel = new ElidingLabel(displayText(_flow->record()->infoText()), bar);
    _infoLabel->setObjectName(QStringLiteral("infoLabel"));
    _infoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {_macLabel, _infoLabel}) {
        scaleFont(label, theme::smallScale, false);
        setTextColour(label, theme::secondaryText);
        // Texts from the zone server never widen the window; what does not fit ends in "…".
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
    }
    second->addWidget(_macLabel, 1);
    second->addWidget(_infoLabel, 1);
    title->addLayout(second);
    title->addStretch(1);
    row->addLayout(title, 1);
    row->addWidget(makeHistoryButton(_session, _flow->mac().trimmed(), bar), 0, Qt::AlignVCenter);
    return bar;
}

SectionCard* EditDeviceScreen::buildWifiCard()
{
    auto* card = new SectionCard(this);
    card->setObjectName(QStringLiteral("wifiCard"));
    const QString subtitle = tr("마지막으로 연결된 WiFi 정보입니다.").toHtmlEscaped() + QStringLiteral("<br>") +
                             tr("WiFi 정보 변경은 ").toHtmlEscaped() + QStringLiteral("<a href=\"#manual\"><b>") +
                             tr("매뉴얼").toHtmlEscaped() + QStringLiteral("</b></a>") +
                             tr("을 참고해주세요.").toHtmlEscaped();
    auto* heading =
        new SectionTitle(symbolIcon(Symbol::Wifi, theme::text), tr("WiFi 정보"), subtitle, Qt::RichText, card);
    _manualLink = heading->subtitleLabel();
    _manualLink->setObjectName(QStringLiteral("manualLink"));
    accessibility::markLink(_manualLink, tr("매뉴얼"));
    connect(_manualLink, &QLabel::linkActivated, this, [this] { showManualDialog(); });
    card->body()->addWidget(heading);
    card->body()->addSpacing(theme::sectionGap);

    auto* table = new QGridLayout;
    table->setHorizontalSpacing(theme::sectionGap);
    table->setVerticalSpacing(0);
    table->setColumnStretch(1, 1);
    auto* ssidCaption = plainLabel(tr("SSID"), card);
    auto* passwordCaption = plainLabel(tr("비밀번호"), card);
    for (QLabel* caption : {ssidCaption, passwordCaption}) {
        scaleFont(caption, 1.0, true);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    _ssidValue = new InfoValue(displayText(_flow->ssid()), card);
    _ssidValue->setObjectName(QStringLiteral("ssidValue"));
    _ssidValue->setAccessibleName(tr("SSID"));
    _ssidValue->setAccessibleDescription(displayText(_flow->ssid()));
    ssidCaption->setBuddy(_ssidValue);

    _passwordValue = new InfoValue(displayText(_flow->password()), card);
    _passwordValue->setObjectName(QStringLiteral("passwordValue"));
    // Says what the box is, never what it holds: the password stays on screen only.
    _passwordValue->setAccessibleName(tr("비밀번호"));
    _eyeButton = new QToolButton;
    _eyeButton->setObjectName(QStringLiteral("passwordEyeButton"));
    _eyeButton->setAutoRaise(true);
    _eyeButton->setIconSize(QSize(20, 20));
    _eyeButton->setCursor(Qt::PointingHandCursor);
    _passwordValue->setTrailingButton(_eyeButton);
    connect(_eyeButton, &QToolButton::clicked, this, [this] {
        _showPassword = !_showPassword;
        updateWidgets();
    });

    table->addWidget(ssidCaption, 0, 0);
    table->addWidget(_ssidValue, 0, 1);
    // The empty spacer row between the two.
    table->setRowMinimumHeight(1, theme::gap + 2);
    table->addWidget(passwordCaption, 2, 0);
    table->addWidget(_passwordValue, 2, 1);
    card->body()->addLayout(table);
    return card;
}

SectionCard* EditDeviceScreen::buildRotationCard()
{
    auto* card = new RotationSection(RotationSection::Reach::OneDevice, tr("설치 방향에 맞게 선택하세요."),
                                     _flow->rotation(), this);
    _rotation = card;
    connect(_rotation->group(), &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            _flow->chooseRotation(id);
    });
    return card;
}

SectionCard* EditDeviceScreen::buildVolumeCard()
{
    auto* card = new VolumeSection(VolumeSection::Reach::OneDevice,
                                   _flow->record()->isHopmatType() ? theme::hopmatAccent : theme::muntoAccent,
                                   thumbStepFor(_flow->sliderValue()), this);
    _volume = card;
    // Only the operator moves the slider from here on.
    connect(_volume->slider(), &QSlider::valueChanged, _flow, &DeviceSettingsFlow::moveVolume);
    return card;
}

void EditDeviceScreen::buildSaveButton()
{
    auto* button = new SaveButton(this);
    button->setObjectName(QStringLiteral("saveButton"));
    theme::setRole(button, theme::primaryButton);
    button->setMinimumHeight(theme::buttonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The page's default button: Enter anywhere on the page that does not take Enter itself presses it.
    button->setDefault(true);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { applyAndSave(); });
    _saveButton = button;
    _saveSpinner = button->spinner();
    // What the save says stands under the button while it is in view.
    TransientNotice::markAnchor(button);
}

void EditDeviceScreen::setTabOrder()
{
    // Top to bottom, as the page reads.
    QList<QWidget*> chain{_backButton, _editButton, findChild<QWidget*>(QStringLiteral("historyButton")), _manualLink,
                          _eyeButton};
    if (_rotation) {
        for (AccentRadio* radio : _rotation->radios())
            chain << radio;
    }
    chain << _volume->slider() << _saveButton;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    _manualLink->setFocusPolicy(Qt::TabFocus);
}

void EditDeviceScreen::updateWidgets()
{
    _nicknameLabel->setText(_flow->shownName());
    // The page itself holds the keyboard when it opens (Enter on it saves): a screen reader names it as its header
    // reads.
    setAccessibleName(_nicknameLabel->text());
    QStringList about{_macLabel->text(), _infoLabel->text()};
    about.removeAll(QString());
    setAccessibleDescription(about.join(QLatin1String(", ")));
    _unsavedMark->setVisible(_flow->hasUnsavedChanges());
    _offlineNotice->setVisible(!_flow->record()->isOnline());

    _passwordValue->setMasked(!_showPassword);
    _eyeButton->setIcon(symbolIcon(_showPassword ? Symbol::VisibilityOff : Symbol::Visibility, theme::secondaryText));
    _eyeButton->setToolTip(_showPassword ? tr("비밀번호 숨기기") : tr("비밀번호 보기"));
    _eyeButton->setAccessibleName(_eyeButton->toolTip());

    _volume->percentLabel()->setText(QString::number(_flow->volumePercent()) + QLatin1Char('%'));
    accessibility::setSpokenPercent(_volume->slider(), _flow->volumePercent(), _volume->percentLabel()->text());

    const bool saving = _flow->isSaving();
    auto* save = static_cast<SaveButton*>(_saveButton);
    save->setEnabled(!saving);
    save->show(saving, saving ? tr("저장 중...") : tr("저 장"), saving ? tr("저장 중...") : tr("저장"),
               symbolIcon(Symbol::Save, QColor(Qt::white)));
}

LeaveState& EditDeviceScreen::leaveState()
{
    return _flow->leaveState();
}

void EditDeviceScreen::restoreFocus(QWidget* before)
{
    // Back where the operator was before the dialog (the edit button, the link), so the keyboard carries on there.
    activateWindow();
    if (before && isAncestorOf(before))
        before->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

bool EditDeviceScreen::asksBeforeLeaving() const
{
    return _flow->asksBeforeLeaving();
}

QMessageBox* EditDeviceScreen::makeLeaveQuestion()
{
    auto* box = new LeaveQuestion(tr("변경 사항 저장"), tr("저장하지 않은 변경 사항이 있습니다. 저장할까요?"), this);
    QPushButton* save = box->addAnswer(tr("저장"), QMessageBox::AcceptRole, QStringLiteral("leaveSaveButton"));
    box->addAnswer(tr("저장 안 함"), QMessageBox::DestructiveRole, QStringLiteral("leaveDiscardButton"));
    QPushButton* cancel = box->addAnswer(tr("취소"), QMessageBox::RejectRole, QStringLiteral("leaveCancelButton"));
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    return box;
}

QCoro::Task<bool> EditDeviceScreen::leaveAnswered(QString answer)
{
    if (answer == u"leaveDiscardButton")
        co_return true;
    if (answer != u"leaveSaveButton")
        co_return false;
    co_return co_await applyAndSave();
}

void EditDeviceScreen::keyPressEvent(QKeyEvent* event)
{
    // Enter reaches the page only when the focused widget has not taken it: the default button's rule.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (_saveButton->isEnabled())
            _saveButton->click();
        event->accept();
        return;
    }
    Page::keyPressEvent(event);
}

QCoro::Task<bool> EditDeviceScreen::applyAndSave()
{
    // A saved run closes the page through the flow's saved().
    return _flow->save();
}

QCoro::Task<> EditDeviceScreen::showNicknameEditDialog()
{
    if (_flow->isDialogOpen() || _flow->isLeft())
        co_return;
    const QPointer<EditDeviceScreen> self(this);
    _flow->leaveState().asking = true;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<NicknameDialog> dialog = new NicknameDialog(_flow->nickname(), this);
    co_await openAndWait(dialog);
    if (!self)
        co_return;
    _flow->leaveState().asking = false;
    restoreFocus(focus);
    if (!dialog)
        co_return;
    const std::optional<QString> result = dialog->nickname();
    dialog->deleteLater();
    if (result)
        _flow->takeNickname(*result);
}

QCoro::Task<> EditDeviceScreen::showManualDialog()
{
    if (_flow->isDialogOpen() || _flow->isLeft())
        co_return;
    const QPointer<EditDeviceScreen> self(this);
    _flow->leaveState().asking = true;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<ManualDialog> dialog = new ManualDialog(_openUrl, this);
    co_await openAndWait(dialog);
    if (!self)
        co_return;
    _flow->leaveState().asking = false;
    restoreFocus(focus);
    if (dialog)
        dialog->deleteLater();
}

} // namespace joyra
