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
// The 1-based entry of filter that saves format, 0 when none does.
int SaveTypeIndexOf(const QString& filter, TzalFileFormat format);
// The 1-based entry of filter whose text is text (spaces around either
// aside), 0 when none is.
int FilterEntryIndex(const QString& filter, const QString& text);
// The format a file name's extension names when an entry of filter saves
// that format, else FF_UNKNOWN.
TzalFileFormat WrittenFormatOf(const QString& filter, const QString& fileName);
// The file a save writes for the name typed: the name itself when its
// extension names a format the filter saves (as desktop file dialogs
// take it), else the name with the chosen type's extension added.
QString SaveFileName(const QString& typed, const QString& filter, const QString& extension);
// A format's extension and options; SGI's extension follows the image's
// channels (imageFormat: the format of the image to be saved).
TSaveType SaveTypeOf(TzalFileFormat format, TzalImageFormat imageFormat);
// The name with its extension (the part after the last dot of its last
// part) replaced by "." + extension; unchanged for an empty extension.
QString ReplaceExtension(const QString& fileName, const QString& extension);
// The name without its extension.
QString WithoutExtension(const QString& fileName);
