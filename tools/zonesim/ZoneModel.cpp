/*
 * Reads a fixture of zones and devices from JSON, checks it strictly, answers lookups by serial or
 * MAC, and writes it back. Loading runs from load() through fromJson() to readZone() and
 * readDevice(); the first problem found travels back up as text and the partly read model is
 * discarded. Saving builds the text in toJson() and puts it in place through a temporary file. The
 * fixed opening bytes of a saved fixture later help removeStaleSaveFiles() to recognise temporary
 * files left behind.
 */
#include "zonesim/ZoneModel.h"

#include "protocol/DeviceRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace joyra::zonesim {

// The model stores the fields the application reads at the positions it reads them from.
static_assert(static_cast<qsizetype>(Field::Group) == DeviceField::group);
static_assert(static_cast<qsizetype>(Field::Mac) == DeviceField::mac);
static_assert(static_cast<qsizetype>(Field::Online) == DeviceField::online);
static_assert(static_cast<qsizetype>(Field::TypeCode) == DeviceField::typeCode);
static_assert(static_cast<qsizetype>(Field::InfoText) == DeviceField::infoText);
static_assert(static_cast<qsizetype>(Field::Variant) == DeviceField::variant);
static_assert(static_cast<qsizetype>(Field::Ssid) == DeviceField::ssid);
static_assert(static_cast<qsizetype>(Field::WifiPassword) == DeviceField::wifiPassword);
static_assert(static_cast<qsizetype>(Field::Rotation) == DeviceField::rotation);
static_assert(static_cast<qsizetype>(Field::Volume) == DeviceField::volume);
static_assert(static_cast<qsizetype>(Field::GroupNote) == DeviceField::groupNote);
static_assert(static_cast<qsizetype>(Field::Nickname) == DeviceField::nickname);
static_assert(static_cast<qsizetype>(Field::Memo) == DeviceField::memo);
// The latest version comes right after the stored fields in a record, which is why it is held
// apart from the fields array.
static_assert(storedFieldCount == DeviceField::latestVersion);

// The key at index i names fields[i] of a device, so this order must follow the Field enumeration.
// Reading and writing both depend on it: swapping two keys would swap the two values in the model.
const std::array<QString, storedFieldCount>& fieldKeys()
{
    static const std::array<QString, storedFieldCount> keys = {
        QStringLiteral("group"),        QStringLiteral("typeCode"),  QStringLiteral("mac"),
        QStringLiteral("infoText"),     QStringLiteral("variant"),   QStringLiteral("ssid"),
        QStringLiteral("wifiPassword"), QStringLiteral("rotation"),  QStringLiteral("volume"),
        QStringLiteral("online"),       QStringLiteral("firmware"),  QStringLiteral("lastSeen"),
        QStringLiteral("nickname"),     QStringLiteral("groupNote"), QStringLiteral("memo"),
    };
    return keys;
}

// Returns a pointer into the model itself, so changes through it change the model, or nullptr when
// no serial matches exactly.
SimZone* ZoneModel::zone(const QString& serial)
{
    for (SimZone& z : zones) {
        if (z.serial == serial)
            return &z;
    }
    return nullptr;
}

const SimZone* ZoneModel::zone(const QString& serial) const
{
    // The non-const overload only searches, so casting const away modifies nothing, and the result
    // is const again on return.
    return const_cast<ZoneModel*>(this)->zone(serial);
}

// Searches across all zones and returns the first match. fromJson() refuses a MAC that occurs
// twice, so in a freshly loaded model there is at most one.
SimDevice* ZoneModel::device(const QString& mac)
{
    for (SimZone& z : zones) {
        for (SimDevice& d : z.devices) {
            if (d.get(Field::Mac) == mac)
                return &d;
        }
    }
    return nullptr;
}

QStringList ZoneModel::macs() const
{
    QStringList result;
    for (const SimZone& z : zones) {
        for (const SimDevice& d : z.devices)
            result.append(d.get(Field::Mac));
    }
    return result;
}

namespace {

// Serials and MACs become topic levels: they must be ASCII, a single level, and free of wildcards.
std::optional<QString> topicLevelProblem(const QString& text)
{
    // Each phrase returned here completes the caller's sentence, as in: the MAC "A/B" holds "/",
    // which cannot stand in a topic level.
    if (text.isEmpty())
        return QStringLiteral("is empty");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 127)
            return QStringLiteral("holds a character outside ASCII");
        if (u < 32 || u == 127)
            return QStringLiteral("holds a control character");
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#'))
            return QStringLiteral("holds \"%1\", which cannot stand in a topic level").arg(c);
        if (c == QLatin1Char('|'))
            return QStringLiteral("holds \"|\", which separates the records of a reply");
    }
    return std::nullopt;
}

// A field value as text: fixtures may write numbers and the online flag without quotes.
std::optional<QString> fieldText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isDouble()) {
        // Only whole numbers pass: 7 and 7.0 both become "7", while 7.5 is refused. The bound of
        // 1e15 lies below 2^53, where a double still holds each integer exactly, so the cast to
        // qint64 loses nothing.
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
    }
    return std::nullopt;
}

// Fills the device and returns nullopt, or returns the first problem. On a problem the device may
// be partly filled and the caller must drop it.
std::optional<QString> readDevice(const QJsonValue& value, const QString& where, SimDevice& device)
{
    if (!value.isObject())
        return QStringLiteral("%1 is not an object").arg(where);
    const QJsonObject object = value.toObject();
    const auto& keys = fieldKeys();
    // Unknown keys are refused so that a misspelt one such as "nickName" is reported instead of
    // leaving its field at the default unnoticed. "latestVersion" is allowed separately because it
    // is not among the stored fields.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String("latestVersion") && std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            return QStringLiteral("%1 has the unknown key \"%2\"").arg(where, it.key());
    }
    // An absent key leaves the field as SimDevice initialises it; null, lists and objects are
    // refused by fieldText().
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!object.contains(keys[i]))
            continue;
        const auto text = fieldText(object.value(keys[i]));
        if (!text)
            return QStringLiteral("%1: \"%2\" must be a text or a whole number").arg(where, keys[i]);
        device.fields[i] = *text;
    }
    // This checks that the keys are present, not what they hold. An empty MAC is caught by the
    // topic check below, while an empty type code is accepted.
    for (const Field required : {Field::TypeCode, Field::Mac}) {
        if (!object.contains(keys[static_cast<size_t>(required)]))
            return QStringLiteral("%1 has no \"%2\"").arg(where, keys[static_cast<size_t>(required)]);
    }
    if (const auto problem = topicLevelProblem(device.get(Field::Mac)))
        return QStringLiteral("%1: the MAC \"%2\" %3").arg(where, device.get(Field::Mac), *problem);
    if (object.contains(QLatin1String("latestVersion"))) {
        // Numbers are not converted here as they are for the stored fields: a version written as
        // the number 1.10 would come back as 1.1.
        const QJsonValue v = object.value(QLatin1String("latestVersion"));
        if (!v.isString())
            return QStringLiteral("%1: \"latestVersion\" must be a text").arg(where);
        device.latestVersion = v.toString();
    }
    return std::nullopt;
}

// Checks the zone's own keys first and its devices last, stopping at the first problem. Flags and
// the version are optional; the serial is required.
std::optional<QString> readZone(const QJsonValue& value, const QString& where, SimZone& zone)
{
    if (!value.isObject())
        return QStringLiteral("%1 is not an object").arg(where);
    const QJsonObject object = value.toObject();
    static const QStringList known = {
        QStringLiteral("serial"), QStringLiteral("hopmatTindo"),   QStringLiteral("hopmatVexa"),
        QStringLiteral("munto"),  QStringLiteral("latestVersion"), QStringLiteral("devices"),
    };
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            return QStringLiteral("%1 has the unknown key \"%2\"").arg(where, it.key());
    }
    // A missing key yields an undefined value, so this one test covers both an absent serial and
    // one of another type.
    if (!object.value(QLatin1String("serial")).isString())
        return QStringLiteral("%1 has no \"serial\" text").arg(where);
    zone.serial = object.value(QLatin1String("serial")).toString();
    if (const auto problem = topicLevelProblem(zone.serial))
        return QStringLiteral("%1: the serial \"%2\" %3").arg(where, zone.serial, *problem);
    // From here on messages name the zone by its serial, which is easier to find in a fixture than
    // the position passed in as where.
    const QString named = QStringLiteral("zone %1").arg(zone.serial);
    // Each key is paired with the address of the member it fills, so one loop serves the three
    // flags. An absent flag keeps its default, and 0 or 1 is refused, unlike in device fields.
    for (const auto& [key, target] :
         {std::pair{QStringLiteral("hopmatTindo"), &zone.hopmatTindo},
          std::pair{QStringLiteral("hopmatVexa"), &zone.hopmatVexa}, std::pair{QStringLiteral("munto"), &zone.munto}}) {
        if (!object.contains(key))
            continue;
        if (!object.value(key).isBool())
            return QStringLiteral("%1: \"%2\" must be true or false").arg(named, key);
        *target = object.value(key).toBool();
    }
    if (object.contains(QLatin1String("latestVersion"))) {
        if (!object.value(QLatin1String("latestVersion")).isString())
            return QStringLiteral("%1: \"latestVersion\" must be a text").arg(named);
        zone.latestVersion = object.value(QLatin1String("latestVersion")).toString();
    }
    const QJsonValue devices = object.value(QLatin1String("devices"));
    // A zone without "devices" is valid and simply has none, since toArray() on an undefined value
    // gives an empty list. An explicit null is refused.
    if (!devices.isUndefined() && !devices.isArray())
        return QStringLiteral("%1: \"devices\" must be a list").arg(named);
    const QJsonArray list = devices.toArray();
    // Positions in messages count from 1, so the second device is reported as "device 2".
    for (qsizetype i = 0; i < list.size(); ++i) {
        SimDevice device;
        if (auto problem =
                readDevice(list.at(i), QStringLiteral("%1, device %2").arg(named, QString::number(i + 1)), device))
            return problem;
        zone.devices.push_back(std::move(device));
    }
    return std::nullopt;
}

// JSON string literal of a text, escaped as QJsonDocument escapes it.
QByteArray quoted(const QString& text)
{
    // A bare string goes through a one-element array because the document wants an array or object
    // at its top. For the text a the result is ["a"], 5 bytes; taking 3 bytes from index 1 leaves
    // the quoted literal without brackets.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray flag(bool on)
{
    return on ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

} // namespace

// Returns either a complete model or the text of the first problem, never a partly filled model.
std::variant<ZoneModel, QString> ZoneModel::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("not valid JSON at byte %1: %2").arg(error.offset).arg(error.errorString());
    const QJsonObject top = document.object();
    if (!document.isObject() || !top.value(QLatin1String("zones")).isArray())
        return QStringLiteral("the top level must be an object with a \"zones\" list");
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.key() != QLatin1String("zones"))
            return QStringLiteral("the top level has the unknown key \"%1\"").arg(it.key());
    }
    ZoneModel model;
    const QJsonArray zones = top.value(QLatin1String("zones")).toArray();
    // Both sets span the whole fixture, so a MAC repeated in two different zones is refused as
    // well as one repeated within a zone.
    QSet<QString> serials;
    QSet<QString> macs;
    for (qsizetype i = 0; i < zones.size(); ++i) {
        SimZone zone;
        if (auto problem = readZone(zones.at(i), QStringLiteral("zone %1").arg(i + 1), zone))
            return *problem;
        // zone() returns the first match, so a second zone with the same serial could never be
        // reached through it.
        if (serials.contains(zone.serial))
            return QStringLiteral("the serial %1 names two zones").arg(zone.serial);
        serials.insert(zone.serial);
        for (const SimDevice& device : zone.devices) {
            // The zone server keys its tables by MAC, and a device listens on its MAC's topic.
            if (macs.contains(device.get(Field::Mac)))
                return QStringLiteral("the MAC %1 names two devices").arg(device.get(Field::Mac));
            macs.insert(device.get(Field::Mac));
        }
        model.zones.push_back(std::move(zone));
    }
    return model;
}

namespace {

// How every fixture save() writes begins.
const QByteArray savedFixtureStart = "{\n  \"zones\": [";

} // namespace

// Stored fields are written as strings, so a volume given as 7 is saved as "7" and loads as the
// same text. Flags and the zone's version are written even when the fixture left them out.
QByteArray ZoneModel::toJson() const
{
    // Written by hand so the keys keep the reply's field order, which QJsonObject would sort away.
    QByteArray out = savedFixtureStart;
    for (size_t z = 0; z < zones.size(); ++z) {
        const SimZone& zone = zones[z];
        // The separator goes before each element and not after it, so no trailing comma is left,
        // which JSON would reject.
        out += z == 0 ? "\n" : ",\n";
        out += "    {\n";
        out += "      \"serial\": " + quoted(zone.serial) + ",\n";
        out += "      \"hopmatTindo\": " + flag(zone.hopmatTindo) + ",\n";
        out += "      \"hopmatVexa\": " + flag(zone.hopmatVexa) + ",\n";
        out += "      \"munto\": " + flag(zone.munto) + ",\n";
        out += "      \"latestVersion\": " + quoted(zone.latestVersion) + ",\n";
        out += "      \"devices\": [";
        for (size_t d = 0; d < zone.devices.size(); ++d) {
            const SimDevice& device = zone.devices[d];
            out += d == 0 ? "\n" : ",\n";
            out += "        {";
            for (size_t f = 0; f < storedFieldCount; ++f) {
                out += f == 0 ? "" : ", ";
                out += quoted(fieldKeys()[f]) + ": " + quoted(device.fields[f]);
            }
            // Left out when unset, so a device without a version of its own loads back without
            // one; an empty text would count as set.
            if (device.latestVersion)
                out += ", \"latestVersion\": " + quoted(*device.latestVersion);
            out += "}";
        }
        // An empty list closes on the line that opened it, giving "devices": [] instead of a
        // bracket on a line of its own.
        out += zone.devices.empty() ? "]\n" : "\n      ]\n";
        out += "    }";
    }
    out += zones.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::variant<ZoneModel, QString> ZoneModel::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the fixture %1: %2").arg(path, file.errorString());
    auto result = fromJson(file.readAll());
    // Only the error gains the path, as fromJson() does not know where its bytes came from.
    if (auto* problem = std::get_if<QString>(&result))
        return QStringLiteral("malformed fixture %1: %2").arg(path, *problem);
    return result;
}

std::optional<QString> ZoneModel::save(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failure on
    // the way leaves the previous fixture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the fixture %1: %2").arg(path, file.errorString());
    const QByteArray json = toJson();
    // A short write skips commit(), and the destructor then discards the temporary file.
    if (file.write(json) != json.size() || !file.commit())
        return QStringLiteral("cannot write the fixture %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

// Finds files beside the fixture that carry a temporary name and begin like a saved fixture,
// deletes them and returns the paths it deleted.
QStringList ZoneModel::removeStaleSaveFiles(const QString& path)
{
    const QFileInfo fixture(path);
    // The name is escaped so that its dot matches only a dot. For zones.json this accepts
    // zones.json.AbCdEf but not zones.json.tmp, whose ending is not six letters.
    const QRegularExpression temporaryName(
        QStringLiteral("^%1\\.[A-Za-z]{6}$").arg(QRegularExpression::escape(fixture.fileName())));
    QStringList removed;
    const QDir folder = fixture.absoluteDir();
    // Hidden files are included because a fixture whose name starts with a dot has temporary files
    // that are hidden on Unix.
    for (const QFileInfo& candidate : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!temporaryName.match(candidate.fileName()).hasMatch())
            continue;
        QFile file(candidate.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray start = file.read(savedFixtureStart.size());
        file.close();
        // The test runs this way round so that a file cut off within the opening also matches: one
        // holding just "{" or nothing at all is accepted, while one with a different beginning is
        // skipped.
        if (!savedFixtureStart.startsWith(start))
            continue;
        // A file that cannot be deleted is left out of the result without an error.
        if (QFile::remove(candidate.absoluteFilePath()))
            removed.append(candidate.absoluteFilePath());
    }
    return removed;
}

} // namespace joyra::zonesim
