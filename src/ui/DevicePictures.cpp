#include "ui/DevicePictures.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace joyra {

namespace {

const QString placeholderFileName = QStringLiteral("placeholder.png");
// Our pictures are 192 px at most; anything far larger in the folder is not one of them.
constexpr int maximumSourceSide = 1024;
// No device name needs more, and Windows paths stay short.
constexpr qsizetype maximumFileNameLength = 64;

struct PictureFolder
{
    QString path;
    bool resolved = false;
    // Part of every cache key, so pictures from an earlier folder are never served again.
    int generation = 0;
};

PictureFolder& pictureFolder()
{
    static PictureFolder folder;
    return folder;
}

QString resolveDefaultFolder()
{
    const QString besideExecutable = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/images");
    if (QFileInfo(besideExecutable).isDir())
        return QDir::cleanPath(besideExecutable);
    // Installed on Linux: the executable in bin/, its pictures under share/ of the same installation.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../" JOYRA_INSTALLED_PICTURES_DIR);
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
    // A program run from the build tree away from the application (a test, a tool) is told where the source tree's
    // pictures are; no build-machine folder is compiled in. Without one, every picture is the drawn placeholder.
    return qEnvironmentVariable("JOYRA_DEVICE_PICTURES");
}

// Windows opens a device, not a file, for these names whatever their suffix.
bool isWindowsDeviceName(QStringView stem)
{
    static const QStringList names = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (names.contains(stem.toString(), Qt::CaseInsensitive))
        return true;
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
            stem.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive)) &&
           stem.at(3) >= QLatin1Char('0') && stem.at(3) <= QLatin1Char('9');
}

qreal sanitizedRatio(qreal devicePixelRatio)
{
    // A ratio from a screen is 1 to 4 or so; anything else is a caller's mistake, not a reason for a huge pixmap.
    if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0)
        return 1.0;
    return std::min(devicePixelRatio, qreal(8));
}

// Reads one PNG file of the folder; a null image when it is missing, unreadable or implausibly large.
QImage readPicture(const QString& folder, const QString& fileName)
{
    // No folder is not the file system's top.
    if (folder.isEmpty())
        return QImage();
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!QFileInfo(path).isFile())
        return QImage();
    QImageReader reader(path, "png");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maximumSourceSide || size.height() > maximumSourceSide)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    // The reader marks an "@2x" file as 2x; the pixels are what is scaled here, so count them as pixels.
    image.setDevicePixelRatio(1);
    return image;
}

// The source for a picture: the @2x file on a dense screen, the 1x file otherwise, the other one when it is missing.
QImage readSource(const QString& folder, const QString& fileName, qreal devicePixelRatio)
{
    const QString stem = fileName.chopped(4);
    const QString doubleName = stem + QStringLiteral("@2x.png");
    const QString& first = devicePixelRatio > 1 ? doubleName : fileName;
    const QString& second = devicePixelRatio > 1 ? fileName : doubleName;
    QImage image = readPicture(folder, first);
    if (image.isNull())
        image = readPicture(folder, second);
    return image;
}

// The image scaled smoothly into a transparent square of `side` pixels, kept in proportion and centred.
QPixmap squarePixmap(const QImage& source, int side, qreal devicePixelRatio)
{
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(square);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// The placeholder's last resort: a light grey rounded square, so a picture slot is never empty.
QPixmap drawnPlaceholder(int side, qreal devicePixelRatio)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
    const qreal inset = side / 24.0;
    const QRectF box = QRectF(0, 0, side, side).adjusted(inset, inset, -inset, -inset);
    painter.drawRoundedRect(box, side / 6.0, side / 6.0);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QString cacheKey(const QString& fileName, int logicalSize, qreal devicePixelRatio)
{
    return QStringLiteral("joyra/devicePicture/%1/%2/%3/%4")
        .arg(pictureFolder().generation)
        .arg(fileName)
        .arg(logicalSize)
        .arg(devicePixelRatio, 0, 'g', 6);
}

// Reads and scales a picture; a null pixmap when there is no such file.
QPixmap loadPicture(const QString& fileName, int logicalSize, qreal devicePixelRatio)
{
    const QImage source = readSource(devicePictureFolder(), fileName, devicePixelRatio);
    if (source.isNull())
        return QPixmap();
    return squarePixmap(source, qRound(logicalSize * devicePixelRatio), devicePixelRatio);
}

} // namespace

void setDevicePictureFolder(const QString& folder)
{
    PictureFolder& state = pictureFolder();
    state.path = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    state.resolved = !folder.isEmpty();
    ++state.generation;
}

QString devicePictureFolder()
{
    PictureFolder& state = pictureFolder();
    if (!state.resolved) {
        state.path = resolveDefaultFolder();
        state.resolved = true;
    }
    return state.path;
}

bool isDevicePictureFileName(const QString& fileName)
{
    if (fileName.size() > maximumFileNameLength || !fileName.endsWith(QLatin1String(".png")))
        return false;
    const QStringView stem = QStringView(fileName).chopped(4);
    if (stem.isEmpty() || isWindowsDeviceName(stem))
        return false;
    for (const QChar c : stem) {
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

QPixmap devicePicturePlaceholder(int logicalSize, qreal devicePixelRatio)
{
    if (logicalSize < 1)
        return QPixmap();
    const qreal ratio = sanitizedRatio(devicePixelRatio);
    const QString key = cacheKey(placeholderFileName, logicalSize, ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = loadPicture(placeholderFileName, logicalSize, ratio);
    if (pixmap.isNull())
        pixmap = drawnPlaceholder(qRound(logicalSize * ratio), ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap devicePicture(const QString& fileName, int logicalSize, qreal devicePixelRatio)
{
    if (logicalSize < 1)
        return QPixmap();
    const qreal ratio = sanitizedRatio(devicePixelRatio);
    if (!isDevicePictureFileName(fileName))
        return devicePicturePlaceholder(logicalSize, ratio);
    // A missing picture is cached as the placeholder too, so painting a long list does not ask the disk again.
    const QString key = cacheKey(fileName, logicalSize, ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = loadPicture(fileName, logicalSize, ratio);
    if (pixmap.isNull())
        pixmap = devicePicturePlaceholder(logicalSize, ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace joyra
