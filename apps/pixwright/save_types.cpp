#include "apps/pixwright/save_types.h"

#include "imaging/formats/image_file_mgr.h"

#include <QStringList>

TzalFileFormat SaveTypeFormat(const QString& filter, int filterIndex) {
    const QStringList parts = filter.split(u'|');
    const qsizetype patterns = qsizetype(filterIndex) * 2 - 1;
    if (filterIndex < 1 || patterns >= parts.size()) return FF_UNKNOWN;
    const QString first = parts[patterns].split(u';').first().trimmed();  // "*.png"
    return TzalImageFileMgr::GetFormatFromName(first.toStdString());
}

TSaveType SaveTypeOf(TzalFileFormat format, TzalImageFormat imageFormat) {
    switch (format) {
    case FF_GIF: return {QStringLiteral("gif"), true};
    case FF_CRI: return {QStringLiteral("cri"), false};
    case FF_JPEG: return {QStringLiteral("jpg"), true};
    case FF_PBM: return {QStringLiteral("pbm"), true};
    case FF_PGM: return {QStringLiteral("pgm"), true};
    case FF_PNG: return {QStringLiteral("png"), true};
    case FF_PPM: return {QStringLiteral("ppm"), true};
    case FF_SGI:
        if (imageFormat == IF_GREY8) return {QStringLiteral("bw"), true};
        if (imageFormat == IF_RGB32 || imageFormat == IF_RGBA32) return {QStringLiteral("rgba"), true};
        return {QStringLiteral("rgb"), true};
    case FF_TIFF: return {QStringLiteral("tif"), true};
    case FF_TGA: return {QStringLiteral("tga"), true};
    case FF_ICO: return {QStringLiteral("ico"), false};
    case FF_BMP: return {QStringLiteral("bmp"), true};
    case FF_DIB: return {QStringLiteral("dib"), true};
    case FF_PCX: return {QStringLiteral("pcx"), false};
    default: return {};
    }
}

namespace {

// Where the extension's dot is, or -1: a dot in a folder's name is none.
qsizetype ExtensionDot(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return dot > slash ? dot : -1;
}

}  // namespace

QString WithoutExtension(const QString& fileName) {
    const qsizetype dot = ExtensionDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

QString ReplaceExtension(const QString& fileName, const QString& extension) {
    if (extension.isEmpty()) return fileName;
    return WithoutExtension(fileName) + u'.' + extension;
}
