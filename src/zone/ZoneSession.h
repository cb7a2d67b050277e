#pragma once

#include "core/BrokerEndpoint.h"
#include "messaging/Timings.h"
#include "messaging/ZoneProtocol.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace joyra {

// Every wait the running application makes, with the product's values as defaults.
struct ZoneTimings : ExchangeTimings
{
    // How long a transient notice stays on screen.
    std::chrono::milliseconds noticeDuration{4000};
};

// What the running application knows of its zone, and the operations it runs against the zone server. The main
// window makes one and hands it to every screen; a test makes its own. Each value has one writer: the root page and
// the serial entry screen set the serial, the start-up sets the installation ID, and a positive zone check sets the
// flags.
class ZoneSession : public QObject
{
    Q_OBJECT
public:
    // Whether a zone check prints the connection's comings and goings on the console, as it does for a serial the
    // operator has just typed.
    enum class Trace
    {
        Quiet,
        Console,
    };

    explicit ZoneSession(const BrokerEndpoint& broker, QObject* parent = nullptr);

    const BrokerEndpoint& broker() const { return _broker; }

    // Absent until a serial is read from the store or entered; a stored empty text is present.
    const std::optional<QString>& zoneSerial() const { return _zoneSerial; }
    void setZoneSerial(const std::optional<QString>& serial) { _zoneSerial = serial; }

    const QString& appUuid16() const { return _appUuid16; }
    // The ID in groups of four digits joined by "-".
    const QString& appUuidDisplay() const { return _appUuidDisplay; }
    void setAppUuid16(const QString& id);

    const ZoneFlags& zoneFlags() const { return _zoneFlags; }
    void setZoneFlags(const ZoneFlags& flags) { _zoneFlags = flags; }

    // The zone serial that switches the device list to administrator mode; the compiled-in one unless set.
    const QString& adminSerial() const { return _adminSerial; }
    void setAdminSerial(const QString& serial) { _adminSerial = serial; }
    // The zone serial equals the administrator serial exactly.
    bool isAdmin() const;

    const ZoneTimings& timings() const { return _timings; }
    void setTimings(const ZoneTimings& timings) { _timings = timings; }

    // Asks the zone server whether the zone serial names a known zone. A positive reply sets the zone flags. Never
    // fails with an error: every failure answers false, and the connection is closed before the answer.
    QCoro::Task<bool> checkSerial(Trace trace = Trace::Quiet);

private:
    BrokerEndpoint _broker;
    std::optional<QString> _zoneSerial;
    QString _appUuid16;
    QString _appUuidDisplay;
    ZoneFlags _zoneFlags;
    QString _adminSerial;
    ZoneTimings _timings;
};

} // namespace joyra
