#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

namespace joyra {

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
