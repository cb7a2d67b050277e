#include "ui/DevicePictures.h"
#include "ui/Icons.h"
#include "support/BuildPaths.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QRawFont>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

using namespace joyra;

// Lets QTest columns and QFETCH carry the enum. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(joyra::Symbol)

namespace {

const QString embeddedFontPath = QStringLiteral(":/joyra/fonts/MaterialIcons-Regular.ttf");

// How many pixels of the image are fully covered in exactly this colour.
int pixelsOfColour(const QImage& image, const QColor& colour)
{
    // Pixmap images are often premultiplied. ARGB32 holds plain colour values, which can be
    // compared with QColor::rgba(). The comparison includes alpha, so antialiased edge pixels do
    // not count.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (argb.pixel(x, y) == colour.rgba())
                ++count;
        }
    }
    return count;
}

// Counts a pixel as soon as it is not fully transparent, in whatever colour, so faint edges and
// disabled icons count here although pixelsOfColour() passes over them.
int visiblePixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) > 0)
                ++count;
        }
    }
    return count;
}

// One flat colour stays the same when the picture is scaled, so the reader can identify the file
// from any inner pixel. A failed save marks the test as failed but returns only from this helper.
void writeSolidPng(const QString& path, int side, const QColor& colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

bool samePicture(const QPixmap& a, const QPixmap& b)
{
    return a.size() == b.size() && a.devicePixelRatio() == b.devicePixelRatio() && a.toImage() == b.toImage();
}

#if defined(Q_OS_LINUX)
// The font files Qt has asked FreeType to open by name in this process, to draw from them.
QStringList& fontFilesOpened()
{
    static QStringList files;
    return files;
}
#endif

} // namespace

#if defined(Q_OS_LINUX)
// Qt opens a font that lies in a file through this FreeType call (one given as bytes goes another way). The test's own
// definition comes first in the lookup: it notes the files Qt opens (fontconfig, reading fonts for its cache, calls it
// too) and hands over to FreeType's.
extern "C" int FT_New_Face(void* library, const char* path, long index, void** face)
{
    using Next = int (*)(void*, const char*, long, void**);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "FT_New_Face"));
    Dl_info caller;
    if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fname &&
        QByteArray(caller.dli_fname).contains("libQt6Gui"))
        fontFilesOpened().append(QString::fromLocal8Bit(path));
    return next(library, path, index, face);
}
#endif

class TestIcons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fontLoadsFromTheResource();
    void everySymbolIsInTheFont_data();
    void everySymbolIsInTheFont();
    void iconPaintsTheSymbolInItsColour_data();
    void iconPaintsTheSymbolInItsColour();
    void iconPaintsIntoAHighDensityPainter();
    void disabledIconIsFainter();
    void symbolsAreDrawnFromTheEmbeddedFont();

    void pictureHasTheAskedSize_data();
    void pictureHasTheAskedSize();
    void pictureDiffersFromThePlaceholder();
    void denseScreenPrefersTheDoubleFile_data();
    void denseScreenPrefersTheDoubleFile();
    void missingOrUnreadableFileGivesThePlaceholder_data();
    void missingOrUnreadableFileGivesThePlaceholder();
    void refusedNameGivesThePlaceholder_data();
    void refusedNameGivesThePlaceholder();
    void acceptedNames_data();
    void acceptedNames();
    void placeholderIsDrawnWithoutItsFile();
    void pictureIsCached();
    void defaultFolderHasThePictures();
    void applicationIconAtEverySize_data();
    void applicationIconAtEverySize();
    void applicationIconAnswersAsQtsFileIcon_data();
    void applicationIconAnswersAsQtsFileIcon();
};

void TestIcons::initTestCase()
{
    // CTest names the source tree's pictures; started by hand, the test names them itself, as CTest would.
    if (qEnvironmentVariableIsEmpty("JOYRA_DEVICE_PICTURES"))
        qputenv("JOYRA_DEVICE_PICTURES", QFile::encodeName(joyra::test::buildPath("pictures")));
}

// Runs before each data row. A previous row may have left the folder pointing at a temporary
// directory that no longer exists; a null string goes back to the default folder.
void TestIcons::init()
{
    setDevicePictureFolder(QString());
    QPixmapCache::clear();
}

void TestIcons::cleanupTestCase()
{
    setDevicePictureFolder(QString());
}

void TestIcons::fontLoadsFromTheResource()
{
    QFile file(embeddedFontPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QRawFont raw(file.readAll(), 24);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), QStringLiteral("Material Icons"));
    // Uncompressed, the font is registered where it lies in the executable; compressed, it would be copied into
    // the heap of every run.
    QCOMPARE(QResource(embeddedFontPath).compressionAlgorithm(), QResource::NoCompression);

    // symbolFont names the family that registering the resource returned: empty if that failed.
    const QFont font = symbolFont(24);
    QCOMPARE(font.family(), QStringLiteral("Material Icons"));
    QCOMPARE(font.pixelSize(), 24);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Material Icons"));
}

void TestIcons::everySymbolIsInTheFont_data()
{
    QTest::addColumn<Symbol>("symbol");
    QTest::addColumn<uint>("codepoint");
    // Codepoints from the codepoint map the Debian package ships with the font.
    QTest::newRow("refresh") << Symbol::Refresh << 0xe5d5u;
    QTest::newRow("wifi_tethering") << Symbol::WifiTethering << 0xe1e2u;
    QTest::newRow("wifi_tethering_off") << Symbol::WifiTetheringOff << 0xf087u;
    QTest::newRow("edit") << Symbol::Edit << 0xe3c9u;
    QTest::newRow("save") << Symbol::Save << 0xe161u;
    QTest::newRow("visibility") << Symbol::Visibility << 0xe8f4u;
    QTest::newRow("visibility_off") << Symbol::VisibilityOff << 0xe8f5u;
    QTest::newRow("screen_rotation") << Symbol::ScreenRotation << 0xe1c1u;
    QTest::newRow("arrow_upward") << Symbol::ArrowUpward << 0xe5d8u;
    QTest::newRow("arrow_forward") << Symbol::ArrowForward << 0xe5c8u;
    QTest::newRow("arrow_downward") << Symbol::ArrowDownward << 0xe5dbu;
    QTest::newRow("arrow_back") << Symbol::ArrowBack << 0xe5c4u;
    QTest::newRow("volume_up") << Symbol::VolumeUp << 0xe050u;
    QTest::newRow("wifi") << Symbol::Wifi << 0xe63eu;
    QTest::newRow("close") << Symbol::Close << 0xe5cdu;
    QTest::newRow("search") << Symbol::Search << 0xe8b6u;
    QTest::newRow("settings") << Symbol::Settings << 0xe8b8u;
    QTest::newRow("table_rows") << Symbol::TableRows << 0xf101u;
    QTest::newRow("view_agenda") << Symbol::ViewAgenda << 0xe8e9u;
    QTest::newRow("file_download") << Symbol::FileDownload << 0xe2c4u;
    QTest::newRow("warning") << Symbol::Warning << 0xe002u;
}

void TestIcons::everySymbolIsInTheFont()
{
    QFETCH(Symbol, symbol);
    QFETCH(uint, codepoint);
    const QString glyph = symbolGlyph(symbol);
    // The glyph must be exactly one code point; a list with a second entry would fail as well.
    QCOMPARE(glyph.toUcs4(), QList<uint>{codepoint});

    QFile file(embeddedFontPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QRawFont raw(file.readAll(), 24);
    // Looks in the font file itself, while the next check goes through the registered font. If
    // only the second fails, the registration is at fault and not the file.
    QVERIFY(raw.supportsCharacter(char32_t(codepoint)));
    QVERIFY(QFontMetrics(symbolFont(24)).inFontUcs4(codepoint));
}

void TestIcons::iconPaintsTheSymbolInItsColour_data()
{
    QTest::addColumn<Symbol>("symbol");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("refresh 24 at 1x") << Symbol::Refresh << 24 << 1.0;
    QTest::newRow("refresh 24 at 2x") << Symbol::Refresh << 24 << 2.0;
    QTest::newRow("search 18 at 1.5x") << Symbol::Search << 18 << 1.5;
    QTest::newRow("wifi tethering off 48 at 1x") << Symbol::WifiTetheringOff << 48 << 1.0;
    QTest::newRow("close 16 at 3x") << Symbol::Close << 16 << 3.0;
}

// The pixmap must have size × ratio pixels, rounded: 18 at 1.5x gives 27, 16 at 3x gives 48. At
// least a twentieth of them must be in the full colour, 28 of 576 for the 24-pixel icon at 1x, so
// an empty or wrongly coloured icon fails.
void TestIcons::iconPaintsTheSymbolInItsColour()
{
    QFETCH(Symbol, symbol);
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    const QColor colour(0x1e, 0x88, 0xe5);
    const QIcon icon = symbolIcon(symbol, colour);
    QVERIFY(!icon.isNull());
    const QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
    QCOMPARE(pixmap.size(), QSize(qRound(size * ratio), qRound(size * ratio)));
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    const QImage image = pixmap.toImage();
    QVERIFY2(pixelsOfColour(image, colour) >= image.width() * image.height() / 20,
             qPrintable(QStringLiteral("%1 of %2 pixels in the colour")
                            .arg(pixelsOfColour(image, colour))
                            .arg(image.width() * image.height())));
    // Nothing but the symbol's colour and its antialiased edge.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            // Only opaque pixels are held to the exact colour. Partly transparent ones may be off
            // by rounding after the conversion from premultiplied values.
            if (qAlpha(p) == 255)
                QCOMPARE(p, colour.rgba());
        }
    }
}

void TestIcons::iconPaintsIntoAHighDensityPainter()
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The rectangle is in logical units, 48 × 2 = 96 pixels a side. A symbol drawn without regard
    // to the ratio could cover at most 48 × 48 = 2304 pixels, and the check below asks for more
    // than 96 × 96 / 4, which is also 2304.
    symbolIcon(Symbol::Save, Qt::red).paint(&painter, QRect(0, 0, 48, 48));
    painter.end();
    // The whole 96-pixel image holds the symbol, drawn at device resolution.
    QVERIFY(pixelsOfColour(image, Qt::red) > 96 * 96 / 4);
}

void TestIcons::disabledIconIsFainter()
{
    const QIcon icon = symbolIcon(Symbol::Edit, Qt::black);
    const QImage normal = icon.pixmap(QSize(32, 32), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
    QVERIFY(pixelsOfColour(normal, Qt::black) > 0);
    // No pixel may remain fully opaque black, yet something must still be visible: fainter, but
    // not gone.
    QCOMPARE(pixelsOfColour(disabled, Qt::black), 0);
    QVERIFY(visiblePixels(disabled) > 0);
}

void TestIcons::symbolsAreDrawnFromTheEmbeddedFont()
{
#if !defined(Q_OS_LINUX)
    QSKIP("FreeType's file opening is watched on Linux only");
#else
    // Debian's package of the font installs the same family as TTF, WOFF and WOFF2: none of those copies may be what
    // the symbols are drawn from (the WOFF2 one would be unpacked into the heap of every run).
    const QString systemCopy = QStringLiteral("/usr/share/fonts/woff/material-design-icons-iconfont");
    if (!QDir(systemCopy).exists())
        QSKIP("the system has no copy of the icon font of its own");
    const QColor colour(0x1e, 0x88, 0xe5);
    for (int s = 0; s <= int(Symbol::Schedule); ++s) {
        const QImage image = symbolIcon(Symbol(s), colour).pixmap(QSize(24, 24)).toImage();
        QVERIFY2(pixelsOfColour(image, colour) > 0, qPrintable(QStringLiteral("symbol %1 was not drawn").arg(s)));
    }
    const QStringList iconFiles = fontFilesOpened().filter(QStringLiteral("MaterialIcons"));
    QVERIFY2(iconFiles.isEmpty(), qPrintable(iconFiles.join(QStringLiteral(", "))));
#endif
}

void TestIcons::pictureHasTheAskedSize_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("floor pad 96 at 1x") << "hopmat1.png" << 96 << 1.0;
    QTest::newRow("floor pad 48 at 1x") << "hopmat1.png" << 48 << 1.0;
    QTest::newRow("floor pad 48 at 2x") << "hopmat1.png" << 48 << 2.0;
    QTest::newRow("wall pad 64 at 1.25x") << "hopmat2.png" << 64 << 1.25;
    QTest::newRow("fire engine 96 at 2x") << "munto3.png" << 96 << 2.0;
    // A missing file and a refused name follow the same size rules as a real picture, so a list
    // keeps its layout when the placeholder appears.
    QTest::newRow("missing 48 at 2x") << "hopmat9.png" << 48 << 2.0;
    QTest::newRow("refused 40 at 1x") << "../x" << 40 << 1.0;
    QTest::newRow("odd ratio taken as 1x") << "munto1.png" << 32 << 0.0;
}

void TestIcons::pictureHasTheAskedSize()
{
    QFETCH(QString, fileName);
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    const QPixmap pixmap = devicePicture(fileName, size, ratio);
    // A ratio of 0 would give an empty pixmap; it counts as 1, so the last row expects 32 × 32
    // pixels at ratio 1.
    const qreal expectedRatio = ratio > 0 ? ratio : 1.0;
    QCOMPARE(pixmap.devicePixelRatio(), expectedRatio);
    QCOMPARE(pixmap.size(), QSize(qRound(size * expectedRatio), qRound(size * expectedRatio)));
    // The logical size does not depend on the ratio: 64 at 1.25x has 80 pixels a side and still
    // measures 64.
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(size, size));
}

void TestIcons::pictureDiffersFromThePlaceholder()
{
    for (const QString name : {"hopmat1.png", "hopmat2.png", "munto1.png", "munto2.png", "munto3.png", "munto4.png"}) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap picture = devicePicture(name, 48, ratio);
            QVERIFY2(!samePicture(picture, devicePicturePlaceholder(48, ratio)), qPrintable(name));
            // A picture must cover more than a quarter of its area, 576 pixels at 1x and 2304 at
            // 2x. This rules out a blank pixmap, which would also differ from the placeholder.
            QVERIFY(visiblePixels(picture.toImage()) > 48 * 48 * ratio * ratio / 4);
        }
    }
}

// Red stands for the single file and blue for the double one. Any ratio above 1 in the table takes
// the double file if it exists, 1.5 included; if the preferred file is missing, the other one
// serves.
void TestIcons::denseScreenPrefersTheDoubleFile_data()
{
    QTest::addColumn<bool>("withSingle");
    QTest::addColumn<bool>("withDouble");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("1x screen, both files") << true << true << 1.0 << QColor(Qt::red);
    QTest::newRow("2x screen, both files") << true << true << 2.0 << QColor(Qt::blue);
    QTest::newRow("1.5x screen, both files") << true << true << 1.5 << QColor(Qt::blue);
    QTest::newRow("2x screen, 1x file only") << true << false << 2.0 << QColor(Qt::red);
    QTest::newRow("1x screen, 2x file only") << false << true << 1.0 << QColor(Qt::blue);
}

void TestIcons::denseScreenPrefersTheDoubleFile()
{
    QFETCH(bool, withSingle);
    QFETCH(bool, withDouble);
    QFETCH(qreal, ratio);
    QFETCH(QColor, expected);
    QTemporaryDir folder;
    if (withSingle)
        writeSolidPng(folder.filePath("pad.png"), 96, Qt::red);
    if (withDouble)
        writeSolidPng(folder.filePath("pad@2x.png"), 192, Qt::blue);
    setDevicePictureFolder(folder.path());
    const QImage image = devicePicture("pad.png", 40, ratio).toImage();
    // At 1.5x the picture is 60 pixels wide, so this reads pixel 30,30, well away from any edge
    // that scaling could blend.
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), expected);
}

void TestIcons::missingOrUnreadableFileGivesThePlaceholder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("missing") << "hopmat7.png" << 1.0;
    QTest::newRow("missing at 2x") << "hopmat7.png" << 2.0;
    QTest::newRow("not a PNG") << "garbage.png" << 1.0;
    QTest::newRow("not a PNG at 2x") << "garbage.png" << 2.0;
    QTest::newRow("a folder") << "folder.png" << 1.0;
    QTest::newRow("empty file") << "empty.png" << 1.0;
}

void TestIcons::missingOrUnreadableFileGivesThePlaceholder()
{
    QFETCH(QString, fileName);
    QFETCH(qreal, ratio);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(joyra::test::buildPath("pictures") + QStringLiteral("/placeholder.png"),
                        folder.filePath("placeholder.png")));
    QFile garbage(folder.filePath("garbage.png"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x89PNG\r\n\x1a\nthis is not really a picture");
    garbage.close();
    QVERIFY(QFile::copy(folder.filePath("garbage.png"), folder.filePath("garbage@2x.png")));
    QVERIFY(QDir(folder.path()).mkdir("folder.png"));
    QFile empty(folder.filePath("empty.png"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    setDevicePictureFolder(folder.path());

    const QPixmap placeholder = devicePicturePlaceholder(48, ratio);
    QVERIFY(samePicture(placeholder, devicePicture("placeholder.png", 48, ratio)));
    QVERIFY(samePicture(devicePicture(fileName, 48, ratio), placeholder));
}

void TestIcons::refusedNameGivesThePlaceholder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("parent folders") << "../../x";
    QTest::newRow("parent folder to a real file") << "../outside.png";
    QTest::newRow("subfolder") << "a/b";
    QTest::newRow("subfolder png") << "sub/inside.png";
    QTest::newRow("backslash") << "sub\\inside.png";
    QTest::newRow("absolute") << "/etc/passwd";
    QTest::newRow("drive") << "C:inside.png";
    QTest::newRow("trailing newline") << "hopmat1.png\n";
    QTest::newRow("trailing space") << "hopmat1.png ";
    QTest::newRow("inner space") << "hop mat1.png";
    // The length is given because the conversion would otherwise stop at the nul: 11 characters of
    // name plus the nul make 12.
    QTest::newRow("trailing nul") << QString::fromUtf8("hopmat1.png\0", 12);
    QTest::newRow("non-ASCII letter") << "héllo.png";
    // The three bytes are the UTF-8 form of a fullwidth h. The name looks like an accepted one but
    // is not plain ASCII.
    QTest::newRow("fullwidth letters") << QString::fromUtf8("\xef\xbd\x88opmat1.png");
    QTest::newRow("empty") << "";
    QTest::newRow("no suffix") << "hopmat1";
    QTest::newRow("suffix only") << ".png";
    QTest::newRow("other suffix") << "hopmat1.jpg";
    QTest::newRow("upper-case suffix") << "hopmat1.PNG";
    QTest::newRow("two suffixes") << "hopmat1.png.png";
    QTest::newRow("hidden file") << ".hopmat1.png";
    // The double file is chosen by the pixel ratio and cannot be asked for by name, even though it
    // exists in the folder.
    QTest::newRow("double file asked for") << "hopmat1@2x.png";
    QTest::newRow("percent") << "hopmat1%2e.png";
    QTest::newRow("resource path") << ":/joyra/fonts/x.png";
    // Windows reserves these names whatever the suffix, so opening one would reach a device
    // instead of a file.
    QTest::newRow("Windows device") << "CON.png";
    QTest::newRow("Windows device, lower case") << "nul.png";
    QTest::newRow("Windows port") << "com1.png";
    // 65 letters and the suffix make 69 characters. The longest name in acceptedNames_data() has
    // 60 + 4 = 64.
    QTest::newRow("too long") << QString(65, QLatin1Char('a')) + ".png";
}

void TestIcons::refusedNameGivesThePlaceholder()
{
    QFETCH(QString, fileName);
    QVERIFY(!isDevicePictureFileName(fileName));
    // A folder where the picture the name reaches for really exists, so only the refusal can give the placeholder.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("images/sub"));
    QVERIFY(QDir(root.path()).mkpath("images/a"));
    const QString images = root.filePath("images");
    QVERIFY(QFile::copy(joyra::test::buildPath("pictures") + QStringLiteral("/placeholder.png"),
                        images + "/placeholder.png"));
    for (const QString& path : {root.filePath("outside.png"), images + "/sub/inside.png", images + "/a/b",
                                images + "/hopmat1.png", images + "/hopmat1@2x.png", images + "/.hopmat1.png"})
        writeSolidPng(path, 96, Qt::red);
    setDevicePictureFolder(images);

    QVERIFY(samePicture(devicePicture(fileName, 48, 1.0), devicePicturePlaceholder(48, 1.0)));
    QVERIFY(samePicture(devicePicture(fileName, 48, 2.0), devicePicturePlaceholder(48, 2.0)));
}

void TestIcons::acceptedNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("floor pad") << "hopmat1.png";
    QTest::newRow("wall pad variant") << "hopmat27.png";
    QTest::newRow("dash and underscore") << "Munto_fire-engine.png";
    QTest::newRow("placeholder") << "placeholder.png";
    // A reserved device name is refused only as the whole name before the suffix, not as the
    // beginning of a longer one.
    QTest::newRow("device name inside a longer name") << "CONSOLE.png";
    QTest::newRow("64 characters") << QString(60, QLatin1Char('a')) + ".png";
}

void TestIcons::acceptedNames()
{
    QFETCH(QString, fileName);
    QVERIFY(isDevicePictureFileName(fileName));
}

void TestIcons::placeholderIsDrawnWithoutItsFile()
{
    QTemporaryDir empty;
    // Not even placeholder.png exists here, so the placeholder has to be drawn by the code. The
    // checks below expect an opaque grey centre, with red, green and blue equal, and a transparent
    // corner.
    setDevicePictureFolder(empty.path());
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = devicePicture("hopmat1.png", 48, ratio);
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(48, 48));
        QVERIFY(samePicture(pixmap, devicePicturePlaceholder(48, ratio)));
        const QImage image = pixmap.toImage();
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        QCOMPARE(centre.alpha(), 255);
        QVERIFY(centre.red() == centre.green() && centre.green() == centre.blue());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
}

void TestIcons::pictureIsCached()
{
    const QPixmap first = devicePicture("munto2.png", 48, 2.0);
    // Copies of one pixmap share their cache key, while a picture loaded again would get a new
    // one. Equal keys therefore show that the second call was served from the cache.
    QCOMPARE(devicePicture("munto2.png", 48, 2.0).cacheKey(), first.cacheKey());
    QVERIFY(devicePicture("munto2.png", 48, 1.0).cacheKey() != first.cacheKey());
    QVERIFY(devicePicture("munto2.png", 32, 2.0).cacheKey() != first.cacheKey());

    // A new folder is read afresh, never served from the cache of the old one.
    QTemporaryDir folder;
    // The file has the same name as the picture cached above but another colour, so a stale copy
    // would show at once.
    writeSolidPng(folder.filePath("munto2@2x.png"), 192, Qt::green);
    setDevicePictureFolder(folder.path());
    const QImage image = devicePicture("munto2.png", 48, 2.0).toImage();
    QCOMPARE(image.pixelColor(48, 48), QColor(Qt::green));
}

void TestIcons::defaultFolderHasThePictures()
{
    // The test runs from the build tree, where no assets/images sits beside it: the folder its environment names (the
    // source tree's) serves.
    QCOMPARE(QDir(devicePictureFolder()), QDir(joyra::test::buildPath("pictures")));
    for (const QString name : {"hopmat1", "hopmat2", "munto1", "munto2", "munto3", "munto4", "placeholder"}) {
        for (const QString suffix : {".png", "@2x.png"}) {
            const QImage image(devicePictureFolder() + "/" + name + suffix);
            QVERIFY2(!image.isNull(), qPrintable(name + suffix));
            const int side = suffix == ".png" ? 96 : 192;
            QCOMPARE(image.size(), QSize(side, side));
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        }
    }
}

void TestIcons::applicationIconAtEverySize_data()
{
    QTest::addColumn<int>("size");
    // The rows come from the application's own list, so a newly added size is tested without a
    // change here, and the .ico must then contain it too.
    for (const int size : applicationIconSizes())
        QTest::addRow("%d px", size) << size;
}

void TestIcons::applicationIconAtEverySize()
{
    QFETCH(int, size);
    const QIcon icon = applicationIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage drawn = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), QSize(size, size));
    // A rounded tile: the corner shows what is behind it, the middle is the drawing.
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(drawn.pixel(size / 2, size / 2)), 255);

    // Windows takes the same drawing from the .ico; one rendered from an older drawing would differ here.
    QImageReader ico(joyra::test::buildPath("pictures") + QStringLiteral("/icon/joyra-manager.ico"));
    QVERIFY2(ico.canRead(), qPrintable(ico.errorString()));
    QImage fromIco;
    for (int i = 0; i < ico.imageCount() && fromIco.isNull(); ++i) {
        QVERIFY(ico.jumpToImage(i));
        const QImage candidate = ico.read();
        if (candidate.size() == QSize(size, size))
            fromIco = candidate.convertToFormat(QImage::Format_ARGB32);
    }
    QVERIFY2(!fromIco.isNull(), "no picture of this size in the .ico");
    int differing = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = fromIco.pixel(x, y);
            if (qAlpha(a) != qAlpha(b) ||
                (qAlpha(a) > 0 && (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                                   std::abs(qBlue(a) - qBlue(b)) > 2)))
                ++differing;
        }
    }
    QCOMPARE(differing, 0);
}

QTEST_MAIN(TestIcons)
// The icon reads each drawing only when asked for a size; whatever is asked, it answers with the drawing, size and
// pixels that Qt's own icon of the same files gives, which read them all up front.
void TestIcons::applicationIconAnswersAsQtsFileIcon_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("16, exact") << QSize(16, 16) << 1.0;
    QTest::newRow("20, from the 24 drawing") << QSize(20, 20) << 1.0;
    QTest::newRow("100, from the 128 drawing") << QSize(100, 100) << 1.0;
    QTest::newRow("512, the largest, never scaled up") << QSize(512, 512) << 1.0;
    QTest::newRow("wide 64x32") << QSize(64, 32) << 1.0;
    QTest::newRow("32 at 150 %") << QSize(32, 32) << 1.5;
    QTest::newRow("16 at 200 %") << QSize(16, 16) << 2.0;
    QTest::newRow("1") << QSize(1, 1) << 1.0;
}

void TestIcons::applicationIconAnswersAsQtsFileIcon()
{
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    QIcon files;
    for (const int side : applicationIconSizes())
        files.addFile(QStringLiteral(":/joyra/icon/joyra-manager-%1.png").arg(side), QSize(side, side));
    const QIcon icon = applicationIcon();
    QCOMPARE(icon.availableSizes(), files.availableSizes());
    QCOMPARE(icon.actualSize(size), files.actualSize(size));
    const QPixmap drawn = icon.pixmap(size, ratio);
    const QPixmap expected = files.pixmap(size, ratio);
    QCOMPARE(drawn.size(), expected.size());
    QCOMPARE(drawn.devicePixelRatio(), expected.devicePixelRatio());
    QCOMPARE(drawn.toImage().convertToFormat(QImage::Format_ARGB32),
             expected.toImage().convertToFormat(QImage::Format_ARGB32));

    // Painted into a picture as a widget would paint it: the same pixels.
    const auto painted = [&](const QIcon& which) {
        QImage canvas((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        which.paint(&painter, QRect(QPoint(0, 0), size));
        painter.end();
        return canvas;
    };
    QCOMPARE(painted(icon), painted(files));
}

#include "tst_icons.moc"
