#pragma once

#include "protocol/DeviceCatalogue.h"
#include "protocol/DeviceRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace joyra {

// ---- Percent-encoding of user texts (memo, nickname) ------------------------------------------------------------

// UTF-8 bytes of the text; A-Z a-z 0-9 and - _ . ! ~ * ' ( ) stay, every other byte becomes %XX in upper-case hex.
// The result is pure ASCII, so a "/" or "|" typed by the operator can never split a message.
QString percentEncode(const QString& text);

// The reverse, for the peer that stores these texts. Strict: a "%" not followed by two hex digits, or bytes that
// are not well-formed UTF-8 once decoded, give nullopt. "+" is a plus sign, not a space.
std::optional<QString> percentDecode(QStringView text);

// ---- Messages -----------------------------------------------------------------------------------------------------
// The builders join their values exactly as given; the callers pick the form of <mac> (as received for the memo,
// trimmed for the settings messages). User texts are trimmed and percent-encoded here.

// "CHECK"
QString checkMessage();
// "LOAD_DEVICE_LIST/<family>/<detail>"
QString loadDeviceListMessage(int familyCode, int detailCode);
// "DB_SET/<table>/<mac>/memo/<text>"
QString memoRecordMessage(const QString& table, const QString& mac, const QString& memo);
// "DB_SET/<table>/<mac>/volume/<percent>"
QString volumeRecordMessage(const QString& table, const QString& mac, int percent);
// "DB_SET/<table>/<mac>/degree/<rotation>"
QString degreeRecordMessage(const QString& table, const QString& mac, int rotation);
// "DB_SET/<table>/<mac>/nickname/<text>"
QString nicknameRecordMessage(const QString& table, const QString& mac, const QString& nickname);
// "serial/volume <percent>/", sent to the device itself.
QString volumeCommand(int percent);
// "serial/degree <rotation>/", sent to the device itself.
QString degreeCommand(int rotation);

// ---- Replies ------------------------------------------------------------------------------------------------------

struct ZoneFlags
{
    bool hasHopmatTindo = false;
    bool hasHopmatVexa = false;
    bool hasMunto = false;

    friend bool operator==(const ZoneFlags&, const ZoneFlags&) = default;
};

struct ZoneReply
{
    enum class Kind
    {
        NoZone,    // the server knows no zone with that serial
        NotAReply, // not an answer to CHECK: keep waiting for another message
        Flags,     // a zone; flags holds its families
    };
    Kind kind = Kind::NotAReply;
    ZoneFlags flags; // meaningful only for Kind::Flags
};

// Reads the answer to CHECK. "ERR_NO_ZONE" anywhere wins; otherwise fields 1 to 3 of at least four "/"-separated
// fields are the Tindo, Vexa and Munto flags, each false only when its field is exactly "0".
ZoneReply readZoneReply(QStringView text);
// The same from the payload; a payload that is not well-formed UTF-8 is NotAReply.
ZoneReply readZoneReplyPayload(const QByteArray& payload);

// Reads the answer to LOAD_DEVICE_LIST: records at every "|", fields at every "/", empty ones kept, nothing trimmed
// or decoded. Any text gives at least one record. Linear in the length of the text.
DeviceList readDeviceList(QStringView text);
// The same from the payload; nullopt when the payload is not well-formed UTF-8 (it is then not a reply).
std::optional<DeviceList> readDeviceListPayload(const QByteArray& payload);

} // namespace joyra
