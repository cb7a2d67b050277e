#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

namespace joyra {

class DeviceRecord;
class EditDeviceScreen;
class ZoneSession;

// Device pages built ahead of time, while the list sits idle: opening a device then only fills in a page that is
// already built, polished and laid out, instead of building its forty-odd widgets between the key press and the
// first paint. One page of each kind is kept, with and without the rotation card.
class EditPagePool : public QObject
{
    Q_OBJECT
public:
    EditPagePool(ZoneSession& session, std::function<void(const QUrl&)> openUrl, QObject* parent = nullptr);
    ~EditPagePool() override;

    // A page for the record: the prepared one of its kind when there is one, a new one otherwise. The caller owns it.
    EditDeviceScreen* take(std::shared_ptr<DeviceRecord> record);
    // Builds the pages that are missing as hidden children of the page host, laid out for its size. The pool keeps
    // them until they are taken; pages of an earlier host are let go.
    void prepare(QWidget* host);
    // How many pages wait to be taken.
    int preparedCount() const;

private:
    EditDeviceScreen* build(bool withRotation, QWidget* host);
    // Lays a hidden page out and paints it once at the size it will be shown at.
    static void settle(EditDeviceScreen* page, QSize size);

    ZoneSession& _session;
    std::function<void(const QUrl&)> _openUrl;
    // Without and with the rotation card.
    std::array<QPointer<EditDeviceScreen>, 2> _spares;
};

} // namespace joyra
