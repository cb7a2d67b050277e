#pragma once

#include "zonesim/ZoneModel.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace joyra::zonesim {

struct Reply
{
    QString topic;
    QString text;
};

// What one received message leads to. The handler only decides; the simulator publishes, persists and prints.
struct Outcome
{
    std::optional<Reply> reply;
    // The model was changed and, with --persist, must be written back.
    bool changed = false;
    // Plain lines for standard output: what was answered, stored or applied.
    QStringList lines;
    // Why a message was not served, for standard error.
    QStringList warnings;
};

// The zone server and the devices as one function from a received (topic, payload) to its outcome.
class RequestHandler
{
public:
    // Requests longer than this are refused unread; no message of the protocol comes near it.
    static constexpr qsizetype maxPayloadBytes = 64 * 1024;

    explicit RequestHandler(ZoneModel& model);

    // Every record reports this version instead of the fixture's.
    void setLatestVersionOverride(const std::optional<QString>& version);
    // The named devices are listed online or offline whatever the model says; the model itself is left alone, so a
    // persisted fixture keeps its own values. The error names the first MAC that no device has.
    std::optional<QString> setPresenceOverride(const QStringList& onlineMacs, const QStringList& offlineMacs);

    Outcome handle(const QString& topic, const QByteArray& payload);

    // The device list reply for a zone: its records narrowed by family and detail code, grouped, "|" between
    // records and "/" between fields. nullopt when the codes are not in the request table.
    std::optional<QString> deviceListReply(const SimZone& zone, int family, int detail) const;
    static QString zoneReply(const SimZone& zone);

    // Whether a device of this type and variant is listed for the family and detail codes (both already valid).
    static bool matches(const SimDevice& device, int family, int detail);
    static bool validCodes(int family, int detail);
    // A stored value as it can travel in a reply field: "/" and "|" become the look-alikes "／" and "｜".
    static QString replyField(const QString& value);

private:
    void serveRequest(const QString& serial, const QString& uuid16, const QString& text, Outcome& outcome);
    void applyDbSet(const QString& serial, const QString& text, Outcome& outcome);
    void applyDeviceCommand(SimDevice& device, const QString& text, Outcome& outcome);

    ZoneModel& _model;
    std::optional<QString> _latestVersionOverride;
    QHash<QString, QString> _onlineOverride;
};

} // namespace joyra::zonesim
