#include "app/ListExport.h"

#include "core/SettingsStore.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/ZoneProtocol.h"
#include "zone/DeviceColumns.h"
#include "zone/DeviceCsv.h"
#include "zone/InstallationId.h"
#include "zone/ZoneSession.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

namespace joyra {

namespace {

QString outcomeText(const ExchangeOutcome& outcome)
{
    using Status = ExchangeOutcome::Status;
    QString what;
    switch (outcome.status) {
    case Status::Done:
        return {};
    case Status::ConnectFailed:
    case Status::NotConnected:
        what = QStringLiteral("the broker could not be reached");
        break;
    case Status::NoReply:
        what = QStringLiteral("the zone server did not answer in time");
        break;
    case Status::ConnectionLost:
        what = QStringLiteral("the connection was lost");
        break;
    case Status::ReplyTooLarge:
        what = QStringLiteral("the list is larger than the application takes");
        break;
    case Status::PublishFailed:
    case Status::NotAcknowledged:
    case Status::Cancelled:
        what = QStringLiteral("the request could not be sent");
        break;
    }
    return outcome.error.isEmpty() ? what : what + QStringLiteral(" (") + outcome.error + QLatin1Char(')');
}

ListExportResult ending(int code, const QString& message)
{
    return ListExportResult{code, message};
}

} // namespace

QCoro::Task<ListExportResult> exportZoneList(ZoneSession& session, SettingsStore& store, QString file)
{
    std::optional<QString> serial;
    std::optional<QString> id;
    try {
        serial = store.read(SettingsStore::serialNumberKey);
        id = store.read(SettingsStore::appUuid16Key);
    } catch (const SettingsStoreError& error) {
        co_return ending(ListExportResult::NotSignedIn,
                         QStringLiteral("the settings store cannot be used: %1").arg(error.reason()));
    }
    if (!serial || serial->trimmed().isEmpty())
        co_return ending(ListExportResult::NotSignedIn,
                         QStringLiteral("no zone serial is stored; sign in to the zone with the application first"));
    if (!id || !uuid::isValid(*id))
        co_return ending(ListExportResult::NotSignedIn,
                         QStringLiteral("no installation ID is stored; start the application once first"));
    session.setZoneSerial(serial);
    session.setAppUuid16(*id);

    const ZoneCheck check = co_await session.validateSerial();
    if (!check.accepted) {
        if (check.trouble == ConnectionTrouble::None)
            co_return ending(ListExportResult::ZoneRefused,
                             QStringLiteral("the zone server does not accept the stored zone serial"));
        co_return ending(ListExportResult::NoAnswer,
                         QStringLiteral("the zone could not be checked: the broker or the zone server did not answer"));
    }
    const DeviceListLoad load = co_await session.loadDeviceList(FamilyCode::all, 0);
    if (!load.outcome.ok())
        co_return ending(ListExportResult::NoAnswer,
                         QStringLiteral("the device list could not be loaded: %1").arg(outcomeText(load.outcome)));

    const QByteArray bytes = deviceCsv(load.records, deviceColumns(session.isAdmin()), QDateTime::currentDateTime());
    int devices = 0;
    for (const std::shared_ptr<DeviceRecord>& record : load.records)
        devices += record && listLook(*record) ? 1 : 0;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        co_return ending(
            ListExportResult::FileFailed,
            QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(file), out.errorString()));
    co_return ending(ListExportResult::Written,
                     QStringLiteral("%1 devices written to %2").arg(devices).arg(QDir::toNativeSeparators(file)));
}

} // namespace joyra
