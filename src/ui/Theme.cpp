#include "ui/Theme.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace joyra::theme {

namespace {

// An opaque colour becomes hex, so primary gives #2f6fde. That form would drop the alpha, so a
// translucent one is written out instead: hoverWash gives rgba(0, 0, 0, 16), with alpha on the 0
// to 255 scale.
QString css(const QColor& color)
{
    if (color.alpha() < 255)
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha());
    return color.name(QColor::HexRgb);
}

QString px(int value)
{
    return QString::number(value) + QStringLiteral("px");
}

// Each name is quoted because some contain spaces; the order of preference is kept.
QString familyList()
{
    QStringList quoted;
    for (const QString& family : fontFamilies())
        quoted << QLatin1Char('"') + family + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// Placeholders ${name} make the sheet readable where a long chain of arg() would not.
QString fill(QString sheet, const QList<std::pair<QString, QString>>& values)
{
    // The closing brace is part of the search text, so replacing ${primary} leaves ${primaryHover}
    // alone. A placeholder without a pair in the list stays in the sheet as it is.
    for (const auto& [name, value] : values)
        sheet.replace(QStringLiteral("${") + name + QLatin1Char('}'), value);
    return sheet;
}

// Where focus or checking thickens a border, the padding shrinks by as much, so the content does
// not move: a push button has 1 + 6 pixels above its text normally and 2 + 5 when focused. Change
// the two together. Order counts as well: among rules of equal weight the later one wins, so a
// toggle's focus border replaces its checked border while the checked fill remains.
QString styleSheet()
{
    // Every focusable control shows the same ring when it holds the focus: two pixels of the primary colour, or of
    // white inside a button filled with it. Weights are regular or bold only, the two every Hangul face has.
    const QString sheet = QStringLiteral(R"(
QWidget { font-family: ${families}; }
QWidget#appBar { background: ${window}; border-bottom: 1px solid ${divider}; }

QPushButton { background: ${buttonFill}; color: ${text}; border: 1px solid ${fieldBorder};
    border-radius: ${buttonRadius}; padding: 6px 16px; }
QPushButton:hover { background: ${hoverFill}; }
QPushButton:pressed { background: ${pressedFill}; }
QPushButton:focus { border: 2px solid ${focus}; padding: 5px 15px; }
QPushButton:disabled { color: ${disabledText}; border-color: ${divider}; }

QPushButton[role="primary"] { background: ${primary}; color: white; border: none; border-radius: ${buttonRadius};
    padding: 4px 8px; font-weight: bold; }
QPushButton[role="primary"]:hover { background: ${primaryHover}; }
QPushButton[role="primary"]:pressed { background: ${primaryPressed}; }
QPushButton[role="primary"]:focus { border: none; padding: 4px 8px; outline: 2px solid ${focusOnPrimary};
    outline-radius: 3px; }
QPushButton[role="primary"]:disabled { background: ${disabledFill}; color: ${disabledText}; }

QToolButton { background: transparent; border: none; border-radius: ${buttonRadius}; padding: 4px; }
QToolButton:hover { background: ${hoverWash}; }
QToolButton:pressed { background: ${pressedWash}; }
QToolButton:focus { border: 2px solid ${focus}; padding: 2px; }
QToolButton[role="toggle"] { border: 1px solid ${fieldBorder}; border-radius: ${fieldRadius}; padding: 4px 8px;
    background: palette(base); }
QToolButton[role="toggle"]:hover { background: ${hoverFill}; }
QToolButton[role="toggle"]:checked { border: 2px solid ${primary}; padding: 3px 7px; background: ${selectedFill}; }
QToolButton[role="toggle"]:focus { border: 2px solid ${focus}; padding: 3px 7px; }

QLineEdit[role="outlined"] { border: 1px solid ${fieldBorder}; border-radius: ${fieldRadius}; padding: 14px 12px;
    background: palette(base); }
QLineEdit[role="outlined"]:focus { border: 2px solid ${focus}; padding: 13px 11px; }
QLineEdit[role="outlinedCompact"] { border: 1px solid ${fieldBorder}; border-radius: ${fieldRadius};
    padding: 7px 10px; background: palette(base); }
QLineEdit[role="outlinedCompact"]:focus { border: 2px solid ${focus}; padding: 6px 9px; }
QLabel#fieldCaption { color: ${caption}; background: palette(window); padding: 0 4px; }

QFrame#loadFailureBanner { background: ${bannerFill}; border: 1px solid ${warning}; border-radius: ${buttonRadius}; }
QFrame#loadFailureBanner QLabel { background: transparent; border: none; }
QFrame#selectionBar { background: ${selectedFill}; border: 1px solid ${primary}; border-radius: ${buttonRadius}; }
QFrame#selectionBar QLabel { background: transparent; border: none; }
QFrame[role="loadWait"] { background: palette(base); border: 1px solid ${fieldBorder}; border-radius: ${buttonRadius}; }
QFrame[role="loadWait"] QLabel { background: transparent; border: none; }
QFrame[role="warningBox"] { background: ${bannerFill}; border: 1px solid ${warning}; border-radius: ${buttonRadius}; }
QFrame[role="warningBox"] QLabel { background: transparent; border: none; }
QFrame#serverNameWarning { background: ${bannerFill}; border: none; border-bottom: 1px solid ${warning}; }
QFrame#serverNameWarning QLabel { background: transparent; border: none; }
QFrame#finishingSaves { background: ${selectedFill}; border: none; border-bottom: 1px solid ${primary}; }
QFrame#finishingSaves QLabel { background: transparent; border: none; }

QLabel#transientNotice { background: ${noticeFill}; color: ${noticeText}; border-radius: ${noticeRadius};
    padding: 14px 16px; }
)");
    // Every placeholder used above needs an entry here. Some names borrow a constant meant for
    // something else: hoverFill is valueFill and pressedFill is cardBorder, so changing those
    // constants also changes the buttons.
    return fill(sheet, {
                           {QStringLiteral("families"), familyList()},
                           {QStringLiteral("window"), css(pageBackground)},
                           {QStringLiteral("divider"), css(divider)},
                           {QStringLiteral("buttonFill"), css(buttonFill)},
                           {QStringLiteral("hoverFill"), css(valueFill)},
                           {QStringLiteral("pressedFill"), css(cardBorder)},
                           {QStringLiteral("text"), css(text)},
                           {QStringLiteral("fieldBorder"), css(fieldBorder)},
                           {QStringLiteral("buttonRadius"), px(buttonRadius)},
                           {QStringLiteral("fieldRadius"), px(fieldRadius)},
                           {QStringLiteral("noticeRadius"), px(noticeRadius)},
                           {QStringLiteral("focus"), css(focusRing)},
                           {QStringLiteral("focusOnPrimary"), css(focusRingOnPrimary)},
                           {QStringLiteral("disabledText"), css(disabledText)},
                           {QStringLiteral("disabledFill"), css(disabledFill)},
                           {QStringLiteral("primary"), css(primary)},
                           {QStringLiteral("primaryHover"), css(primaryHover)},
                           {QStringLiteral("primaryPressed"), css(primaryPressed)},
                           {QStringLiteral("hoverWash"), css(hoverWash)},
                           {QStringLiteral("pressedWash"), css(pressedWash)},
                           {QStringLiteral("caption"), css(caption)},
                           {QStringLiteral("selectedFill"), css(selectedFill)},
                           {QStringLiteral("noticeFill"), css(noticeFill)},
                           {QStringLiteral("noticeText"), css(noticeText)},
                           {QStringLiteral("warning"), css(warning)},
                           {QStringLiteral("bannerFill"), css(QColor(0xfd, 0xec, 0xea))},
                       });
}

} // namespace

// Used by both baseFont() and the style sheet. The sheet's font-family overrides a widget's own
// font, so the two have to name the same families.
QStringList fontFamilies()
{
    return {QStringLiteral("Malgun Gothic"), QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")};
}

QFont baseFont()
{
    // Starts from the application's default font, so whatever is not set here carries over from
    // it.
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPointSizeF(basePointSize);
    return font;
}

// The role must match a string in the style sheet exactly. Set it before the widget is first
// shown: Qt does not re-evaluate property selectors by itself when a property changes later.
void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", QString::fromLatin1(role));
}

void applyTheme()
{
    // The cast gives null when there is no application object or only a non-widget one; nothing is
    // marked as done then, so a later call can still apply the theme.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || app->property("joyraTheme").toBool())
        return;
    // The mark lives on the application object rather than in a static, so it goes away with that
    // object.
    app->setProperty("joyraTheme", true);
    // The same style on every platform, so Windows shows what was designed and tested here.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Read after setStyle(), so the roles not overridden below, such as Base, keep Fusion's
    // values. Without a colour group, setColor() covers active, inactive and disabled alike.
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, pageBackground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::LinkVisited, link);
    QApplication::setPalette(palette);
    QApplication::setFont(baseFont());
    // The sheet's palette(base) and palette(window) refer to the palette set just above.
    app->setStyleSheet(styleSheet());
    // Cards, boxes, symbols and controls are drawn once per look and copied from the pixmap cache; on a dense
    // screen a page's and the list's looks together outgrow Qt's default of 10 MB.
    QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), 48 * 1024));
}

void drawFocusRing(QPainter& painter, const QRectF& outline, qreal cornerRadius)
{
    // The pen is centred on its path, so the path moves in by half the ring's width. With a width
    // of 2, an outline of 100 by 40 is drawn as 98 by 38, and the stroke fills the outer two
    // pixels without crossing the edge.
    const qreal half = focusRingWidth / 2.0;
    // Besides pen and brush, this also preserves the caller's antialiasing setting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRing, focusRingWidth));
    painter.drawRoundedRect(outline.adjusted(half, half, -half, -half), cornerRadius, cornerRadius);
    painter.restore();
}

void drawFocusRing(QPainter& painter, const QPointF& centre, qreal outerRadius)
{
    // The same half-width inset for a circle: an outer radius of 10 is drawn at 9, so the stroke
    // spans 8 to 10.
    const qreal radius = outerRadius - focusRingWidth / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRing, focusRingWidth));
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

} // namespace joyra::theme
