/*
 * Keeps one table row per file format with a class, giving its factory, the extensions it is known
 * by, its open and save dialog patterns, and its fuzz target name. Lookups scan that table, and
 * the format set and detection order are derived from it. Dialog filter strings are built from the
 * space-separated pattern lists, which Words splits.
 */
#include "imaging/formats/format_table.h"

#include "imaging/formats/format_factories.h"

#include <algorithm>

namespace {

using Options = TzalFormatOptions;

// These adapters give every factory the one signature a row's function pointer needs. Only the
// TIFF and JPEG adapters read the options, and only MakePxM passes the format on, since one class
// serves three formats.
std::unique_ptr<TzalImageFile> MakeTIFF(TzalFileFormat, const Options& o) { return NewTIFFImage(o.tiffInvertBilevel); }
std::unique_ptr<TzalImageFile> MakeJPEG(TzalFileFormat, const Options& o) { return NewJPEGImage(o.jpegSampling); }
std::unique_ptr<TzalImageFile> MakePxM(TzalFileFormat f, const Options&) { return NewPxMImage(f); }
std::unique_ptr<TzalImageFile> MakePNG(TzalFileFormat, const Options&) { return NewPNGImage(); }
std::unique_ptr<TzalImageFile> MakeSGI(TzalFileFormat, const Options&) { return NewSGIImage(); }
std::unique_ptr<TzalImageFile> MakeTarga(TzalFileFormat, const Options&) { return NewTargaImage(); }
std::unique_ptr<TzalImageFile> MakeBmp(TzalFileFormat, const Options&) { return NewBmpImage(); }
std::unique_ptr<TzalImageFile> MakeICON(TzalFileFormat, const Options&) { return NewICONImage(); }
std::unique_ptr<TzalImageFile> MakePCX(TzalFileFormat, const Options&) { return NewPCXImage(); }

// format, factory, extensions, open dialog, save dialog, fuzz target
constexpr TzalFormatRow kRows[] = {
    {FF_CRI, MakeTIFF, "cri", "cri", "cri", ""},
    {FF_JPEG, MakeJPEG, "jpg jpeg", "jpg jpeg", "jpg jpeg", "jpeg"},
    {FF_PBM, MakePxM, "pbm", "pbm", "pbm", ""},
    {FF_PGM, MakePxM, "pgm", "pgm", "pgm", ""},
    {FF_PNG, MakePNG, "png", "png", "png", "png"},
    {FF_PPM, MakePxM, "ppm", "ppm", "ppm", "pnm"},
    {FF_SGI, MakeSGI, "bw rgb rgba sgi", "bw rgb rgba sgi", "bw rgb rgba sgi", "sgi"},
    {FF_TIFF, MakeTIFF, "tif tiff", "tif", "tif tiff", "tiff"},
    {FF_TGA, MakeTarga, "tga", "tga vda icb vst", "tga vda icb vst", "targa"},
    {FF_BMP, MakeBmp, "bmp rle", "bmp rle", "bmp", "bmp"},
    {FF_DIB, MakeBmp, "dib", "dib", "dib", ""},
    {FF_ICO, MakeICON, "ico", "ico", "ico", "icon"},
    {FF_PCX, MakePCX, "pcx", "pcx", "pcx", "pcx"},
};

}  // namespace

// The span covers the rows in table order, which is the order of the dialog entries.
std::span<const TzalFormatRow> FormatRows() { return kRows; }

// A linear scan that returns the first row with this format.
const TzalFormatRow* FindFormatRow(TzalFileFormat format) {
    for (const TzalFormatRow& row : kRows)
        if (row.format == format) return &row;
    return nullptr;
}

// Starts from FF_DETECT so that the all-formats entry is always included next to the formats that
// have rows.
TzalFileFormats TableFormats() {
    TzalFileFormats formats{FF_DETECT};
    for (const TzalFormatRow& row : kRows) formats.Include(row.format);
    return formats;
}

std::vector<TzalFileFormat> DetectionOrder() {
    std::vector<TzalFileFormat> order;
    for (const TzalFormatRow& row : kRows) order.push_back(row.format);
    // Sorts by enumeration value, so moving rows to reorder the dialogs does not change the order
    // in which readers are tried.
    std::sort(order.begin(), order.end());
    return order;
}

std::unique_ptr<TzalImageFile> MakeFormatObject(TzalFileFormat format, const TzalFormatOptions& options) {
    const TzalFormatRow* row = FindFormatRow(format);
    // The format is passed through so that a class serving several formats knows which one to be.
    return row ? row->make(format, options) : nullptr;
}

// The views point into `list`, so they are valid only while its storage lives. For example, "  jpg
// jpeg " gives {"jpg", "jpeg"}.
std::vector<std::string_view> Words(std::string_view list) {
    std::vector<std::string_view> words;
    while (!list.empty()) {
        const size_t start = list.find_first_not_of(' ');
        // A tail made only of spaces ends the loop with no empty word.
        if (start == std::string_view::npos) break;
        list.remove_prefix(start);
        // find returns npos for the last word, and min turns that into the rest of the list.
        const size_t end = std::min(list.find(' '), list.size());
        words.push_back(list.substr(0, end));
        list.remove_prefix(end);
    }
    return words;
}

// For example, "tif tiff" gives " (*.tif, *.tiff)|*.tif;*.tiff|", and an empty list gives " ()||".
std::string FilterPatterns(std::string_view patterns) {
    std::string shown, masks;
    for (std::string_view word : Words(patterns)) {
        // masks is empty only before the first word, so separators go between words and never in
        // front of the first.
        if (!masks.empty()) {
            shown += ", ";
            masks += ';';
        }
        shown += "*.";
        shown += word;
        masks += "*.";
        masks += word;
    }
    return " (" + shown + ")|" + masks + "|";
}

// The views in `seen` point into the rows' string literals, so they remain valid.
std::string AllFormatsPatterns() {
    std::vector<std::string_view> seen;
    std::string masks;
    auto add = [&](std::string_view list) {
        for (std::string_view word : Words(list)) {
            // Keeps only the first occurrence of each word across all rows. For example, the TIFF
            // row adds "tif" from its open patterns and then only "tiff" from its extensions.
            if (std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
            seen.push_back(word);
            masks += masks.empty() ? "*." : ";*.";
            masks += word;
        }
    };
    for (const TzalFormatRow& row : kRows) {
        add(row.openPatterns);
        add(row.extensions);
    }
    // The leading " |" leaves the shown part of this entry empty.
    return " |" + masks + "|";
}
