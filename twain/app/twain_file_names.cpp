#include "twain/app/twain_intf.h"

#include "platform/path_mapper.h"
#include "platform/temp_folder.h"
#include "twain/protocol/twain_constants.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the name part of a path starts: after its last separator. Drive
// paths use backslashes.
qsizetype NameStart(const QString& fileName) {
    return std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\')) + 1;
}

// The extension's dot in the name part, or -1.
qsizetype ExtensionDot(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= NameStart(fileName) ? dot : -1;
}

struct FormatExt {
    int format;
    const char* ext;
};

// Read in this order, so the first row of a format gives its extension.
constexpr FormatExt kFormatExts[] = {
    {TWFF_TIFF, "tif"}, {TWFF_TIFFMULTI, "tif"}, {TWFF_PICT, "pct"},  {TWFF_BMP, "bmp"},
    {TWFF_XBM, "xbm"},  {TWFF_JFIF, "jpg"},      {TWFF_SPIFF, "jpg"}, {TWFF_EXIF, "jpg"},
    {TWFF_FPX, "fpx"},  {TWFF_PNG, "png"},
};

// Only these extensions name a format; the multi-page and the two other
// JPEG forms are chosen by the application, never guessed from a name.
constexpr int kExtFormats[] = {TWFF_TIFF, TWFF_PICT, TWFF_XBM, TWFF_BMP, TWFF_JFIF, TWFF_FPX, TWFF_PNG};

// A fresh name in the program's private temporary folder: made with
// O_EXCL so nobody else can have it, then let go so the source can write it.
// Empty when there is no such folder.
QString FreshTemporaryName(const QString& ext) {
    const std::string folder = platform::PrivateTempFolder();
    if (folder.empty()) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = folder + "/TWNXXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return {};
        ::close(fd);
        ::unlink(pattern.c_str());
        // The name is lower-cased with the extension added: that one must
        // be free as well.
        const QString name = TzalTWAINIntf::RemoveFileExt(QFile::decodeName(pattern.c_str())) + "." + ext;
        if (!QFileInfo::exists(name)) return name;
    }
    return {};
}

}  // namespace

int TzalTWAINIntf::FileExtToFormat(const QString& fileName) {
    const qsizetype dot = ExtensionDot(fileName);
    if (dot < 0) return TWFF_NONE;
    const QString ext = fileName.mid(dot + 1).toLower();
    for (const int format : kExtFormats)
        if (ext == FormatToFileExt(format)) return format;
    return TWFF_NONE;
}

QString TzalTWAINIntf::FormatToFileExt(int format) {
    for (const FormatExt& row : kFormatExts)
        if (row.format == format) return QString::fromLatin1(row.ext);
    return {};
}

QString TzalTWAINIntf::RemoveFileExt(const QString& fileName) {
    const qsizetype start = NameStart(fileName);
    const qsizetype dot = ExtensionDot(fileName);
    const QString name = fileName.mid(start, dot < 0 ? -1 : dot - start);
    // Folders keep their case: on this system they are other folders.
    return fileName.left(start) + name.toLower();
}

QString TzalTWAINIntf::MakeTransferFileName(const QString& fileName, const QString& ext) {
    const QString name = platform::IsDrivePath(fileName) ? platform::MapDrivePath(fileName) : fileName;
    if (name.isEmpty()) return FreshTemporaryName(ext);
    const qsizetype start = NameStart(name);
    const QString folder = start > 0 ? name.left(start) : QStringLiteral(".");
    if (!QFileInfo(folder).isDir()) return FreshTemporaryName(ext);
    return RemoveFileExt(name) + "." + ext;
}

bool TzalTWAINIntf::TransferFileExists(const QString& fileName) {
    const QString name = platform::IsDrivePath(fileName) ? platform::MapDrivePath(fileName, false) : fileName;
    if (name.isEmpty()) return false;
    const QString stem = RemoveFileExt(name);
    for (const FormatExt& row : kFormatExts)
        if (QFileInfo::exists(stem + u'.' + QLatin1String(row.ext))) return true;
    return false;
}

bool TzalTWAINIntf::CanWriteTransferFile(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(fileName);
    // An existing file is only asked; it may hold the last scan. A folder
    // or a device of that name is no file to scan into.
    struct stat info {};
    if (::stat(path.constData(), &info) == 0) return S_ISREG(info.st_mode) && ::access(path.constData(), W_OK) == 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(path.constData());
    return true;
}
