#include "ui/SectionTitle.h"

#include "ui/IconView.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace joyra {

namespace {

constexpr int linkUnderlineRoom = 4;

// A subtitle with a link that the keyboard reaches as one stop: Tab onto it selects its link, and Enter or Space
// follows the link (rather than travelling on to the page, where Enter presses the default button).
class LinkLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            focusNextPrevChild(event->reason() == Qt::TabFocusReason);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QString link = firstLink();
            if (!link.isNull()) {
                emit linkActivated(link);
                event->accept();
                return;
            }
        }
        QLabel::keyPressEvent(event);
    }

private:
    QString firstLink() const
    {
        static const QRegularExpression href(QStringLiteral("<a\\s+href=\"([^\"]*)\""));
        const QRegularExpressionMatch match = href.match(text());
        return match.hasMatch() ? match.captured(1) : QString();
    }
};

} // namespace

SectionTitle::SectionTitle(const QIcon& icon, const QString& title, const std::optional<QString>& subtitle,
                           Qt::TextFormat subtitleFormat, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::gap + 2);

    _icon = new IconView(icon, theme::sectionIconSize, this);
    row->addWidget(_icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("sectionTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont bold = _title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * theme::largeScale);
    _title->setFont(bold);
    // The icon's height, so icon and title share one centre line.
    _title->setMinimumHeight(theme::sectionIconSize);
    column->addWidget(_title);

    if (subtitle) {
        _subtitle = subtitleFormat == Qt::RichText ? static_cast<QLabel*>(new LinkLabel(*subtitle, this))
                                                   : new QLabel(*subtitle, this);
        _subtitle->setObjectName(QStringLiteral("sectionSubtitle"));
        _subtitle->setTextFormat(subtitleFormat);
        // Subtitles are short fixed texts with their own line breaks: laid out once at their natural width, not
        // again for every width a layout tries.
        _subtitle->setWordWrap(false);
        QFont small = _subtitle->font();
        small.setPointSizeF(small.pointSizeF() * theme::smallScale);
        _subtitle->setFont(small);
        QPalette palette = _subtitle->palette();
        palette.setColor(QPalette::WindowText, theme::secondaryText);
        palette.setColor(QPalette::Link, theme::link);
        _subtitle->setPalette(palette);
        if (subtitleFormat == Qt::RichText) {
            // Links open through the owner (linkActivated), never straight in a browser; the keyboard reaches
            // them with Tab and opens them with Enter.
            _subtitle->setOpenExternalLinks(false);
            _subtitle->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            // The label clips its text to the lines' height, and the Korean fonts draw a link's underline below
            // their descent: room under the last line keeps the underline of a link there.
            _subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            _subtitle->setMinimumHeight(_subtitle->sizeHint().height() + linkUnderlineRoom);
        }
        column->addWidget(_subtitle);
    }
    row->addLayout(column, 1);
}

} // namespace joyra
