#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace joyra::zonesim {

// The stored fields of one device, in the order a device list reply carries them. The zone's latest version follows
// them on the wire; it belongs to the zone, though a device may report its own.
enum class Field
{
    Group,
    TypeCode,
    Mac,
    InfoText,
    Variant,
    Ssid,
    WifiPassword,
    Rotation,
    Volume,
    Online,
    Firmware,
    LastSeen,
    Nickname,
    GroupNote,
    Memo,
};
inline constexpr int storedFieldCount = 15;

// The fixture key of each stored field, indexed like Field.
const std::array<QString, storedFieldCount>& fieldKeys();

struct SimDevice
{
    std::array<QString, storedFieldCount> fields;
    // Empty: the device reports its zone's latest version.
    std::optional<QString> latestVersion;

    const QString& get(Field f) const { return fields[static_cast<size_t>(f)]; }
    void set(Field f, const QString& value) { fields[static_cast<size_t>(f)] = value; }
};

struct SimZone
{
    QString serial;
    bool hopmatTindo = false;
    bool hopmatVexa = false;
    bool munto = false;
    QString latestVersion;
    std::vector<SimDevice> devices;
};

// Every zone the simulated server knows, with the devices in the order the fixture lists them.
struct ZoneModel
{
    std::vector<SimZone> zones;

    SimZone* zone(const QString& serial);
    const SimZone* zone(const QString& serial) const;
    // The device with this MAC in any zone; MACs are unique across the model.
    SimDevice* device(const QString& mac);
    QStringList macs() const;

    // The fixture text, or what is wrong with it (the first problem found, naming where it is).
    static std::variant<ZoneModel, QString> fromJson(const QByteArray& json);
    QByteArray toJson() const;

    // Reads a fixture file; the error names the file.
    static std::variant<ZoneModel, QString> load(const QString& path);
    // Replaces the file in one step, so a crash never leaves half a fixture behind. Returns the error text, if any.
    std::optional<QString> save(const QString& path) const;
    // Removes what a save cut short by a kill left beside the fixture, and returns the paths removed. save() writes
    // the new fixture under a temporary name (the fixture's name, a dot and six letters: Qt's save file) and renames
    // it over the fixture once complete; only files of that name that hold nothing but the start of a fixture as
    // save() writes one are taken for such leftovers.
    static QStringList removeStaleSaveFiles(const QString& path);
};

} // namespace joyra::zonesim
