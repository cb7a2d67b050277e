#include "ui/Theme.h"

#include <QApplication>
#include <QWidget>

namespace joyra::theme {

namespace {

QString css(const QColor& color)
{
    return color.name(QColor::HexRgb);
}

QString styleSheet()
{
    return QStringLiteral(
               "QWidget#appBar { background: palette(window); border-bottom: 1px solid %1; }"
               "QPushButton[role=\"primary\"] { background: %2; color: white; border: none; border-radius: %3px;"
               " padding: 10px 16px; font-weight: 600; }"
               "QPushButton[role=\"primary\"]:hover { background: %4; }"
               "QPushButton[role=\"primary\"]:pressed { background: %5; }"
               "QPushButton[role=\"primary\"]:disabled { background: %6; color: %7; }"
               "QLineEdit[role=\"outlined\"] { border: 1px solid %8; border-radius: %9px; padding: 14px 12px;"
               " background: palette(base); }"
               "QLineEdit[role=\"outlined\"]:focus { border: 2px solid palette(highlight); padding: 13px 11px; }"
               "QLabel#fieldCaption { color: %10; background: palette(window); padding: 0 4px; }")
               .arg(css(divider), css(primary), QString::number(buttonRadius), css(primaryHover), css(primaryPressed),
                    css(disabledFill), css(disabledText), css(fieldBorder), QString::number(fieldRadius))
               .arg(css(caption)) +
           QStringLiteral("QLineEdit[role=\"outlinedCompact\"] { border: 1px solid %1; border-radius: %2px;"
                          " padding: 7px 10px; background: palette(base); }"
                          "QLineEdit[role=\"outlinedCompact\"]:focus { border: 2px solid palette(highlight);"
                          " padding: 6px 9px; }")
               .arg(css(fieldBorder), QString::number(fieldRadius)) +
           QStringLiteral(
               "QToolButton[role=\"toggle\"] { border: 1px solid %1; border-radius: %2px; padding: 4px 8px;"
               " background: palette(base); }"
               "QToolButton[role=\"toggle\"]:hover { background: %3; }"
               "QToolButton[role=\"toggle\"]:checked { border: 2px solid %4; padding: 3px 7px;"
               " background: %5; }"
               "QToolButton[role=\"toggle\"]:focus { border: 2px solid palette(highlight); padding: 3px 7px; }")
               .arg(css(fieldBorder), QString::number(fieldRadius), css(valueFill), css(primary), css(selectedFill)) +
           QStringLiteral("QLabel#transientNotice { background: %1; color: %2; border-radius: %3px;"
                          " padding: 14px 16px; }")
               .arg(css(noticeFill), css(noticeText), QString::number(noticeRadius));
}

} // namespace

void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", QString::fromLatin1(role));
}

void applyTheme()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || app->property("joyraTheme").toBool())
        return;
    app->setProperty("joyraTheme", true);
    app->setStyleSheet(styleSheet());
}

} // namespace joyra::theme
