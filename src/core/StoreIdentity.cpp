#include "core/StoreIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace joyra {

namespace {

// The file system's own number for a file that has more than one name; empty for a file with one name, or where the
// number cannot be read.
QString sharedFileNumber(const QString& file)
{
#ifdef Q_OS_WIN
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(file).utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known || info.nNumberOfLinks < 2)
        return {};
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return QStringLiteral("file %1:%2").arg(info.dwVolumeSerialNumber).arg(index);
#else
    struct stat info
    {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0 || info.st_nlink < 2)
        return {};
    return QStringLiteral("file %1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
#endif
}

// The path with every link resolved, also where the file (or a link's target) does not exist yet.
QString canonicalPath(const QString& file)
{
    QFileInfo info(QFileInfo(file).absoluteFilePath());
    // A link to a file not made yet: follow the links by hand as far as they go.
    for (int hops = 0; hops < 32 && info.isSymLink() && !info.exists(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        path =
            folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
    }
#ifdef Q_OS_WIN
    path = path.toLower();
#endif
    return path;
}

QString hashOf(const QString& identity)
{
    const QByteArray hash = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(32));
}

} // namespace

QStringList storeIdentities(const QString& file)
{
    if (file.isEmpty())
        return {QStringLiteral("platform settings store")};
    QStringList identities{QStringLiteral("path ") + canonicalPath(file)};
    if (const QString number = sharedFileNumber(file); !number.isEmpty())
        identities << number;
    return identities;
}

QString storeServerName(const QString& identity)
{
    return QStringLiteral("joyra-manager-") + hashOf(identity);
}

QString storeLockPath(const QString& identity, const QString& suffix)
{
    return QDir::temp().filePath(storeServerName(identity) + suffix);
}

} // namespace joyra
