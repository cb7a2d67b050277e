#include "devices/DeviceTableView.h"

#include "devices/DeviceListModel.h"
#include "devices/DeviceTableModel.h"
#include "devices/SelectionKeys.h"
#include "ui/Theme.h"
#include "zone/DeviceColumns.h"
#include "zone/DeviceSelection.h"
#include "zone/OfflineWatch.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace joyra {

DeviceTableView::DeviceTableView(QWidget* parent)
    : QTableView(parent), _columns(new DeviceColumnsModel(this)), _sort(new DeviceTableSortModel(this))
{
    setObjectName(QStringLiteral("deviceTable"));
    setAccessibleName(tr("장치 표"));
    _sort->setSourceModel(_columns);
    setModel(_sort);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control, as it leaves the cards.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    // Rows of one height, so that 5,000 of them lay out without measuring each.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2 * theme::gap);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setHighlightSections(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    titles->setSortIndicatorShown(true);
    // In the list's order until the operator sorts.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    // Wide enough for what the columns usually hold, in the font they are shown in.
    const QFontMetrics metrics = fontMetrics();
    // The state column also says since when a device is offline, as its card does.
    DevicePresence offline;
    offline.offlineSince = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    offline.sinceUnknown = true;
    const QString samples[deviceColumnCount] = {QStringLiteral("홉매트 (바닥) 10"),
                                                QStringLiteral("문토 교통표지판"),
                                                QStringLiteral("1층 놀이터 입구"),
                                                QStringLiteral("AA:BB:CC:DD:EE:FF"),
                                                DeviceListModel::presenceText(offline, offline.offlineSince),
                                                QStringLiteral("볼륨 (%)"),
                                                QStringLiteral("회전"),
                                                QStringLiteral("메모 메모 메모 메모 메모 메모")};
    for (int column = 0; column < deviceColumnCount; ++column)
        setColumnWidth(column, metrics.horizontalAdvance(samples[column]) + 4 * theme::gap);
    titles->setMinimumSectionSize(metrics.horizontalAdvance(QStringLiteral("회전")) + 2 * theme::gap);
    _nameWidth = columnWidth(int(DeviceColumn::Name));
    setColumnHidden(int(DeviceColumn::Memo), true);

    connect(titles, &QHeaderView::customContextMenuRequested, this,
            [this, titles](const QPoint& position) { showColumnMenu(titles->mapToGlobal(position)); });
    connect(titles, &QHeaderView::sectionMoved, this, &DeviceTableView::columnsEdited);
    connect(titles, &QHeaderView::sectionResized, this, [this](int column) {
        if (column != int(DeviceColumn::Name))
            fitNameColumn();
    });
    connect(titles, &QHeaderView::sortIndicatorChanged, this, &DeviceTableView::columnsEdited);
}

void DeviceTableView::fitNameColumn()
{
    // The name takes what the other columns leave of the window's width, and never less than its own width: on a
    // narrow window the table scrolls sideways rather than squeeze the names away. The vertical scroll bar's room is
    // always left, so that its coming and going moves no column.
    const QHeaderView* titles = horizontalHeader();
    int others = 0;
    for (int column = 0; column < titles->count(); ++column) {
        if (column != int(DeviceColumn::Name) && !titles->isSectionHidden(column))
            others += titles->sectionSize(column);
    }
    const int available = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    const int wanted = std::max(_nameWidth, available - others);
    if (titles->sectionSize(int(DeviceColumn::Name)) != wanted)
        setColumnWidth(int(DeviceColumn::Name), wanted);
}

void DeviceTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitNameColumn();
}

void DeviceTableView::setListModel(DeviceListModel* model)
{
    _columns->setSourceModel(model);
}

void DeviceTableView::setSelection(DeviceSelection* selection)
{
    _selection = selection;
}

void DeviceTableView::setAdministrator(bool administrator)
{
    _administrator = administrator;
    setColumnHidden(int(DeviceColumn::Memo), !administrator);
    fitNameColumn();
}

std::shared_ptr<DeviceRecord> DeviceTableView::recordAt(int row) const
{
    return _sort->recordAt(row);
}

QList<int> DeviceTableView::shownColumns() const
{
    QList<int> columns;
    const QHeaderView* titles = horizontalHeader();
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(column))
            columns << column;
    }
    return columns;
}

QByteArray DeviceTableView::columnState() const
{
    return horizontalHeader()->saveState();
}

void DeviceTableView::restoreColumnState(const QByteArray& state)
{
    if (state.isEmpty() || !horizontalHeader()->restoreState(state))
        return;
    // The name always shows, and the memo only to the administrator, whatever an older state says.
    setColumnHidden(int(DeviceColumn::Name), false);
    setColumnHidden(int(DeviceColumn::Memo), !_administrator || isColumnHidden(int(DeviceColumn::Memo)));
    fitNameColumn();
}

void DeviceTableView::setColumnShown(int column, bool shown)
{
    if (column == int(DeviceColumn::Name) || (column == int(DeviceColumn::Memo) && !_administrator))
        return;
    if (isColumnHidden(column) == !shown)
        return;
    setColumnHidden(column, !shown);
    fitNameColumn();
    emit columnsEdited();
}

void DeviceTableView::showColumnMenu(const QPoint& globalPosition)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("columnMenu"));
    menu->setAccessibleName(tr("표시할 열"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const DeviceColumn column : deviceColumns(_administrator)) {
        QAction* action = menu->addAction(deviceColumnTitle(column));
        action->setObjectName(QStringLiteral("showColumn%1").arg(int(column)));
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(int(column)));
        // The name says which device a row is; it cannot be hidden.
        action->setEnabled(column != DeviceColumn::Name);
        connect(action, &QAction::toggled, this, [this, column](bool shown) { setColumnShown(int(column), shown); });
    }
    menu->popup(globalPosition);
}

QString DeviceTableView::macAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const std::shared_ptr<DeviceRecord> record = recordAt(index.row());
    return record ? record->mac() : QString();
}

void DeviceTableView::openRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (std::shared_ptr<DeviceRecord> record = recordAt(index.row()))
        emit deviceOpened(std::move(record));
}

void DeviceTableView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (takeSelectionKey(event, _selection, macAt(currentIndex()), [this] { return _sort->shownMacs(); }))
        return;
    if ((event->key() == Qt::Key_Menu && !modifiers) ||
        (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        // The columns' menu from the keyboard, also where the platform turns no key into a context menu.
        showColumnMenu(viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft()));
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!modifiers && currentIndex().isValid()) {
            openRow(currentIndex());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void DeviceTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->button() == Qt::LeftButton && modifiers && _selection && index.isValid()) {
        const QString mac = macAt(index);
        if (!mac.isEmpty()) {
            if (modifiers & Qt::ControlModifier)
                _selection->toggle(mac);
            else
                _selection->extendTo(_sort->shownMacs(), mac);
            // The keyboard goes on from the row picked; a row at the edge stays where it is under the pointer.
            const bool autoScrolling = hasAutoScroll();
            setAutoScroll(false);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            setAutoScroll(autoScrolling);
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void DeviceTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        openRow(index);
        event->accept();
        return;
    }
    event->accept();
}

void DeviceTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click on the rows (or the menu key, where the platform makes it a context menu) offers the columns too.
    const QPoint position = event->reason() == QContextMenuEvent::Keyboard
                                ? viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft())
                                : event->globalPos();
    showColumnMenu(position);
    event->accept();
}

} // namespace joyra
