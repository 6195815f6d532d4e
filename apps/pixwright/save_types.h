#pragma once
// The save dialog's file types: which format each entry of the write filter
// saves, the extension a saved file gets and whether the format has save
// options to choose.
#include "imaging/model/image_types.h"

#include <QString>

struct TSaveType {
    QString extension;  // without the dot; empty when the entry is unknown
    bool hasOptions = false;
};

// The format of the 1-based entry of a filter "Text|*.a;*.b|..."
// (FF_UNKNOWN outside the list): its first pattern names it.
TzalFileFormat SaveTypeFormat(const QString& filter, int filterIndex);
// A format's extension and options; SGI's extension follows the image's
// channels (imageFormat: the format of the image to be saved).
TSaveType SaveTypeOf(TzalFileFormat format, TzalImageFormat imageFormat);
// The name with its extension (the part after the last dot of its last
// part) replaced by "." + extension; unchanged for an empty extension.
QString ReplaceExtension(const QString& fileName, const QString& extension);
// The name without its extension.
QString WithoutExtension(const QString& fileName);
