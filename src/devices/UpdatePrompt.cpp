/*
 * Shows the running version beside the reported one in a modal dialog and turns the operator's
 * choice into a signal; it starts no download itself. The constructor builds the widgets, watches
 * the parent's window for resizes and calls fitToWindow(). That method, run again on each such
 * resize, settles the width limit first, then the room left for the version, then the rich text.
 * The version is cut and elided before it is escaped, so no entity is ever split.
 */
#include "devices/UpdatePrompt.h"

#include "JoyraConfig.h"
#include "protocol/DisplayText.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace joyra {

namespace {

// More characters than the widest dialog can show on one line: a longer version is cut here before anything measures
// or lays it out.
constexpr qsizetype versionPrefix = 256;
// Both margins are used by the layout and by the width sum in fitToWindow(), which must agree or
// the version line is elided at the wrong place.
constexpr int leftMargin = 24;
constexpr int rightMargin = 24;

QString labelText(const QString& label)
{
    // Escaping goes first: the other order would turn the ampersand of each "&nbsp;" into "&amp;".
    // Rich text would otherwise collapse the two spaces after a label's colon.
    return label.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
}

QFont boldFont(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

QUrl downloadAddress()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(config::downloadHost());
    url.setPath(QStringLiteral("/download/JoyraManager.zip"));
    return url;
}

QString UpdatePrompt::shownVersion(const QString& version, const QFont& font, int width)
{
    qsizetype end = qMin(version.size(), versionPrefix);
    // A cut between the halves of a surrogate pair moves back by one: with a pair at 255 and 256,
    // end drops from 256 to 255.
    if (end < version.size() && version.at(end - 1).isHighSurrogate())
        --end;
    QString line = displayText(version.left(end));
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    // A cut text says so even where its beginning fits.
    if (end < version.size())
        line += QChar(0x2026);
    return QFontMetrics(font).elidedText(line, Qt::ElideRight, qMax(0, width));
}

// The one character beyond the prefix tells shownVersion() that something was cut: 300 characters
// are stored as 257, shown as at most 256 and "…".
UpdatePrompt::UpdatePrompt(const QString& runningVersion, const QString& latestVersion, QWidget* parent)
    : QDialog(parent), _runningVersion(runningVersion), _latestVersion(latestVersion.left(versionPrefix + 1))
{
    setObjectName(QStringLiteral("updatePrompt"));
    setWindowTitle(tr("업데이트 안내"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(leftMargin, 20, rightMargin, 16);
    layout->setSpacing(theme::pageMargin);

    _content = new QLabel(this);
    _content->setObjectName(QStringLiteral("updateContent"));
    _content->setTextFormat(Qt::RichText);
    _content->setWordWrap(true);
    layout->addWidget(_content);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* later = new QPushButton(tr("나중에"), this);
    later->setObjectName(QStringLiteral("laterButton"));
    // An auto-default button becomes the default while it has the focus, and Enter would then
    // follow it.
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

    if (parent)
        parent->window()->installEventFilter(this);
    fitToWindow();
}

void UpdatePrompt::fitToWindow()
{
    // No wider than the window it stands over, nor than a page's reading column.
    int widest = theme::readingColumnWidth;
    if (QWidget* owner = parentWidget())
        widest = qMin(widest, owner->window()->width());
    setMaximumWidth(widest);

    const QString latestLabel = tr("최신 :  ");
    // With widest 400 and a label of 60 pixels, 400 - 24 - 24 - 60 - 1 leaves 291.
    const int room =
        widest - leftMargin - rightMargin - QFontMetrics(_content->font()).horizontalAdvance(latestLabel) - 1;
    // Measured in bold, as the markup below draws it.
    const QString version = shownVersion(_latestVersion, boldFont(_content->font()), room);
    // Texts from outside are escaped before they go into the rich text; the version line never wraps, it is elided.
    _content->setText(
        QStringLiteral("<div style=\"line-height: 140%; color: %1;\">%2<span style=\"color: %3;\">%4</span>"
                       "<br><span style=\"white-space: nowrap;\">%5<b style=\"color: %6;\">%7</b></span><br><br>%8"
                       "</div>")
            .arg(theme::text.name(), labelText(tr("현재 :  ")), theme::warning.name(), _runningVersion.toHtmlEscaped(),
                 labelText(latestLabel), theme::emphasis.name(), version.toHtmlEscaped(),
                 tr("최신 버전으로 업데이트 해주세요.")));
    // The wrapped text may need another height at the new width.
    adjustSize();
}

bool UpdatePrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window())
        fitToWindow();
    return QDialog::eventFilter(watched, event);
}

QString UpdatePrompt::contentText() const
{
    // This is the markup, with its tags and entities, not the plain text.
    return _content->text();
}

} // namespace joyra
