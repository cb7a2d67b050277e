#pragma once

#include <QColor>
#include <QSize>
#include <QStringList>

class QPainter;
class QPointF;
class QRectF;
class QWidget;

class QFont;
class QWidget;

namespace joyra::theme {

// The application's one look. Screens take their colours, sizes and spacing from here; the style sheet that
// applyTheme() sets once for the whole application draws the shared pieces, chosen by object name or by the role
// property below, so no widget carries a style sheet of its own.

// ---- Colours --------------------------------------------------------------------------------------------------------
// The one blue: buttons, links, focus rings, the spinner and the online mark all use it.
inline const QColor primary{0x2f, 0x6f, 0xde};
inline const QColor primaryHover{0x2a, 0x63, 0xc7};
inline const QColor primaryPressed{0x24, 0x56, 0xad};
inline const QColor disabledFill{0xdf, 0xe3, 0xea};
inline const QColor disabledText{0x8a, 0x8f, 0x98};
inline const QColor text{0x21, 0x21, 0x21};
inline const QColor secondaryText{0x75, 0x75, 0x75};
inline const QColor caption{0x5f, 0x5f, 0x5f};
inline const QColor fieldBorder{0x8a, 0x8a, 0x8a};
inline const QColor divider{0xd0, 0xd0, 0xd0};
inline const QColor cardBorder{0xe0, 0xe0, 0xe0};
inline const QColor valueFill{0xf5, 0xf5, 0xf5};
inline const QColor selectedFill{0xe8, 0xf0, 0xfd};
inline const QColor noticeFill{0x32, 0x32, 0x32};
inline const QColor noticeText{0xff, 0xff, 0xff};
inline const QColor online = primary;
inline const QColor offline{0xe5, 0x39, 0x35};
inline const QColor hopmatAccent{0xfb, 0x8c, 0x00};
inline const QColor muntoAccent{0xe5, 0x39, 0x35};
inline const QColor trackGrey{0xbd, 0xbd, 0xbd};
inline const QColor emphasis{0x3f, 0x51, 0xb5};
inline const QColor warning{0xd3, 0x2f, 0x2f};
inline const QColor link = primary;
inline const QColor focusRing = primary;
// The focus ring drawn inside a button filled with the primary colour, where a blue ring would not show.
inline const QColor focusRingOnPrimary{0xff, 0xff, 0xff};
inline const QColor pageBackground{0xfa, 0xfa, 0xfb};
inline const QColor buttonFill{0xff, 0xff, 0xff};
inline const QColor hoverWash{0x00, 0x00, 0x00, 0x10};
inline const QColor pressedWash{0x00, 0x00, 0x00, 0x20};
// The device list: white cards on a faintly tinted page, so each card reads as one object.
inline const QColor listBackground{0xf3, 0xf5, 0xf8};
inline const QColor cardFill{0xff, 0xff, 0xff};
inline const QColor cardHoverFill{0xf4, 0xf7, 0xfc};
inline const QColor cardHoverBorder{0xb4, 0xc0, 0xd2};
inline const QColor cardShadow{0x10, 0x20, 0x40, 0x12};
// A card picked for a bulk change: a deeper tint than the current card's, under a check mark in the primary colour.
inline const QColor pickedCardFill{0xd6, 0xe4, 0xfb};

// ---- The window, in device-independent pixels ----------------------------------------------------------------------
// What the window asks for on a screen with room to spare: the device list's column with a margin either side.
inline constexpr QSize preferredWindowSize{960, 820};
// The smallest window in which every screen and dialog keeps all of its controls whole.
inline constexpr QSize minimumWindowSize{400, 420};
// What the platform adds around the window's content (title bar, borders), which the screen's free area must
// also hold, and the gap kept between the window and the edges of that area.
inline constexpr QSize windowFrameAllowance{16, 40};
inline constexpr int windowScreenMargin = 16;
// Pages keep their content in a centred column of at most this width, page margins included: forms and the device
// page read best narrow, the device list may use more.
inline constexpr int readingColumnWidth = 560;
inline constexpr int listColumnWidth = 800;
// The transient notice: never wider than this, and this far from the window's edges and from what it stands under.
inline constexpr int noticeMaxWidth = 528;
inline constexpr int noticeMargin = 8;
inline constexpr int noticeGap = 16;

// ---- Sizes, in device-independent pixels ------------------------------------------------------------------------
inline constexpr int pageMargin = 16;
inline constexpr int gap = 8;
inline constexpr int sectionGap = 12;
inline constexpr int appBarHeight = 56;
inline constexpr int fieldRadius = 4;
inline constexpr int buttonRadius = 6;
inline constexpr int cardRadius = 12;
inline constexpr int noticeRadius = 4;
inline constexpr int buttonHeight = 44;
inline constexpr int dialogButtonHeight = 40;
inline constexpr int dialogButtonWidth = 88;
inline constexpr int iconSize = 24;
// The device list's cards and headings.
inline constexpr int devicePictureSize = 56;
inline constexpr int cardPadding = 12;
inline constexpr int cardGap = 8;
inline constexpr int headingTopGap = 14;
inline constexpr int headingBottomGap = 6;
inline constexpr int memoPadding = 6;
inline constexpr int focusRingWidth = 2;
// Pixels per scroll-bar step; a mouse wheel notch scrolls three steps.
inline constexpr int listScrollStep = 20;
// Pull to refresh: how far the list must be pulled past its top, and the indicator's diameter.
inline constexpr int pullThreshold = 64;
inline constexpr int pullIndicatorSize = 40;
// Section cards of the device page and the read-only value boxes inside them.
inline constexpr int sectionCardPadding = 16;
inline constexpr int sectionCardGap = 12;
inline constexpr int valueRadius = 8;
inline constexpr int valueHeight = 40;
inline constexpr int sectionIconSize = 22;
// The device page's two-line header in its app bar.
inline constexpr int headerHeight = 72;
// Radio buttons and sliders drawn in an accent colour.
inline constexpr int radioDiameter = 20;
inline constexpr int sliderTrackHeight = 4;
inline constexpr int sliderThumbDiameter = 20;
// Strokes and offsets of the list's drawings, in device-independent pixels.
inline constexpr qreal cardShadowOffset = 1.5;
inline constexpr qreal progressStroke = 2.5;
inline constexpr qreal pullArrowHead = 3.5;

// ---- Type ----------------------------------------------------------------------------------------------------------
// One family list for Latin and Hangul alike, so both are drawn from one font: the Windows Korean UI font first,
// then the Korean fonts the Debian setup installs. Each has a regular and a bold face; nothing asks for a weight in
// between, which Hangul faces lack.
QStringList fontFamilies();
inline constexpr qreal basePointSize = 10.5;
// The application's font: those families at the base size.
QFont baseFont();
// Factors of the application's base font size.
inline constexpr qreal titleScale = 1.4;
inline constexpr qreal largeScale = 1.25;
inline constexpr qreal smallScale = 0.85;
inline constexpr qreal displayScale = 2.0;

// ---- Roles: what the application style sheet draws a widget as ------------------------------------------------------
// Set with setRole(widget, role); the style sheet matches on the property "role".
inline constexpr const char* primaryButton = "primary";
inline constexpr const char* outlinedField = "outlined";
// The same outline at a compact height, for fields inside dialogs.
inline constexpr const char* compactOutlinedField = "outlinedCompact";
// A checkable tool button beside a field, outlined like it and filled while checked.
inline constexpr const char* toggleButton = "toggle";
// A framed box that holds a warning the operator must not overlook (a safety check switched off, a question about
// sending a secret).
inline constexpr const char* warningBox = "warningBox";
// A small framed box that says how long a load has waited and offers to stop it.
inline constexpr const char* loadWait = "loadWait";

void setRole(QWidget* widget, const char* role);

// The focus ring of controls that draw themselves, the same on all of them: focusRingWidth of focusRing just inside
// the outline given, a rounded rectangle or a circle. Leaves the painter's pen and brush as they were.
void drawFocusRing(QPainter& painter, const QRectF& outline, qreal cornerRadius);
void drawFocusRing(QPainter& painter, const QPointF& centre, qreal outerRadius);

// Sets the application's font, palette and style sheet once; later calls do nothing. Needs a QApplication, and is
// called before the first widget is made so every widget starts from the theme's font.
void applyTheme();

} // namespace joyra::theme
