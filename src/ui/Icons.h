#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>

namespace joyra {

// The symbols the screens show, drawn from the Material Design icon font embedded in the application.
enum class Symbol
{
    Refresh,
    WifiTethering,
    WifiTetheringOff,
    Edit,
    Save,
    Visibility,
    VisibilityOff,
    ScreenRotation,
    ArrowUpward,
    ArrowForward,
    ArrowDownward,
    ArrowBack,
    VolumeUp,
    Wifi,
    Close,
    Search,
    Settings,
    TableRows,
    ViewAgenda,
    FileDownload,
    Warning,
    History,
    Autorenew,
    Schedule,
};

// The symbol in one colour, painted from the font at whatever size and device pixel ratio it is asked for.
// The disabled mode paints it at 38 % opacity. GUI thread only, after the QGuiApplication exists.
QIcon symbolIcon(Symbol s, const QColor& color);
// The symbol's character in the font (its codepoint, one character).
QString symbolGlyph(Symbol s);
// The embedded icon font at that pixel size, without fallback to other fonts. Registers the font on first use.
QFont symbolFont(int pixelSize);

// The application's own icon, drawn at each size it is made in (16 to 256 pixels), from the embedded resources.
QIcon applicationIcon();
// The sizes, in pixels, in which applicationIcon() holds a drawing.
QList<int> applicationIconSizes();

} // namespace joyra
