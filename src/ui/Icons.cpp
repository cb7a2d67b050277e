#include "ui/Icons.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtGlobal>

#include <algorithm>

// The font lives in the static library joyra_icons: its resource is registered by name, or the linker drops it.
static void initIconFontResource()
{
    Q_INIT_RESOURCE(joyra_icons);
}

namespace joyra {

namespace {

const QString iconFontPath = QStringLiteral(":/joyra/fonts/MaterialIcons-Regular.ttf");
// Material Design's opacity for disabled icons.
constexpr qreal disabledOpacity = 0.38;

// The family of the embedded font, registered once; empty when the resource could not be loaded.
QString iconFontFamily()
{
    static const QString family = [] {
        initIconFontResource();
        const int id = QFontDatabase::addApplicationFont(iconFontPath);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty()) {
            qWarning("joyra: the icon font %s could not be loaded", qPrintable(iconFontPath));
            return QString();
        }
        return families.constFirst();
    }();
    return family;
}

char32_t codepoint(Symbol s)
{
    // Codepoints of the Material Icons font (fonts-material-design-icons-iconfont 6.7.0, its codepoint map).
    switch (s) {
    case Symbol::Refresh:
        return 0xe5d5;
    case Symbol::WifiTethering:
        return 0xe1e2;
    case Symbol::WifiTetheringOff:
        return 0xf087;
    case Symbol::Edit:
        return 0xe3c9;
    case Symbol::Save:
        return 0xe161;
    case Symbol::Visibility:
        return 0xe8f4;
    case Symbol::VisibilityOff:
        return 0xe8f5;
    case Symbol::ScreenRotation:
        return 0xe1c1;
    case Symbol::ArrowUpward:
        return 0xe5d8;
    case Symbol::ArrowForward:
        return 0xe5c8;
    case Symbol::ArrowDownward:
        return 0xe5db;
    case Symbol::ArrowBack:
        return 0xe5c4;
    case Symbol::VolumeUp:
        return 0xe050;
    case Symbol::Wifi:
        return 0xe63e;
    case Symbol::Close:
        return 0xe5cd;
    case Symbol::Search:
        return 0xe8b6;
    case Symbol::Settings:
        return 0xe8b8;
    case Symbol::TableRows:
        return 0xf101;
    case Symbol::ViewAgenda:
        return 0xe8e9;
    case Symbol::FileDownload:
        return 0xe2c4;
    case Symbol::Warning:
        return 0xe002;
    }
    Q_UNREACHABLE();
    return 0;
}

// Paints the glyph itself for every request, so the symbol is sharp at any size and device pixel ratio.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(Symbol symbol, const QColor& color) : _symbol(symbol), _color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        QColor color = _color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * disabledOpacity);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(symbolFont(side));
        painter->setPen(color);
        // The font draws each symbol in its em square, which stands on the baseline: centre that square.
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                            side);
        painter->drawText(square, Qt::AlignCenter, symbolGlyph(_symbol));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(_symbol, _color); }

    QString key() const override { return QStringLiteral("joyra.SymbolIconEngine"); }

    bool isNull() override { return false; }

private:
    Symbol _symbol;
    QColor _color;
};

} // namespace

QIcon symbolIcon(Symbol s, const QColor& color)
{
    return QIcon(new SymbolIconEngine(s, color));
}

QString symbolGlyph(Symbol s)
{
    const char32_t c = codepoint(s);
    return QString::fromUcs4(&c, 1);
}

QFont symbolFont(int pixelSize)
{
    QFont font(iconFontFamily());
    font.setPixelSize(std::max(pixelSize, 1));
    // A glyph the font lacks must show as missing, never as a letter from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QList<int> applicationIconSizes()
{
    return {16, 24, 32, 48, 64, 128, 256};
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : applicationIconSizes())
        icon.addFile(QStringLiteral(":/joyra/icon/joyra-manager-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace joyra
