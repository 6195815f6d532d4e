/*
 * Builds the texts of a thumbnail cell from the resource strings: a color count and a file size as
 * words, the six-line tooltip of a file's facts, and the caption cut to a pixel width.
 */
#include "imaging/components/thumb_text.h"

#include "imaging/model/res_str.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QStringList>

namespace thumbs {

namespace {

QString Res(int id) { return QString::fromStdString(LoadResString(id)); }

// Empty when the value cannot be decoded; otherwise the date in the default locale's short format
// and the time in its long one, joined by a space.
QString DateTimeText(platform::TDateTime value) {
    int year, month, day, hour, minute, second, msec;
    if (!platform::DecodeDateTime(value, year, month, day, hour, minute, second, msec)) return {};
    const QLocale locale;
    return locale.toString(QDate(year, month, day), QLocale::ShortFormat) + ' ' +
           locale.toString(QTime(hour, minute, second, msec), QLocale::LongFormat);
}

}  // namespace

QString ColorCountText(int bitCount) {
    // Counts up to 14 bits are spelled as numbers, e.g. 8 bits gives 1 << 8 = "256"; 15, 16, 24
    // and 32 bits use resource words, and any other count is empty.
    if (bitCount >= 1 && bitCount <= 14) return QString::number(1 << bitCount);
    switch (bitCount) {
    case 15: return Res(S32Kilo);
    case 16: return Res(S64Kilo);
    case 24:
    case 32: return Res(S16Million);
    default: return {};
    }
}

QString FileSizeText(uint64_t bytes) {
    // Each limit belongs to the smaller unit: 1024 gives "1024 bytes", 1025 gives 1025 / 1024 =
    // "1.001 KB", 1048576 still gives "1024.000 KB", and 1048577 gives "1.000 MB".
    if (bytes <= 1024) return QString::number(bytes) + ' ' + Res(SBytes);
    if (bytes <= 1048576) return QString::number(double(bytes) / 1024, 'f', 3) + ' ' + Res(SKiloBytes);
    return QString::number(double(bytes) / 1048576, 'f', 3) + ' ' + Res(SMegaBytes);
}

QString ThumbHint(const TThumbFacts& f) {
    const QString dimension = QString::number(f.width) + " x " + QString::number(f.height) + " x " +
                              ColorCountText(f.bitCount);
    const QStringList lines = {
        Res(SFileName) + ": " + f.fileName,
        Res(SDimension) + ": " + dimension,
        Res(SFileSize) + ": " + FileSizeText(f.fileSize),
        Res(SFileFormat) + ": " + f.formatName,
        Res(SCompression) + ": " + QString::fromStdString(CompressionNames[f.compression]),
        Res(SDateTime) + ": " + DateTimeText(f.dateTime),
    };
    return lines.join('\n');
}

QString ThumbCaption(const QString& fileName, const QFontMetrics& metrics, int maxWidth) {
    QString text = ' ' + fileName + ' ';
    if (metrics.horizontalAdvance(text) <= maxWidth) return text;
    while (metrics.horizontalAdvance(text) > maxWidth && text.size() > 3) text.chop(1);
    return text.left(std::max<qsizetype>(0, text.size() - 3)) + ".. ";
}

}  // namespace thumbs
