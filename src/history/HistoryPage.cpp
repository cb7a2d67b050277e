#include "history/HistoryPage.h"

#include "core/Console.h"
#include "core/CsvWriter.h"
#include "history/HistoryModel.h"
#include "ui/Accessibility.h"
#include "ui/Icons.h"
#include "ui/PageHeader.h"
#include "ui/Shell.h"
#include "ui/Theme.h"
#include "zone/ChangeHistory.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace joyra {

namespace {

enum BodyPage
{
    TablePage = 0,
    EmptyPage = 1,
};

} // namespace

HistoryPage::HistoryPage(ChangeHistory* history, QString zone, QString mac, QWidget* parent)
    : Page(parent), _history(history), _zone(std::move(zone))
{
    setObjectName(QStringLiteral("historyPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new PageHeader(this);
    _backButton = bar->backButton();
    connect(_backButton, &QToolButton::clicked, this, [this] { finish(); });
    auto* title = new QLabel(tr("변경 기록"), bar);
    title->setObjectName(QStringLiteral("historyTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * theme::titleScale);
    titleFont.setBold(true);
    title->setFont(titleFont);
    bar->row()->addWidget(title, 1, Qt::AlignVCenter);
    layout->addWidget(bar);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(theme::pageMargin, theme::sectionGap, theme::pageMargin, theme::pageMargin);
    column->setSpacing(theme::gap);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(theme::gap);
    auto* deviceCaption = new QLabel(tr("장치"), content);
    _deviceSelector = new QComboBox(content);
    _deviceSelector->setObjectName(QStringLiteral("historyDeviceSelector"));
    _deviceSelector->setAccessibleName(tr("장치"));
    _deviceSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _deviceSelector->setMinimumContentsLength(28);
    deviceCaption->setBuddy(_deviceSelector);
    tools->addWidget(deviceCaption);
    tools->addWidget(_deviceSelector);
    tools->addStretch(1);
    _countLine = new QLabel(content);
    _countLine->setObjectName(QStringLiteral("historyCount"));
    _countLine->setTextFormat(Qt::PlainText);
    tools->addWidget(_countLine);
    _exportButton = new QPushButton(symbolIcon(Symbol::FileDownload, theme::text), tr("내보내기…"), content);
    _exportButton->setObjectName(QStringLiteral("historyExportButton"));
    _exportButton->setAccessibleName(tr("내보내기…"));
    _exportButton->setToolTip(tr("보이는 기록을 CSV 파일로 내보냅니다 (Ctrl+E)"));
    tools->addWidget(_exportButton);
    column->addLayout(tools);

    _problemLine = new QLabel(content);
    _problemLine->setObjectName(QStringLiteral("historyProblem"));
    _problemLine->setTextFormat(Qt::PlainText);
    _problemLine->setWordWrap(true);
    QPalette warning = _problemLine->palette();
    warning.setColor(QPalette::WindowText, theme::warning);
    _problemLine->setPalette(warning);
    column->addWidget(_problemLine);

    _body = new QStackedWidget(content);
    _model = new HistoryModel(_history, _zone, this);
    // In a box of its own: hidden while the history is empty, and with it everything a screen reader could find of
    // the table (its corner button reports showing whatever the table does).
    auto* tableBox = new QWidget(_body);
    accessibility::markShownChildrenOnly(tableBox);
    auto* tableLayout = new QVBoxLayout(tableBox);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    _table = new QTableView(tableBox);
    _table->setObjectName(QStringLiteral("historyTable"));
    _table->setAccessibleName(tr("변경 기록"));
    _table->setModel(_model);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setWordWrap(false);
    _table->verticalHeader()->hide();
    _table->horizontalHeader()->setStretchLastSection(false);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    _table->horizontalHeader()->setSectionResizeMode(HistoryModel::ChangeColumn, QHeaderView::Stretch);
    // Fixed widths rather than fitting to contents: fitting reads every row, which a long history cannot afford.
    const QFontMetrics metrics(font());
    _table->setColumnWidth(HistoryModel::TimeColumn,
                           metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    _table->setColumnWidth(HistoryModel::DeviceColumn,
                           metrics.horizontalAdvance(QStringLiteral("문토 교통표지판")) + 16);
    _table->setColumnWidth(HistoryModel::MacColumn,
                           metrics.horizontalAdvance(QStringLiteral("AA:BB:CC:DD:EE:FF")) + 16);
    _table->setColumnWidth(HistoryModel::OriginColumn, metrics.horizontalAdvance(tr("일괄 설정")) + 24);
    _table->setColumnWidth(HistoryModel::OutcomeColumn, metrics.horizontalAdvance(tr("서버에 반영되지 않음")) + 24);
    _table->verticalHeader()->setDefaultSectionSize(metrics.height() + 12);
    tableLayout->addWidget(_table);
    _body->addWidget(tableBox);
    auto* empty = new QLabel(tr("아직 기록이 없습니다."), _body);
    empty->setObjectName(QStringLiteral("historyEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    _body->addWidget(empty);
    column->addWidget(_body, 1);
    layout->addWidget(content, 1);

    fillDevices();
    if (!mac.isEmpty())
        setDevice(mac);
    connect(_deviceSelector, &QComboBox::activated, this,
            [this](int index) { _model->setDevice(_deviceSelector->itemData(index).toString()); });
    connect(_model, &QAbstractItemModel::modelReset, this, &HistoryPage::updateWidgets);
    connect(_model, &QAbstractItemModel::rowsInserted, this, &HistoryPage::updateWidgets);
    if (_history)
        connect(_history, &ChangeHistory::problemChanged, this, &HistoryPage::updateWidgets);
    connect(_exportButton, &QPushButton::clicked, this, &HistoryPage::exportWithDialog);
    auto* exportShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exportShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(exportShortcut, &QShortcut::activated, this, &HistoryPage::exportWithDialog);
    setTabOrder(_backButton, _deviceSelector);
    setTabOrder(_deviceSelector, _exportButton);
    setTabOrder(_exportButton, _table);
    updateWidgets();
}

HistoryPage::~HistoryPage() = default;

void HistoryPage::fillDevices()
{
    _deviceSelector->addItem(tr("모든 장치"), QString());
    if (!_history)
        return;
    for (const HistoryDevice& device : _history->devices(_zone)) {
        _deviceSelector->addItem(HistoryModel::deviceName(device.deviceName, device.typeCode, device.variant) +
                                     QStringLiteral(" · ") + device.mac,
                                 device.mac);
    }
}

QString HistoryPage::device() const
{
    return _model->device();
}

void HistoryPage::setDevice(const QString& mac)
{
    int index = _deviceSelector->findData(mac);
    if (index < 0) {
        // A device without entries yet: named by its MAC until it has one.
        _deviceSelector->addItem(mac, mac);
        index = _deviceSelector->count() - 1;
    }
    _deviceSelector->setCurrentIndex(index);
    _model->setDevice(mac);
}

void HistoryPage::updateWidgets()
{
    _countLine->setText(tr("%n건", nullptr, _model->total()));
    QString problem;
    if (!_history) {
        problem = tr("변경 기록을 사용할 수 없습니다.");
    } else if (!_history->problem().isEmpty()) {
        problem = _history->problem() + QStringLiteral(" (") + QDir::toNativeSeparators(_history->path()) +
                  QStringLiteral(")\n") + tr("이번 실행의 변경은 프로그램을 닫을 때까지만 보관됩니다.");
    }
    _problemLine->setText(problem);
    _problemLine->setVisible(!problem.isEmpty());
    const bool any = _model->total() > 0;
    _body->setCurrentIndex(any ? TablePage : EmptyPage);
    _exportButton->setEnabled(any);
    // The page hands the keyboard to its entries; with none, to the device selector rather than a hidden table.
    QWidget* keyboard = any ? static_cast<QWidget*>(_table) : _deviceSelector;
    if (focusProxy() != keyboard) {
        const bool moving = focusProxy() && focusProxy()->hasFocus();
        setFocusProxy(keyboard);
        if (moving)
            keyboard->setFocus(Qt::OtherFocusReason);
    }
}

QString HistoryPage::exportTo(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        consoleLine(QStringLiteral("History export to %1 failed: %2").arg(path, file.errorString()));
        return tr("파일을 만들 수 없습니다");
    }
    CsvWriter writer(file);
    QStringList header;
    for (int column = 0; column < HistoryModel::ColumnCount; ++column)
        header << HistoryModel::headerText(column);
    header.insert(1, tr("구역"));
    bool written = writer.writeRow(header);
    qint64 before = 0;
    while (written && _history) {
        const QList<HistoryEntry> entries = _history->entries(_zone, _model->device(), before, 1000);
        for (const HistoryEntry& entry : entries) {
            written =
                written && writer.writeRow({HistoryModel::timeText(entry), entry.zone, HistoryModel::deviceText(entry),
                                            entry.mac, HistoryModel::originText(entry.origin),
                                            HistoryModel::changeText(entry), HistoryModel::outcomeText(entry)});
        }
        if (entries.size() < 1000)
            break;
        before = entries.constLast().id;
    }
    if (!written || !file.commit()) {
        consoleLine(QStringLiteral("History export to %1 failed: %2").arg(path, file.errorString()));
        return tr("파일에 쓸 수 없습니다");
    }
    return {};
}

void HistoryPage::exportWithDialog()
{
    if (_model->total() == 0)
        return;
    auto* dialog = new QFileDialog(this, tr("변경 기록 내보내기"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(tr("CSV 파일 (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(tr("변경기록") + QStringLiteral(".csv"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        const QString failure = exportTo(path);
        if (Shell* shell = Shell::of(this))
            shell->showNotice(failure.isEmpty() ? tr("변경 기록을 내보냈습니다")
                                                : tr("내보내지 못했습니다: ") + failure);
    });
    dialog->open();
}

void HistoryPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        finish();
        event->accept();
        return;
    }
    Page::keyPressEvent(event);
}

} // namespace joyra
