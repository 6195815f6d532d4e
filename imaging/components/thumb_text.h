#pragma once
// The texts of a thumbnail cell: the facts in its hint and the caption
// shortened to the cell's width.
#include "imaging/model/image_types.h"
#include "platform/date_time.h"

#include <QString>

#include <cstdint>

class QFontMetrics;

namespace thumbs {

// "2" .. "16384", "32 Kilo", "64 Kilo", "16 Million", or empty.
QString ColorCountText(int bitCount);
// "1024 bytes", "1.001 KB", "1.000 MB".
QString FileSizeText(uint64_t bytes);

struct TThumbFacts {
    QString fileName;  // without folder
    int32_t width = 0;
    int32_t height = 0;
    int bitCount = 0;
    uint64_t fileSize = 0;
    QString formatName;
    TzalCompress compression = CP_NONE;
    platform::TDateTime dateTime = 0;
};
// Six lines "label: value", one per fact.
QString ThumbHint(const TThumbFacts& facts);

// " name " when it fits in maxWidth; otherwise cut from the end and ended
// with ".. ", never below ".. " itself.
QString ThumbCaption(const QString& fileName, const QFontMetrics& metrics, int maxWidth);

}  // namespace thumbs
