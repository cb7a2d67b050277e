#include "devicepage/EditPagePool.h"

#include "protocol/DeviceRecord.h"
#include "devicepage/EditDeviceScreen.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace joyra {

EditPagePool::EditPagePool(ZoneSession& session, std::function<void(const QUrl&)> openUrl, QObject* parent)
    : QObject(parent), _session(session), _openUrl(std::move(openUrl))
{}

EditPagePool::~EditPagePool()
{
    for (const QPointer<EditDeviceScreen>& spare : _spares)
        delete spare.data();
}

EditDeviceScreen* EditPagePool::take(std::shared_ptr<DeviceRecord> record)
{
    if (!record)
        return nullptr;
    QPointer<EditDeviceScreen>& spare = _spares.at(record->isHopmatType() ? 1 : 0);
    if (spare) {
        EditDeviceScreen* page = spare.data();
        spare.clear();
        if (page->setRecord(record))
            return page;
        delete page;
    }
    return new EditDeviceScreen(_session, std::move(record), _openUrl);
}

void EditPagePool::prepare(QWidget* host)
{
    if (!host)
        return;
    for (int kind = 0; kind < int(_spares.size()); ++kind) {
        QPointer<EditDeviceScreen>& spare = _spares.at(kind);
        if (spare && spare->parentWidget() != host)
            delete spare.data();
        if (!spare)
            spare = build(kind == 1, host);
        else if (spare->size() != host->size())
            settle(spare, host->size());
    }
}

int EditPagePool::preparedCount() const
{
    return int(std::count_if(_spares.cbegin(), _spares.cend(), [](const auto& spare) { return !spare.isNull(); }));
}

EditDeviceScreen* EditPagePool::build(bool withRotation, QWidget* host)
{
    // A stand-in device of the right kind; the page takes the real one when it is opened.
    QStringList fields(DeviceField::typeCode + 1);
    fields[DeviceField::typeCode] = withRotation ? QStringLiteral("1") : QStringLiteral("2");
    auto* page = new EditDeviceScreen(_session, std::make_shared<DeviceRecord>(fields), _openUrl, host);
    page->hide();
    settle(page, host->size());
    return page;
}

void EditPagePool::settle(EditDeviceScreen* page, QSize size)
{
    page->resize(size);
    page->ensurePolished();
    if (page->layout())
        page->layout()->activate();
    if (size.isEmpty())
        return;
    // One paint off screen does the work a first paint does once (style rules, text layouts, glyphs), so the paint
    // after the key press is an ordinary one.
    QPixmap scratch(size);
    page->render(&scratch);
    // A hidden scroll area settles its scroll bar only on a resize event, which a hidden page gets once, before its
    // column has been laid out; without this the shown page lays itself out again after the key press.
    if (auto* area = page->findChild<QScrollArea*>()) {
        if (area->widget() && area->widget()->layout())
            area->widget()->layout()->activate();
        QResizeEvent settled(area->size(), area->size());
        QCoreApplication::sendEvent(area, &settled);
        page->render(&scratch);
    }
}

} // namespace joyra
