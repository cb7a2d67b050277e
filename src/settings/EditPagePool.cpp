#include "settings/EditPagePool.h"

#include "messaging/DeviceRecord.h"
#include "settings/EditDeviceScreen.h"

#include <QLayout>
#include <QPixmap>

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
            spare->resize(host->size());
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
    page->resize(host->size());
    page->ensurePolished();
    if (page->layout())
        page->layout()->activate();
    // One paint off screen does the work a first paint does once (style rules, text layouts, glyphs), so the paint
    // after the key press is an ordinary one.
    if (!host->size().isEmpty()) {
        QPixmap scratch(host->size());
        page->render(&scratch);
    }
    return page;
}

} // namespace joyra
