#include "zonesim/RequestHandler.h"

#include "protocol/Payload.h"
#include "protocol/Topics.h"
#include "protocol/ZoneProtocol.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace joyra::zonesim {

namespace {

// The type code whose table has this name, or nullopt for a table the server does not have.
std::optional<QString> typeOfTable(const QString& table)
{
    for (const DeviceTypeInfo& info : deviceTypes()) {
        if (info.table == table)
            return info.code;
    }
    return std::nullopt;
}

// A whole number written in plain decimal digits, as the requests carry them; an optional "-" for stored values.
std::optional<int> plainNumber(const QString& text, bool allowSign)
{
    // Six digits at most keep the value well inside the range of int, so the conversion below
    // needs no overflow check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    static const QRegularExpression signedDigits(QStringLiteral("^-?[0-9]{1,6}$"));
    if (!(allowSign ? signedDigits : digits).match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

// The start of a received text, readable on one line of the console.
QString excerpt(const QString& text)
{
    constexpr qsizetype limit = 80;
    QString shown = text.left(limit);
    // Line breaks, escapes and other control characters would break up the console line, so each
    // becomes the replacement character U+FFFD.
    for (QChar& c : shown) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QChar(0xFFFD);
    }
    // Both values go into one arg call because it substitutes in a single pass; with chained
    // calls, a "%2" inside the received text would itself be replaced.
    return QStringLiteral("\"%1\"%2").arg(shown, text.size() > limit ? QStringLiteral("…") : QString());
}

// The most specific source wins: the override for all devices, then the device's own version, then
// the version of its zone.
QString latestVersionOf(const SimZone& zone, const SimDevice& device, const std::optional<QString>& override)
{
    if (override)
        return *override;
    return device.latestVersion.value_or(zone.latestVersion);
}

} // namespace

RequestHandler::RequestHandler(ZoneModel& model) : _model(model)
{}

// Passing nullopt removes the override, and later device lists go back to the versions in the
// model.
void RequestHandler::setLatestVersionOverride(const std::optional<QString>& version)
{
    _latestVersionOverride = version;
}

// Returns an error text, or nullopt on success. Each successful call replaces the whole previous
// override, so two empty lists clear it.
std::optional<QString> RequestHandler::setPresenceOverride(const QStringList& onlineMacs,
                                                           const QStringList& offlineMacs)
{
    QHash<QString, QString> presence;
    // The offline list is processed second and insert replaces an existing entry, so a MAC given
    // in both lists ends up as "0".
    for (const auto& [macs, state] :
         {std::pair{&onlineMacs, QStringLiteral("1")}, std::pair{&offlineMacs, QStringLiteral("0")}}) {
        for (const QString& mac : *macs) {
            if (!_model.device(mac))
                return QStringLiteral("no device of the fixture has the MAC \"%1\"").arg(mac);
            presence.insert(mac, state);
        }
    }
    // Assigned only after every MAC was found, so a refused call leaves the earlier override in
    // force.
    _onlineOverride = presence;
    return std::nullopt;
}

// Swaps the two separators of the list format for their full-width lookalikes, so a nickname such
// as "A/B" stays one field and cannot shift those after it. It works on a copy; the stored value
// keeps its original characters.
QString RequestHandler::replyField(const QString& value)
{
    QString field = value;
    field.replace(QLatin1Char('/'), QChar(0xFF0F));
    field.replace(QLatin1Char('|'), QChar(0xFF5C));
    return field;
}

// With hopmatTindo and munto on and hopmatVexa off, the answer is "OK/1/0/1".
QString RequestHandler::zoneReply(const SimZone& zone)
{
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringLiteral("OK/%1/%2/%3").arg(bit(zone.hopmatTindo), bit(zone.hopmatVexa), bit(zone.munto));
}

bool RequestHandler::validCodes(int family, int detail)
{
    // A family without detail labels takes only 0; the others take a position in their label list.
    const DeviceFamily* known = familyByCode(family);
    // An empty label list gives the bound max(1, 0) = 1, so only 0 passes; five labels would admit
    // 0 to 4. The null test comes first because an unknown family code has no labels to read.
    return known && detail >= 0 && detail < std::max<qsizetype>(1, known->detailLabels.size());
}

// Expects codes that validCodes has accepted. Family "all" ignores the detail, and detail 0 takes
// every variant of the family.
bool RequestHandler::matches(const SimDevice& device, int family, int detail)
{
    if (family == FamilyCode::all)
        return true;
    if (device.get(Field::TypeCode) != QString::number(family))
        return false;
    if (detail == 0)
        return true;
    const QString& variant = device.get(Field::Variant);
    // Detail 1 selects variant "1" and any other non-zero detail selects all the rest: for detail
    // 2 and variant "0", both comparisons are false, so they are equal and the device matches.
    if (family == FamilyCode::hopmatVexa)
        return (variant == QLatin1String("1")) == (detail == 1);
    // Munto: 1 police car, 2 ambulance, 3 fire engine; every other variant is a traffic sign.
    static const QStringList vehicles = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    if (detail == 4)
        return !vehicles.contains(variant);
    return variant == QString::number(detail);
}

std::optional<QString> RequestHandler::deviceListReply(const SimZone& zone, int family, int detail) const
{
    if (!validCodes(family, detail))
        return std::nullopt;
    // Groups in the order they first appear, so a fixture that splits a group still lists it in one run. One pass
    // sorts the devices into their groups and one writes them out: a large zone's reply costs its devices, not its
    // devices times its groups.
    QHash<QString, qsizetype> groupIndex;
    std::vector<std::vector<const SimDevice*>> groups;
    // A group's place comes from its first device of any kind, also when the filter leaves that one out.
    for (const SimDevice& device : zone.devices) {
        auto slot = groupIndex.find(device.get(Field::Group));
        if (slot == groupIndex.end()) {
            slot = groupIndex.insert(device.get(Field::Group), qsizetype(groups.size()));
            groups.emplace_back();
        }
        if (matches(device, family, detail))
            groups[static_cast<size_t>(*slot)].push_back(&device);
    }
    QStringList records;
    records.reserve(static_cast<qsizetype>(zone.devices.size()));
    for (const std::vector<const SimDevice*>& members : groups) {
        for (const SimDevice* device : members) {
            QStringList fields;
            fields.reserve(storedFieldCount + 1);
            for (const QString& value : device->fields)
                fields.append(replyField(value));
            const auto presence = _onlineOverride.constFind(device->get(Field::Mac));
            if (presence != _onlineOverride.constEnd())
                fields[static_cast<qsizetype>(Field::Online)] = *presence;
            fields.append(replyField(latestVersionOf(zone, *device, _latestVersionOverride)));
            records.append(fields.join(QLatin1Char('/')));
        }
    }
    return records.join(QLatin1Char('|'));
}

// Accepts "toServer/<serial>/<id>" and "toDevice/<mac>". The recipient is settled first, then the
// size, then the encoding, and the first check that fails ends the work with a warning and no
// reply.
Outcome RequestHandler::handle(const QString& topic, const QByteArray& payload)
{
    Outcome outcome;
    const QStringList levels = topic.split(QLatin1Char('/'));
    const bool toServer = levels.size() == 3 && levels[0] == QLatin1String("toServer");
    SimDevice* device = nullptr;
    if (!toServer && levels.size() == 2 && levels[0] == QLatin1String("toDevice"))
        device = _model.device(levels[1]);
    if (!toServer && !device) {
        outcome.warnings.append(
            QStringLiteral("ignored a message on %1: no zone server or device listens there").arg(excerpt(topic)));
        return outcome;
    }
    // Tested on the raw bytes, before any effort goes into decoding them.
    if (payload.size() > maxPayloadBytes) {
        outcome.warnings.append(QStringLiteral("ignored a message of %1 bytes on %2: more than %3 bytes")
                                    .arg(QString::number(payload.size()), topic, QString::number(maxPayloadBytes)));
        return outcome;
    }
    const std::optional<QString> text = decodePayload(payload);
    if (!text) {
        outcome.warnings.append(
            QStringLiteral("ignored a message on %1: its payload is not well-formed UTF-8 (%2 bytes, starting %3)")
                .arg(topic, QString::number(payload.size()), QString::fromLatin1(payload.left(16).toHex(' '))));
        return outcome;
    }
    if (toServer)
        serveRequest(levels[1], levels[2], *text, outcome);
    else
        applyDeviceCommand(*device, *text, outcome);
    return outcome;
}

// CHECK must match the whole text, while the other two requests are recognised by their prefix
// including the slash. DB_SET gets no reply; its result shows only in the lines and warnings.
void RequestHandler::serveRequest(const QString& serial, const QString& uuid16, const QString& text, Outcome& outcome)
{
    const QString from = serial + QLatin1Char('/') + uuid16;
    const SimZone* zone = _model.zone(serial);
    if (text == QLatin1String("CHECK")) {
        const QString answer = zone ? zoneReply(*zone) : QStringLiteral("ERR_NO_ZONE");
        outcome.reply = Reply{replyTopic(serial, uuid16), answer};
        outcome.lines.append(QStringLiteral("%1: CHECK -> %2").arg(from, answer));
        return;
    }
    if (text.startsWith(QLatin1String("LOAD_DEVICE_LIST/"))) {
        const QStringList parts = text.split(QLatin1Char('/'));
        // Exactly three parts are needed, so a trailing slash, which adds an empty fourth part,
        // makes the request malformed.
        const auto family = parts.size() == 3 ? plainNumber(parts[1], false) : std::nullopt;
        const auto detail = parts.size() == 3 ? plainNumber(parts[2], false) : std::nullopt;
        // Checked ahead of the zone, so a malformed request to an unknown serial produces a
        // warning rather than ERR_NO_ZONE.
        if (!family || !detail || !validCodes(*family, *detail)) {
            outcome.warnings.append(QStringLiteral("%1: malformed request %2: expected LOAD_DEVICE_LIST/<family>/"
                                                   "<detail> with family 0 to 3 and a detail its family offers")
                                        .arg(from, excerpt(text)));
            return;
        }
        if (!zone) {
            // The list has no error form; this text at least tells a person reading it what went wrong.
            outcome.reply = Reply{replyTopic(serial, uuid16), QStringLiteral("ERR_NO_ZONE")};
            outcome.lines.append(QStringLiteral("%1: %2 -> ERR_NO_ZONE").arg(from, text));
            return;
        }
        // Dereferencing is sound because validCodes passed above, and invalid codes are the one
        // case that yields nullopt.
        const QString answer = *deviceListReply(*zone, *family, *detail);
        // Counting separators works because replyField has removed "|" from the field values: two
        // separators mean three records. The empty answer needs its own case, or it would count as
        // one.
        const qsizetype count = answer.isEmpty() ? 0 : answer.count(QLatin1Char('|')) + 1;
        outcome.reply = Reply{replyTopic(serial, uuid16), answer};
        outcome.lines.append(QStringLiteral("%1: %2 -> %3 record(s)").arg(from, text, QString::number(count)));
        return;
    }
    if (text.startsWith(QLatin1String("DB_SET/"))) {
        applyDbSet(serial, text, outcome);
        return;
    }
    outcome.warnings.append(QStringLiteral("%1: unknown request %2").arg(from, excerpt(text)));
}

// Every check comes before the single write at the end, so a refused request leaves the model
// untouched.
void RequestHandler::applyDbSet(const QString& serial, const QString& text, Outcome& outcome)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    // Only records the warning; each use must be followed by a return.
    const auto refuse = [&](const QString& why) {
        outcome.warnings.append(QStringLiteral("%1: DB_SET not stored: %2 (%3)").arg(serial, why, excerpt(text)));
    };
    // A bare "/" inside the value would produce a sixth part and be refused, so it has to arrive
    // as %2F.
    if (parts.size() != 5) {
        refuse(QStringLiteral("expected DB_SET/<table>/<mac>/<field>/<value> with a percent-encoded value"));
        return;
    }
    const QString& table = parts[1];
    const QString& mac = parts[2];
    const QString& name = parts[3];
    const QString& raw = parts[4];
    SimZone* zone = _model.zone(serial);
    if (!zone) {
        refuse(QStringLiteral("no zone has this serial"));
        return;
    }
    const std::optional<QString> typeCode = typeOfTable(table);
    if (!typeCode) {
        refuse(QStringLiteral("no table is called %1").arg(excerpt(table)));
        return;
    }
    SimDevice* device = nullptr;
    for (SimDevice& candidate : zone->devices) {
        // The settings messages carry the MAC trimmed; the memo carries it as listed.
        const QString& stored = candidate.get(Field::Mac);
        // The type code must agree as well, so a MAC that exists in the zone under another table
        // counts as not found.
        if (candidate.get(Field::TypeCode) == *typeCode && (stored == mac || stored.trimmed() == mac)) {
            device = &candidate;
            break;
        }
    }
    if (!device) {
        refuse(QStringLiteral("the table %1 of this zone has no device %2").arg(table, excerpt(mac)));
        return;
    }
    // Left unset here: each branch below either assigns both field and value or returns.
    Field field;
    QString value;
    if (name == QLatin1String("memo") || name == QLatin1String("nickname")) {
        field = name == QLatin1String("memo") ? Field::Memo : Field::Nickname;
        const std::optional<QString> decoded = percentDecode(raw);
        if (!decoded) {
            refuse(QStringLiteral("the value is not percent-encoded UTF-8"));
            return;
        }
        // The decoder passes any character but "%" through; the application sends nothing its encoder did not
        // make, so a value that does not encode back to itself did not come from it and is refused.
        if (percentEncode(*decoded) != raw) {
            refuse(QStringLiteral("the value is not percent-encoded as the application encodes it (A-Z a-z 0-9 "
                                  "- _ . ! ~ * ' ( ) as they are, every other byte as %XX in upper-case hex)"));
            return;
        }
        value = *decoded;
    } else if (name == QLatin1String("volume") || name == QLatin1String("degree")) {
        field = name == QLatin1String("volume") ? Field::Volume : Field::Rotation;
        if (!plainNumber(raw, true)) {
            refuse(QStringLiteral("%1 takes a whole number").arg(name));
            return;
        }
        // Kept as written, so "007" is stored with its zeros, whereas a device command normalises
        // its number.
        value = raw;
    } else {
        refuse(QStringLiteral("no field is called %1; memo, nickname, volume and degree are").arg(excerpt(name)));
        return;
    }
    device->set(field, value);
    outcome.changed = true;
    outcome.lines.append(
        QStringLiteral("%1: stored %2 of %3 in %4: %5")
            .arg(serial, fieldKeys()[static_cast<size_t>(field)], device->get(Field::Mac), table, excerpt(value)));
}

// The command needs the single space and the closing slash, as in "serial/volume 40/". It changes
// the model directly and sends no reply.
void RequestHandler::applyDeviceCommand(SimDevice& device, const QString& text, Outcome& outcome)
{
    static const QRegularExpression command(QStringLiteral("^serial/(volume|degree) (-?[0-9]{1,6})/$"));
    const QRegularExpressionMatch match = command.match(text);
    const QString& mac = device.get(Field::Mac);
    if (!match.hasMatch()) {
        outcome.warnings.append(QStringLiteral("device %1: unknown command %2: expected \"serial/volume <percent>/\" "
                                               "or \"serial/degree <rotation>/\"")
                                    .arg(mac, excerpt(text)));
        return;
    }
    const bool volume = match.captured(1) == QLatin1String("volume");
    // Going through int drops leading zeros and a negative zero: "007" becomes "7" and "-0"
    // becomes "0".
    const QString value = QString::number(match.captured(2).toInt());
    device.set(volume ? Field::Volume : Field::Rotation, value);
    outcome.changed = true;
    // The last "%" has no digit after it, so arg leaves it in the text as a percent sign.
    outcome.lines.append(volume ? QStringLiteral("device %1 set volume to %2 %").arg(mac, value)
                                : QStringLiteral("device %1 set rotation to %2").arg(mac, value));
}

} // namespace joyra::zonesim
