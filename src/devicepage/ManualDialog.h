#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QPushButton;

namespace joyra {

// The manual dialog: no title, the text, "닫기" and the primary "이동". "이동" closes the
// dialog and then hands the manual page's address to the URL opener; one that fails is told in the window's notice.
// Escape and a click outside the dialog close it. Open it with open() and wait for finished().
class ManualDialog : public QDialog
{
    Q_OBJECT
public:
    // The opener answers whether the address could be opened.
    ManualDialog(std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

    // https://<manual host>/39/?bmode=view&idx=169479792
    static QUrl manualUrl();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void go();

    std::function<bool(const QUrl&)> _openUrl;
    QPushButton* _closeButton;
    QPushButton* _goButton;
};

} // namespace joyra
