#include "apps/pixwright/save_types.h"

#include "imaging/formats/format_table.h"
#include "imaging/formats/image_file_mgr.h"

#include <QStringList>

TzalFileFormat SaveTypeFormat(const QString& filter, int filterIndex) {
    const QStringList parts = filter.split(u'|');
    const qsizetype patterns = qsizetype(filterIndex) * 2 - 1;
    if (filterIndex < 1 || patterns >= parts.size()) return FF_UNKNOWN;
    const QString first = parts[patterns].split(u';').first().trimmed();  // "*.png"
    return TzalImageFileMgr::GetFormatFromName(first.toStdString());
}

int SaveTypeIndexOf(const QString& filter, TzalFileFormat format) {
    if (format == FF_UNKNOWN) return 0;
    const qsizetype entries = filter.split(u'|').size() / 2;
    for (int index = 1; index <= entries; ++index)
        if (SaveTypeFormat(filter, index) == format) return index;
    return 0;
}

int FilterEntryIndex(const QString& filter, const QString& text) {
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (parts[i].trimmed() == text.trimmed()) return int(i / 2 + 1);
    return 0;
}

TzalFileFormat WrittenFormatOf(const QString& filter, const QString& fileName) {
    const TzalFileFormat format = TzalImageFileMgr::GetFormatFromName(fileName.toStdString());
    return SaveTypeIndexOf(filter, format) > 0 ? format : FF_UNKNOWN;
}

TSaveType SaveTypeOf(TzalFileFormat format, TzalImageFormat imageFormat) {
    // GIF has no class and so no row, but keeps its save type.
    if (format == FF_GIF) return {QStringLiteral("gif"), true};
    const TzalFormatRow* row = FindFormatRow(format);
    if (!row) return {};
    // A format's first name, but SGI's follows the image's channels.
    const std::string_view first = Words(row->extensions).front();
    QString extension = QString::fromLatin1(first.data(), qsizetype(first.size()));
    if (format == FF_SGI) {
        extension = imageFormat == IF_GREY8                                 ? QStringLiteral("bw")
                    : imageFormat == IF_RGB32 || imageFormat == IF_RGBA32 ? QStringLiteral("rgba")
                                                                          : QStringLiteral("rgb");
    }
    // These formats have nothing to choose in the save options dialog.
    const bool hasOptions = format != FF_CRI && format != FF_ICO && format != FF_PCX;
    return {extension, hasOptions};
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

QString SaveFileName(const QString& typed, const QString& filter, const QString& extension) {
    if (extension.isEmpty() || WrittenFormatOf(filter, typed) != FF_UNKNOWN) return typed;
    // Any other extension is part of the name ("photo.v2"): kept, not replaced.
    return (typed.endsWith(u'.') ? typed.chopped(1) : typed) + u'.' + extension;
}

QString ReplaceExtension(const QString& fileName, const QString& extension) {
    if (extension.isEmpty()) return fileName;
    return WithoutExtension(fileName) + u'.' + extension;
}
