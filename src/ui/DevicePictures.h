#pragma once

#include <QPixmap>
#include <QString>

namespace joyra {

// Device pictures are PNG files in one folder: `name.png` at 96 px and `name@2x.png` at 192 px.
// The names come from device records, so they are taken only as plain tokens (isDevicePictureFileName).
// GUI thread only, after the QGuiApplication exists.

// Uses this folder from now on instead of the default, and forgets the cached pictures (tests, benchmarks).
// An empty folder goes back to the default: next to the executable, else the installed pictures, else the folder
// JOYRA_DEVICE_PICTURES names (set for the tests, which run from the build tree).
void setDevicePictureFolder(const QString& folder);
// The folder pictures are read from, resolved on first use.
QString devicePictureFolder();

// True for ASCII letters, digits, '-' and '_' followed by one ".png", and nothing else:
// no separator, no dot of its own, no Windows device name.
bool isDevicePictureFileName(const QString& fileName);

// The picture, logicalSize x logicalSize device-independent pixels at devicePixelRatio, scaled smoothly and cached.
// The placeholder when the name is refused or the file is missing or unreadable; a null pixmap when logicalSize < 1.
QPixmap devicePicture(const QString& fileName, int logicalSize, qreal devicePixelRatio);
// The placeholder picture: placeholder.png, or a grey rounded square when even that file is missing.
QPixmap devicePicturePlaceholder(int logicalSize, qreal devicePixelRatio);

} // namespace joyra
