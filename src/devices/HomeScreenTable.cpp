// The device list's second view, the table, and the export of what the list shows: the parts of HomeScreen that
// choose between the cards and the table and write the shown devices into a CSV file.
#include "devices/HomeScreen.h"

#include "core/Console.h"
#include "core/SettingsStore.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceTableModel.h"
#include "devices/DeviceTableView.h"
#include "devices/ListViewControls.h"
#include "protocol/DeviceCatalogue.h"
#include "ui/Accessibility.h"
#include "ui/AppBar.h"
#include "ui/DialogWait.h"
#include "ui/Shell.h"
#include "ui/Theme.h"
#include "zone/DeviceCsv.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QPointer>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace joyra {

namespace {

const QString viewKey = QStringLiteral("device_list_view");
// The administrator's table has the memo column, which the operator's never shows: each keeps its own arrangement.
QString columnsKey(bool administrator)
{
    return administrator ? QStringLiteral("device_table_columns_admin") : QStringLiteral("device_table_columns");
}

std::optional<QString> readPreference(const std::shared_ptr<SettingsStore>& store, const QString& key)
{
    if (!store)
        return std::nullopt;
    try {
        return store->read(key);
    } catch (const SettingsStoreError& error) {
        consoleLine(QStringLiteral("the list's view settings cannot be read: %1").arg(error.reason()));
        return std::nullopt;
    }
}

void writePreference(const std::shared_ptr<SettingsStore>& store, const QString& key, const QString& value)
{
    if (!store)
        return;
    try {
        // A store that keeps nothing costs only the memory of the choice; this run goes on with it.
        store->write(key, value);
    } catch (const SettingsStoreError& error) {
        consoleLine(QStringLiteral("the list's view settings cannot be kept: %1").arg(error.reason()));
    }
}

} // namespace

void HomeScreen::addViewControls(AppBar* appBar)
{
    _viewControls = new ListViewControls(appBar);
}

void HomeScreen::buildTable(QWidget* listPage, QGridLayout* grid)
{
    // In a box of its own, whose margin keeps the rows clear of the selection bar: the table's own viewport margins
    // belong to its title row.
    auto* box = new QWidget(listPage);
    box->setObjectName(QStringLiteral("deviceTableBox"));
    // Hidden while the cards show, and with it everything a screen reader could find of the table.
    accessibility::markShownChildrenOnly(box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    _table = new DeviceTableView(box);
    _table->setAdministrator(_isAdmin);
    layout->addWidget(_table);
    box->hide();
    grid->addWidget(box, 0, 0);
}

void HomeScreen::connectTable()
{
    _table->setSelection(&_flow->selection());
    if (const std::optional<QString> columns = readPreference(_deps.store, columnsKey(_isAdmin)))
        _table->restoreColumnState(QByteArray::fromBase64(columns->toLatin1()));
    connect(_table, &DeviceTableView::columnsEdited, this, &HomeScreen::rememberColumns);
    connect(_table->horizontalHeader(), &QHeaderView::sectionResized, this, &HomeScreen::rememberColumns);
    connect(_table, &DeviceTableView::deviceOpened, this,
            [this](std::shared_ptr<DeviceRecord> record) { openDevice(std::move(record)); });

    connect(_viewControls, &ListViewControls::viewChosen, this,
            [this](bool table) { setViewMode(table ? ViewMode::Table : ViewMode::Cards); });
    connect(_viewControls, &ListViewControls::exportRequested, this, [this] { exportShown(); });
    auto* exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exportKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(exportKey, &QShortcut::activated, this, [this] { exportShown(); });

    // The current row stays on its device through a reload, as the current card does.
    auto* sort = _table->sortModel();
    auto currentMac = std::make_shared<QString>();
    connect(sort, &QAbstractItemModel::modelAboutToBeReset, this, [this, currentMac] {
        const QModelIndex current = _table->currentIndex();
        const std::shared_ptr<DeviceRecord> record = current.isValid() ? _table->recordAt(current.row()) : nullptr;
        *currentMac = record ? record->mac() : QString();
    });
    connect(sort, &QAbstractItemModel::modelReset, this, [this, sort, currentMac] {
        int row = sort->rowCount() > 0 ? 0 : -1;
        for (int i = 0; !currentMac->isEmpty() && i < sort->rowCount(); ++i) {
            if (_table->recordAt(i)->mac() == *currentMac) {
                row = i;
                break;
            }
        }
        if (row >= 0)
            _table->selectionModel()->setCurrentIndex(sort->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    // A new search or offline switch starts at the first match, at the top, as the cards do.
    connect(_flow.get(), &DeviceListFlow::filterChanged, this, [this, sort] {
        _table->scrollToTop();
        if (sort->rowCount() > 0)
            _table->selectionModel()->setCurrentIndex(sort->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    connect(&_flow->selection(), &DeviceSelection::changed, this, [this] {
        const int inset = _flow->selection().isEmpty() ? 0 : _selectionBar->sizeHint().height() + 2 * theme::gap;
        _table->parentWidget()->layout()->setContentsMargins(0, 0, 0, inset);
    });

    const std::optional<QString> view = readPreference(_deps.store, viewKey);
    setViewMode(view == QStringLiteral("table") ? ViewMode::Table : ViewMode::Cards);
}

void HomeScreen::setViewMode(ViewMode mode)
{
    const bool table = mode == ViewMode::Table;
    _viewControls->showTableChosen(table);
    if (mode == _viewMode && _table->parentWidget()->isHidden() == !table)
        return;
    QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == _list || focus == _table || _list->isAncestorOf(focus));
    const bool changed = mode != _viewMode;
    _viewMode = mode;
    // The page hands the keyboard to the cards in many places; in the table those hand-overs reach the table.
    _list->setFocusProxy(table ? _table : nullptr);
    // A hidden table lets go of the list: otherwise every keystroke in the search would sort rows nobody sees.
    _table->setListModel(table ? _model : nullptr);
    _table->parentWidget()->setVisible(table);
    _list->setVisible(!table);
    if (hadFocus)
        shownView()->setFocus(Qt::OtherFocusReason);
    if (changed)
        writePreference(_deps.store, viewKey, table ? QStringLiteral("table") : QStringLiteral("cards"));
}

QAbstractItemView* HomeScreen::shownView() const
{
    if (_viewMode == ViewMode::Table)
        return _table;
    return _list;
}

void HomeScreen::rememberColumns()
{
    writePreference(_deps.store, columnsKey(_isAdmin), QString::fromLatin1(_table->columnState().toBase64()));
}

DeviceList HomeScreen::exportRecords() const
{
    DeviceList shown;
    if (_viewMode == ViewMode::Table) {
        for (int row = 0; row < _table->sortModel()->rowCount(); ++row)
            shown << _table->recordAt(row);
    } else {
        for (int row = 0; row < _model->rowCount(); ++row)
            if (_model->hasCard(row))
                shown << _model->recordAt(row);
    }
    const DeviceSelection& selection = _flow->selection();
    if (selection.isEmpty())
        return shown;
    DeviceList picked;
    QSet<const DeviceRecord*> taken;
    for (const std::shared_ptr<DeviceRecord>& record : shown) {
        if (record && selection.contains(record->mac())) {
            picked << record;
            taken.insert(record.get());
        }
    }
    // Picked devices the search or the offline switch hides are part of the pick, as they are of a bulk change.
    for (const std::shared_ptr<DeviceRecord>& record : _model->records()) {
        if (record && selection.contains(record->mac()) && !taken.contains(record.get()) && listLook(*record))
            picked << record;
    }
    return picked;
}

QList<DeviceColumn> HomeScreen::exportColumns() const
{
    QList<DeviceColumn> columns;
    for (const int column : _table->shownColumns())
        columns << DeviceColumn(column);
    return columns;
}

QCoro::Task<> HomeScreen::exportShown()
{
    Shell* shell = Shell::of(this);
    // What the operator asked for is what the list showed at the press: a reload meanwhile changes nothing of it.
    const DeviceList records = exportRecords();
    const QList<DeviceColumn> columns = exportColumns();
    const QDateTime loaded = _flow->lastLoaded();
    if (records.isEmpty()) {
        if (shell)
            shell->showNotice(tr("내보낼 장치가 없습니다"));
        co_return;
    }
    const QByteArray bytes = deviceCsv(records, columns, loaded);

    const QPointer<HomeScreen> self(this);
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<QFileDialog> dialog = new QFileDialog(this, tr("목록 내보내기"));
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(tr("CSV 파일 (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QDateTime named = loaded.isValid() ? loaded : QDateTime::currentDateTime();
    dialog->selectFile(tr("장치목록") + named.toString(QStringLiteral("-yyyyMMdd-HHmm")) + QStringLiteral(".csv"));
    const int result = co_await openAndWait(dialog);
    if (!self || !dialog)
        co_return;
    const QString file = dialog->selectedFiles().value(0);
    dialog->deleteLater();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    if (result != QDialog::Accepted || file.isEmpty())
        co_return;
    shell = Shell::of(this);

    QSaveFile out(file);
    const bool written = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    if (!written) {
        consoleLine(QStringLiteral("the device list could not be exported to %1: %2").arg(file, out.errorString()));
        if (shell)
            shell->showNotice(tr("파일을 저장하지 못했습니다: %1").arg(QDir::toNativeSeparators(file)));
        emit exported(file, -1);
        co_return;
    }
    if (shell)
        shell->showNotice(tr("%n대를 내보냈습니다", nullptr, int(records.size())));
    emit exported(file, int(records.size()));
}

} // namespace joyra
