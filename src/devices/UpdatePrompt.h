#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

namespace joyra {

// The installer's address on the download site.
QUrl downloadAddress();

// Offers the download of another version: "나중에" only closes; "업데이트" closes and then asks for the download.
//
// The version comes from the zone server and can be any length: it is shown on one line, elided with "…" to the
// room the dialog has, and the dialog is never wider than the window it belongs to, so its buttons stay in view.
class UpdatePrompt : public QDialog
{
    Q_OBJECT
public:
    UpdatePrompt(const QString& runningVersion, const QString& latestVersion, QWidget* parent = nullptr);

    QString contentText() const;

    // The version as one line of at most `width` pixels in `font`; only a bounded beginning of it is ever measured,
    // so a huge text costs no more than a short one.
    static QString shownVersion(const QString& version, const QFont& font, int width);

signals:
    // "업데이트" was chosen; the dialog has closed already.
    void downloadRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Bounds the dialog by its window and fills in the content for the width it may take.
    void fitToWindow();

    // Ours, from the configuration.
    QString _runningVersion;
    // Only the beginning of the reported version: no more than a line can show.
    QString _latestVersion;
    QLabel* _content;
};

} // namespace joyra
