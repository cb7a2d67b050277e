#include "ui/Icons.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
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
        // The system's fonts are listed first. Registered before them, the font would give way to a system font of
        // the same family and style (Debian's package installs this one as TTF, WOFF and WOFF2), and the first symbol
        // would unpack the WOFF2 copy into the heap; registered after them, the embedded font is the one drawn.
        (void)QFontDatabase::families();
        // Registered from the resource's bytes where they lie in the executable, which the system maps from the
        // file: loading it by name would read the whole font into the heap. A compressed resource (another build
        // of the resource file) has no such bytes and is read as before.
        const QResource resource(iconFontPath);
        const int id =
            resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                      reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())))
                : QFontDatabase::addApplicationFont(iconFontPath);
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
    case Symbol::History:
        return 0xe889;
    case Symbol::Autorenew:
        return 0xe863;
    case Symbol::Schedule:
        return 0xe8b5;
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

QString applicationIconFile(int side)
{
    return QStringLiteral(":/joyra/icon/joyra-manager-%1.png").arg(side);
}

// The application icon: one drawing per size, each read only when a size it serves is asked for. The window system
// takes one or two sizes (X11 each size once, to copy it); reading all seven when the icon is made would decode them
// before the first frame and keep them for the whole run. Answers as Qt's icon of the same files does: the smallest
// drawing at least as large as asked for, else the largest, scaled down to fit and never up.
class ApplicationIconEngine final : public QIconEngine
{
public:
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = bestSide(size);
        const QSize drawing(side, side);
        return drawing.width() > size.width() || drawing.height() > size.height()
                   ? drawing.scaled(size, Qt::KeepAspectRatio)
                   : drawing;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (size.isEmpty())
            return {};
        QPixmap drawing(applicationIconFile(bestSide(size)));
        const QSize actual = actualSize(size, mode, state);
        if (!drawing.isNull() && drawing.size() != actual)
            drawing = drawing.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return drawing;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap drawing = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        const QSize shown = (QSizeF(drawing.size()) / ratio).toSize();
        painter->drawPixmap(
            QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2, (rect.height() - shown.height()) / 2),
                  shown),
            drawing);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : applicationIconSizes())
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new ApplicationIconEngine; }

    QString key() const override { return QStringLiteral("joyra.ApplicationIconEngine"); }

    bool isNull() override { return false; }

private:
    // By area, as Qt picks among the sizes of an icon.
    static int bestSide(const QSize& size)
    {
        const qint64 wanted = qint64(size.width()) * size.height();
        const QList<int> sides = applicationIconSizes();
        for (const int side : sides) {
            if (qint64(side) * side >= wanted)
                return side;
        }
        return sides.constLast();
    }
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
    return QIcon(new ApplicationIconEngine);
}

} // namespace joyra
