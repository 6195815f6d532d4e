#pragma once
// One row per file format that has a class: what makes its format object,
// the extensions a file name is known by, the patterns of its entries in
// the open and save dialogs, and the fuzz target that reads it. The file
// manager, the dialog filters, the fuzz targets and the hostile-file tests
// all take their lists from here, so a new format is one row and its
// factory (plus its fuzz target's seeds and dictionary).
#include "imaging/formats/image_file.h"
#include "imaging/model/image_types.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the file manager passes to every object it makes.
struct TzalFormatOptions {
    bool tiffInvertBilevel = true;
    uint8_t jpegSampling = 1;
};

struct TzalFormatRow {
    TzalFileFormat format;
    // The class serving several formats is told which one it is made for.
    std::unique_ptr<TzalImageFile> (*make)(TzalFileFormat format, const TzalFormatOptions& options);
    // Lower case, separated by spaces. The dialogs' lists are the system's
    // own and do not always agree with what a name is recognised by.
    const char* extensions;
    const char* openPatterns;
    const char* savePatterns;
    // fuzz_<name> reads this format; empty where the target of the same
    // class already does.
    const char* fuzzTarget;
};

// In the order of the dialogs' entries, which the filter index counts.
std::span<const TzalFormatRow> FormatRows();
// nullptr for a format without a class.
const TzalFormatRow* FindFormatRow(TzalFileFormat format);
// Every format with a row and the all-formats entry (FF_DETECT): the
// entries the dialog filters list unless told otherwise.
TzalFileFormats TableFormats();
// The formats with a row in enumeration order, the order in which the
// readers are tried on a file the named reader does not know.
std::vector<TzalFileFormat> DetectionOrder();
// The object of a format; nullptr for a format without a class.
std::unique_ptr<TzalImageFile> MakeFormatObject(TzalFileFormat format, const TzalFormatOptions& options = {});

// The words of a space-separated list.
std::vector<std::string_view> Words(std::string_view list);
// A dialog entry's pattern part, " (*.a, *.b)|*.a;*.b|".
std::string FilterPatterns(std::string_view patterns);
// The all-formats entry's pattern part: every pattern and extension of
// every row, each once.
std::string AllFormatsPatterns();
