#pragma once

#include "protocol/DeviceRecord.h"

#include <QDialog>
#include <QUrl>

#include <optional>

class QLabel;
class QPushButton;

namespace joyra {

// The version the zone server reports when it differs from the running one: the first record in reply order with
// 16 fields or more whose trimmed latest version is neither empty nor the running version (an exact comparison, no
// version ordering), or nothing.
std::optional<QString> differingVersion(const DeviceList& records, const QString& runningVersion);

// The installer's address on the download site.
QUrl downloadAddress();

// Offers the download of another version: "나중에" only closes; "업데이트" closes and then asks for the download.
class UpdatePrompt : public QDialog
{
    Q_OBJECT
public:
    UpdatePrompt(const QString& runningVersion, const QString& latestVersion, QWidget* parent = nullptr);

    QString contentText() const;

signals:
    // "업데이트" was chosen; the dialog has closed already.
    void downloadRequested();
};

} // namespace joyra
