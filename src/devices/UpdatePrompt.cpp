#include "devices/UpdatePrompt.h"

#include "JoyraConfig.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace joyra {

QUrl downloadAddress()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(config::downloadHost());
    url.setPath(QStringLiteral("/download/JoyraManager.zip"));
    return url;
}

UpdatePrompt::UpdatePrompt(const QString& runningVersion, const QString& latestVersion, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updatePrompt"));
    setWindowTitle(tr("업데이트 안내"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(theme::pageMargin);

    // The version comes from the zone server: it is escaped before it goes into the rich text.
    auto* content = new QLabel(this);
    content->setObjectName(QStringLiteral("updateContent"));
    content->setTextFormat(Qt::RichText);
    content->setWordWrap(true);
    content->setText(
        QStringLiteral("<div style=\"line-height: 140%; color: %1;\">%2<span style=\"color: %3;\">%4</span>"
                       "<br>%5<b style=\"color: %6;\">%7</b><br><br>%8</div>")
            .arg(theme::text.name(), tr("현재 :  ").toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")),
                 theme::warning.name(), runningVersion.toHtmlEscaped(),
                 tr("최신 :  ").toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")),
                 theme::emphasis.name(), latestVersion.toHtmlEscaped(), tr("최신 버전으로 업데이트 해주세요.")));
    layout->addWidget(content);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* later = new QPushButton(tr("나중에"), this);
    later->setObjectName(QStringLiteral("laterButton"));
    later->setAutoDefault(false);
    auto* update = new QPushButton(tr("업데이트"), this);
    update->setObjectName(QStringLiteral("updateButton"));
    theme::setRole(update, theme::primaryButton);
    update->setDefault(true);
    // The size of every dialog's buttons, so the label and its focus ring have room.
    for (QPushButton* button : {later, update}) {
        button->setMinimumSize(theme::dialogButtonWidth, theme::dialogButtonHeight);
    }
    buttons->addWidget(later);
    buttons->addWidget(update);
    layout->addLayout(buttons);

    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(update, &QPushButton::clicked, this, [this] {
        accept();
        emit downloadRequested();
    });
}

QString UpdatePrompt::contentText() const
{
    return findChild<QLabel*>(QStringLiteral("updateContent"))->text();
}

} // namespace joyra
