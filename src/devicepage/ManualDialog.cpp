#include "devicepage/ManualDialog.h"

#include "JoyraConfig.h"
#include "ui/DialogButtons.h"
#include "ui/Theme.h"
#include "ui/UrlOpening.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace joyra {

ManualDialog::ManualDialog(std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent), _openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("manualDialog"));
    // A pop-up: no title bar, and a click anywhere outside closes it (and so rejects it), as does Escape.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setModal(true);
    setMinimumWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 16, 12);
    layout->setSpacing(0);
    auto* text = new QLabel(tr("\n웹 브라우저를 띄워 매뉴얼로 이동합니다."), this);
    text->setObjectName(QStringLiteral("manualText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addSpacing(20);

    const DialogButtonRow buttons =
        dialogButtonRow(this, tr("닫기"), QStringLiteral("closeButton"), tr("이동"), QStringLiteral("goButton"));
    _closeButton = buttons.cancel;
    _goButton = buttons.primary;
    QFont bold = _goButton->font();
    bold.setBold(true);
    _goButton->setFont(bold);
    layout->addLayout(buttons.layout);

    connect(_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(_goButton, &QPushButton::clicked, this, &ManualDialog::go);
    // Qt leaves a pop-up out of the accessible tree, so a screen reader hears only the button that has the focus: the
    // buttons carry the question.
    for (QPushButton* button : {_closeButton, _goButton})
        button->setAccessibleDescription(text->text().trimmed());
    _goButton->setFocus();
}

QUrl ManualDialog::manualUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(config::manualHost());
    url.setPath(QStringLiteral("/39/"));
    url.setQuery(QStringLiteral("bmode=view&idx=169479792"));
    return url;
}

void ManualDialog::go()
{
    // Closed first, then the browser: the page is back in front by the time the browser takes over.
    accept();
    if (_openUrl)
        openUrlOrTell(_openUrl, manualUrl(), parentWidget());
}

bool ManualDialog::event(QEvent* event)
{
    // A pop-up still counts as a child of the page for the page's shortcuts; while the dialog is open its keys are
    // its own, so Escape closes the dialog rather than leaving the page.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void ManualDialog::paintEvent(QPaintEvent*)
{
    // No window frame around a pop-up: the dialog draws its own edge.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(theme::fieldBorder, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace joyra
