#pragma once

#include <QCoroTask>
#include <QString>

namespace joyra {

class SettingsStore;
class ZoneSession;

// How a run of --export ended: the process's exit code and the line that says so.
struct ListExportResult
{
    enum Code
    {
        Written = 0,
        // The store holds no zone to export (no serial, no installation ID) or cannot be read.
        NotSignedIn = 3,
        // The zone server does not know the stored zone.
        ZoneRefused = 4,
        // The broker or the zone server could not be reached, or the list did not come.
        NoAnswer = 5,
        // The file could not be written.
        FileFailed = 6,
    };
    int code = Written;
    QString message;
};

// The stored zone's whole device list written as the list's export writes it, for scheduled inventories: one zone
// check, one load of every family, then the file, replaced in one step so a reader never sees half of it. Writes
// nothing into the store, so it can run beside the application on the same store.
QCoro::Task<ListExportResult> exportZoneList(ZoneSession& session, SettingsStore& store, QString file);

} // namespace joyra
