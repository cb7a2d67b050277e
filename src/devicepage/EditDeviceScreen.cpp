#include "devicepage/EditDeviceScreen.h"

#include "core/Console.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/DeviceRecord.h"
#include "protocol/DisplayText.h"
#include "devicepage/ManualDialog.h"
#include "devicepage/NicknameDialog.h"
#include "ui/AccentRadio.h"
#include "ui/AccentSlider.h"
#include "ui/Accessibility.h"
#include "ui/ContentColumn.h"
#include "ui/DialogWait.h"
#include "ui/ElidingLabel.h"
#include "ui/IconView.h"
#include "ui/Icons.h"
#include "ui/InfoValue.h"
#include "ui/SectionCard.h"
#include "ui/SectionTitle.h"
#include "ui/Shell.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "ui/TroubleText.h"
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

constexpr int sliderSteps = 20;
constexpr int percentPerStep = 5;
constexpr int nicknameLimit = NicknameDialog::maxLength;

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

// A click on a rotation's arrow picks that rotation, as a click on its radio does: the arrow is what the operator
// aims at.
class ArrowClicks : public QObject
{
public:
    ArrowClicks(QWidget* arrow, AccentRadio* radio) : QObject(arrow), _radio(radio) { arrow->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* arrow = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && arrow->rect().contains(mouse->position().toPoint())) {
            _radio->setFocus(Qt::MouseFocusReason);
            _radio->click();
        }
        return false;
    }

private:
    AccentRadio* _radio;
};

// The unsaved-changes question. While it is open its keys are its own: the page's Escape would otherwise be taken as
// leaving the page again, wherever the window system has left the keyboard focus, rather than as "취소".
class LeaveQuestion : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QMessageBox::event(event);
    }
};

} // namespace

VolumeReading readVolume(double v)
{
    if (!std::isfinite(v))
        v = 0.0;
    const double percent = std::round(v / percentPerStep) * percentPerStep;
    if (percent > double(INT_MAX) || percent < double(INT_MIN))
        v = 0.0;
    VolumeReading reading;
    reading.sliderValue = v / percentPerStep;
    reading.percent = static_cast<int>(std::round(v / percentPerStep) * percentPerStep);
    reading.thumbStep = thumbStepFor(reading.sliderValue);
    return reading;
}

int thumbStepFor(double sliderValue)
{
    if (!std::isfinite(sliderValue))
        return 0;
    return static_cast<int>(std::clamp(std::round(sliderValue), 0.0, double(sliderSteps)));
}

int percentForStep(int step)
{
    return step * percentPerStep;
}

EditDeviceScreen::EditDeviceScreen(ZoneSession& session, std::shared_ptr<DeviceRecord> record,
                                   std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : Page(parent), _session(session), _record(record ? std::move(record) : std::make_shared<DeviceRecord>()),
      _openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("editDeviceScreen"));
    if (!_openUrl)
        _openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    readRecord();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    // Above the cards, so it is read before anything is changed: the save still goes to the zone server, but the
    // device itself hears nothing while it is offline.
    _offlineNotice =
        plainLabel(tr("기기가 오프라인입니다. 지금은 명령을 받지 못하며, 설정은 서버에 저장됩니다."), this);
    _offlineNotice->setObjectName(QStringLiteral("offlineNotice"));
    _offlineNotice->setWordWrap(true);
    // A strip across the window, its words under the centred page column rather than at the window's edge.
    _offlineNotice->setAlignment(Qt::AlignCenter);
    _offlineNotice->setContentsMargins(theme::pageMargin, theme::gap, theme::pageMargin, theme::gap);
    _offlineNotice->setAutoFillBackground(true);
    {
        QPalette palette = _offlineNotice->palette();
        QColor fill = theme::offline;
        fill.setAlpha(0x1f);
        palette.setColor(QPalette::Window, fill);
        palette.setColor(QPalette::WindowText, theme::warning);
        _offlineNotice->setPalette(palette);
    }
    layout->addWidget(_offlineNotice);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own for Tab: the keyboard moves through the page's controls, and the area follows them.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The cards keep to a reading column in the middle of a wide window; the area scrolls across the whole page.
    auto* content = new ContentColumn(theme::readingColumnWidth, scroll);
    content->centreIn(scroll);
    QWidget* column = content->column();
    column->setObjectName(QStringLiteral("settingsColumn"));
    QVBoxLayout* cards = content->body();
    cards->setContentsMargins(theme::pageMargin, theme::pageMargin, theme::pageMargin, theme::pageMargin);
    cards->setSpacing(0);
    cards->addWidget(buildWifiCard());
    if (_record->isHopmatType())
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

    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (!_dialogOpen)
            applyAndSave();
    });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { goBack(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { goBack(); });
    shortcut(QKeySequence(Qt::Key_F2), [this] { showNicknameEditDialog(); });

    setTabOrder();
    updateWidgets();
}

EditDeviceScreen::~EditDeviceScreen() = default;

void EditDeviceScreen::readRecord()
{
    // A field beyond the end of a short record reads as empty, and an empty number as 0: the defaults.
    const DeviceRecord& r = *_record;
    _mac = r.mac();
    _ssid = r.ssid();
    _password = r.wifiPassword();
    _initialNickname = r.nickname();
    _nickname = _initialNickname;
    _rotation = r.isHopmatType() ? parseLenientInt(r.rotation()) : 0;
    const VolumeReading volume = readVolume(parseLenientDouble(r.volume()));
    _sliderValue = volume.sliderValue;
    _volumePercent = volume.percent;
    _loadedRotation = _rotation;
    _loadedVolumePercent = _volumePercent;
}

QString EditDeviceScreen::deviceTypeLabel() const
{
    return settingsTypeLabel(*_record);
}

bool EditDeviceScreen::hasUnsavedChanges() const
{
    return _rotation != _loadedRotation || _volumePercent != _loadedVolumePercent || _nickname != _initialNickname;
}

QWidget* EditDeviceScreen::buildHeader()
{
    // The app bar: the back control, then the header's two lines in the title area.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(theme::headerHeight);
    // Back control and header keep to the page's column, above the cards they belong to.
    auto* outer = new CentredColumnLayout(bar, theme::readingColumnWidth);
    auto* rowWidget = new QWidget(bar);
    rowWidget->setObjectName(QStringLiteral("appBarRow"));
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
    connect(_backButton, &QToolButton::clicked, this, &EditDeviceScreen::goBack);
    row->addWidget(_backButton, 0, Qt::AlignVCenter);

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
    _macLabel = new ElidingLabel(displayText(_mac), bar);
    _macLabel->setObjectName(QStringLiteral("macLabel"));
    // The operator copies the MAC into other tools.
    _macLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _infoLabel = new ElidingLabel(displayText(_record->infoText()), bar);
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
    _ssidValue = new InfoValue(displayText(_ssid), card);
    _ssidValue->setObjectName(QStringLiteral("ssidValue"));
    _ssidValue->setAccessibleName(tr("SSID"));
    _ssidValue->setAccessibleDescription(displayText(_ssid));
    ssidCaption->setBuddy(_ssidValue);

    _passwordValue = new InfoValue(displayText(_password), card);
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
    auto* card = new SectionCard(this);
    card->setObjectName(QStringLiteral("rotationCard"));
    _rotationCard = card;
    card->body()->addWidget(new SectionTitle(symbolIcon(Symbol::ScreenRotation, theme::text), tr("화면 회전"),
                                             tr("설치 방향에 맞게 선택하세요."), Qt::PlainText, card));
    card->body()->addSpacing(theme::gap);

    const std::array<Symbol, 4> arrows{Symbol::ArrowUpward, Symbol::ArrowForward, Symbol::ArrowDownward,
                                       Symbol::ArrowBack};
    const std::array<QString, 4> names{tr("위쪽"), tr("오른쪽"), tr("아래쪽"), tr("왼쪽")};
    _rotationGroup = new QButtonGroup(card);
    _rotationGroup->setExclusive(true);
    // The radio whose value equals the rotation; none for a rotation outside 0 to 3. Tab enters the row on the
    // selected radio (on the first when none is), the arrows move within it.
    const bool known = _rotation >= 0 && _rotation < 4;
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (int value = 0; value < 4; ++value) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        auto* radio = new AccentRadio(theme::hopmatAccent, card);
        radio->setObjectName(QStringLiteral("rotationRadio%1").arg(value));
        radio->setAccessibleName(names.at(value));
        // The direction is the rotation: a screen reader says which setting it is.
        radio->setAccessibleDescription(tr("화면 회전"));
        radio->setToolTip(names.at(value));
        radio->setChecked(known && value == _rotation);
        radio->setFocusPolicy(value == (known ? _rotation : 0) ? Qt::StrongFocus : Qt::ClickFocus);
        _rotationGroup->addButton(radio, value);
        _radios.at(value) = radio;
        auto* arrow = new IconView(symbolIcon(arrows.at(value), theme::hopmatAccent), 28, card);
        arrow->setObjectName(QStringLiteral("rotationArrow%1").arg(value));
        arrow->setCursor(Qt::PointingHandCursor);
        new ArrowClicks(arrow, radio);
        column->addWidget(radio, 0, Qt::AlignHCenter);
        column->addWidget(arrow, 0, Qt::AlignHCenter);
        row->addLayout(column, 1);
    }
    card->body()->addLayout(row);
    connect(_rotationGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked)
            return;
        _rotation = id;
        updateWidgets();
    });
    return card;
}

SectionCard* EditDeviceScreen::buildVolumeCard()
{
    auto* card = new SectionCard(this);
    card->setObjectName(QStringLiteral("volumeCard"));
    card->body()->addWidget(
        new SectionTitle(symbolIcon(Symbol::VolumeUp, theme::text), tr("볼륨"), std::nullopt, Qt::PlainText, card));
    card->body()->addSpacing(theme::gap);

    _percentLabel = plainLabel(QString(), card);
    _percentLabel->setObjectName(QStringLiteral("volumePercent"));
    _percentLabel->setAlignment(Qt::AlignCenter);
    scaleFont(_percentLabel, theme::displayScale, true);
    card->body()->addWidget(_percentLabel);

    const QColor accent = _record->isHopmatType() ? theme::hopmatAccent : theme::muntoAccent;
    _slider = new AccentSlider(accent, card);
    _slider->setObjectName(QStringLiteral("volumeSlider"));
    _slider->setAccessibleName(tr("볼륨"));
    _slider->setRange(0, sliderSteps);
    _slider->setSingleStep(1);
    _slider->setPageStep(2);
    _slider->setValue(thumbStepFor(_sliderValue));
    // Only the operator moves the slider from here on.
    connect(_slider, &QSlider::valueChanged, this, [this](int step) {
        _sliderValue = step;
        _volumePercent = percentForStep(step);
        updateWidgets();
    });
    card->body()->addWidget(_slider);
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
    QList<QWidget*> chain{_backButton, _editButton, _manualLink, _eyeButton};
    if (_rotationCard) {
        for (AccentRadio* radio : _radios)
            chain << radio;
    }
    chain << _slider << _saveButton;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    _manualLink->setFocusPolicy(Qt::TabFocus);
}

void EditDeviceScreen::updateWidgets()
{
    const QString shownNickname = _nickname.trimmed();
    _nicknameLabel->setText(shownNickname.isEmpty() ? deviceTypeLabel() : displayText(shownNickname));
    _unsavedMark->setVisible(hasUnsavedChanges());
    _offlineNotice->setVisible(!_record->isOnline());

    _passwordValue->setMasked(!_showPassword);
    _eyeButton->setIcon(symbolIcon(_showPassword ? Symbol::VisibilityOff : Symbol::Visibility, theme::secondaryText));
    _eyeButton->setToolTip(_showPassword ? tr("비밀번호 숨기기") : tr("비밀번호 보기"));
    _eyeButton->setAccessibleName(_eyeButton->toolTip());

    _percentLabel->setText(QString::number(_volumePercent) + QLatin1Char('%'));
    accessibility::setSpokenPercent(_slider, _volumePercent, _percentLabel->text());

    auto* save = static_cast<SaveButton*>(_saveButton);
    save->setEnabled(!_saving);
    save->show(_saving, _saving ? tr("저장 중...") : tr("저 장"), _saving ? tr("저장 중...") : tr("저장"),
               symbolIcon(Symbol::Save, QColor(Qt::white)));
}

void EditDeviceScreen::notify(const QString& text)
{
    if (Shell* shell = Shell::of(this))
        shell->showNotice(text);
}

bool EditDeviceScreen::isLeaving() const
{
    return _left;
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

void EditDeviceScreen::goBack()
{
    if (_dialogOpen || _left)
        return;
    leave();
}

QCoro::Task<> EditDeviceScreen::leave()
{
    const QPointer<EditDeviceScreen> self(this);
    const bool mayLeave = co_await confirmLeave();
    if (!self || !mayLeave || self->_left)
        co_return;
    _left = true;
    finish();
}

bool EditDeviceScreen::asksBeforeLeaving() const
{
    // A save under way goes on after the page has gone, so leaving then loses nothing.
    return !_left && !_saving && hasUnsavedChanges();
}

QMessageBox* EditDeviceScreen::makeLeaveQuestion()
{
    auto* box = new LeaveQuestion(this);
    box->setObjectName(QStringLiteral("leaveQuestion"));
    box->setWindowTitle(tr("변경 사항 저장"));
    box->setIcon(QMessageBox::Question);
    box->setText(tr("저장하지 않은 변경 사항이 있습니다. 저장할까요?"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* save = box->addButton(tr("저장"), QMessageBox::AcceptRole);
    save->setObjectName(QStringLiteral("leaveSaveButton"));
    QPushButton* discard = box->addButton(tr("저장 안 함"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("leaveDiscardButton"));
    QPushButton* cancel = box->addButton(tr("취소"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("leaveCancelButton"));
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    return box;
}

QCoro::Task<bool> EditDeviceScreen::confirmLeave()
{
    if (_left)
        co_return true;
    if (_dialogOpen)
        co_return false;
    if (!asksBeforeLeaving())
        co_return true;
    const QPointer<EditDeviceScreen> self(this);
    _dialogOpen = true;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<QMessageBox> box = makeLeaveQuestion();
    co_await openAndWait(box);
    if (!self)
        co_return false;
    _dialogOpen = false;
    restoreFocus(focus);
    if (!box)
        co_return false;
    const QString answer = box->clickedButton() ? box->clickedButton()->objectName() : QString();
    box->deleteLater();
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
    // The first steps run at once, on the page.
    if (_saving || _left)
        co_return false;
    DeviceSettings settings;
    settings.record = _record;
    settings.mac = _mac.trimmed();
    settings.rotation = _rotation;
    settings.volumePercent = _volumePercent;
    const QString nickname = _nickname.trimmed();
    if (nickname.size() > nicknameLimit) {
        notify(tr("별명은 10자 이내로 입력해주세요."));
        co_return false;
    }
    if (nickname != _initialNickname)
        settings.nickname = nickname;
    // What this run sends, as the list will compare it with what the zone server then holds: the volume goes to
    // either family, the rotation to Hopmat pads only, the nickname only when changed.
    SavedSettings sent;
    sent.mac = settings.mac;
    if (_record->isHopmatType() || _record->isMunto())
        sent.volumePercent = settings.volumePercent;
    if (_record->isHopmatType())
        sent.rotation = settings.rotation;
    sent.nickname = settings.nickname;
    sent.valuesChanged = (sent.volumePercent && *sent.volumePercent != _loadedVolumePercent) ||
                         (sent.rotation && *sent.rotation != _loadedRotation);
    _saving = true;
    updateWidgets();

    // Sending and disconnecting belong to the session's run, which goes on if the page closes meanwhile; from here
    // on the page is touched only while it still exists and has not been left.
    const QPointer<EditDeviceScreen> self(this);
    const ExchangeOutcome outcome = co_await _session.applySettings(std::move(settings));
    if (!self || self->isLeaving())
        co_return false;

    bool saved = false;
    switch (outcome.status) {
    case ExchangeOutcome::Status::Done:
        if (sent.nickname)
            _initialNickname = nickname;
        notify(tr("설정이 적용되었습니다."));
        saved = true;
        finish(QVariant::fromValue(sent));
        break;
    case ExchangeOutcome::Status::NotConnected:
        notify(tr("MQTT 연결 실패"));
        break;
    case ExchangeOutcome::Status::ConnectFailed:
    case ExchangeOutcome::Status::PublishFailed:
    case ExchangeOutcome::Status::NoReply:
    case ExchangeOutcome::Status::ConnectionLost:
    case ExchangeOutcome::Status::ReplyTooLarge:
    case ExchangeOutcome::Status::NotAcknowledged:
    case ExchangeOutcome::Status::Cancelled: {
        // The library's own words are for the log; the operator reads ours.
        if (!outcome.error.isEmpty())
            consoleLine(QStringLiteral("Settings save error: ") + outcome.error);
        const QString reason = failureText(outcome);
        notify(reason.isEmpty() ? tr("전송 중 오류 발생") : tr("전송 중 오류 발생: ") + reason);
        break;
    }
    }
    _saving = false;
    updateWidgets();
    co_return saved;
}

QCoro::Task<> EditDeviceScreen::showNicknameEditDialog()
{
    if (_dialogOpen || _left)
        co_return;
    const QPointer<EditDeviceScreen> self(this);
    _dialogOpen = true;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<NicknameDialog> dialog = new NicknameDialog(_nickname, this);
    co_await openAndWait(dialog);
    if (!self)
        co_return;
    _dialogOpen = false;
    restoreFocus(focus);
    if (!dialog)
        co_return;
    const std::optional<QString> result = dialog->nickname();
    dialog->deleteLater();
    if (!result)
        co_return;
    if (result->size() > nicknameLimit) {
        notify(tr("별명은 10자 이내로 입력해주세요."));
        co_return;
    }
    _nickname = *result;
    updateWidgets();
}

QCoro::Task<> EditDeviceScreen::showManualDialog()
{
    if (_dialogOpen || _left)
        co_return;
    const QPointer<EditDeviceScreen> self(this);
    _dialogOpen = true;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<ManualDialog> dialog = new ManualDialog(_openUrl, this);
    co_await openAndWait(dialog);
    if (!self)
        co_return;
    _dialogOpen = false;
    restoreFocus(focus);
    if (dialog)
        dialog->deleteLater();
}

} // namespace joyra
