/*
 * Holds the table of compression buttons behind each format's page of the save options dialog, and
 * derives from it what a save may use. OffersCompression and DefaultCompression search the table
 * by page, with DIB folded into BMP. StoredSaveOptions and StoreSaveOptions read and write each
 * format's last choices in one settings-store section per format. SaveOptionsFor combines these:
 * it keeps the options in hand when the table allows them, and otherwise falls back to stored
 * values and then to defaults.
 */
#include "apps/pixwright/save_choices.h"

#include "platform/registry.h"

#include <QString>
#include <algorithm>
#include <exception>

namespace {

using TChoice = TSaveChoice;

constexpr TzalImageFormats kJpeg = kJpegImages;
constexpr TzalImageFormats kBw{IF_BW};
constexpr TzalImageFormats kPackBits{IF_BW, IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB24};
constexpr TzalImageFormats kTarga{IF_GREY8, IF_PAL8, IF_RGB15, IF_RGB16, IF_RGB24, IF_RGB32, IF_RGBA32};
constexpr TzalImageFormats kGif = kGifImages;

// Rows of a page stay together and in display order, since DefaultCompression takes the first row
// of a page that is checked at start, else the page's first row. Fields follow TSaveChoice: page,
// button name, caption, compression tag, when it can be chosen, its picture formats (read only for
// Formats), and whether it is enabled and checked at start.
const TChoice kChoices[] = {
    {FF_CRI, "rbCRIUncompress", "Uncompressed", 0, TChoice::Always, {}, true, true},
    {FF_JPEG, "rbJPEGStandard", "Standard encoding", 21, TChoice::Formats, kJpeg, true, true},
    {FF_JPEG, "rbJPEGProgressive", "Progressive encoding", 22, TChoice::Formats, kJpeg, true, false},
    {FF_TIFF, "rbTIFFFaxCcitt3", "FAX, CCITT Group 3, 1-D", 16, TChoice::Formats, kBw, false, false},
    {FF_TIFF, "rbTIFFFaxCcitt3_2D", "FAX, CCITT Group 3, 2-D", 17, TChoice::Formats, kBw, false, false},
    {FF_TIFF, "rbTIFFFaxCcitt4", "FAX, CCITT Group 4", 18, TChoice::Formats, kBw, false, false},
    {FF_TIFF, "rbTIFFHuffmanRLE", "Huffman run length encoding", 14, TChoice::Formats, kBw, false, false},
    {FF_TIFF, "rbTIFFLZW", "LZW compression", 19, TChoice::Never, {}, false, false},
    {FF_TIFF, "rbTIFFPackBits", "Pack bits", 13, TChoice::Formats, kPackBits, false, false},
    {FF_TIFF, "rbTIFFUncompress", "Uncompressed", 0, TChoice::AnyImage, {}, false, true},
    {FF_TGA, "rbTGACompress", "Run length encoding", 3, TChoice::Formats, kTarga, false, false},
    {FF_TGA, "rbTGAUncompress", "Uncompressed", 0, TChoice::Formats, kTarga, false, true},
    {FF_BMP, "rbBMPRGB", "RGB, Uncompressed", 0, TChoice::AnyImage, {}, false, true},
    {FF_BMP, "rbBMP4RLE", "4 Bit run length encoding", 1, TChoice::Formats, {IF_GREY4, IF_PAL4}, false, false},
    {FF_BMP, "rbBMP8RLE", "8 Bit run length encoding", 2, TChoice::Formats, {IF_GREY8, IF_PAL8}, false, false},
    {FF_GIF, "rbGIFVersion87A", "Version 87 A", 24, TChoice::Formats, kGif, false, false},
    {FF_GIF, "rbGIFVersion89A", "Version 89 A", 25, TChoice::Formats, kGif, false, true},
    {FF_PBM, "rbPBMBinary", "Binary", 7, TChoice::Formats, kBw, false, false},
    {FF_PBM, "rbPBMASCII", "ASCII", 6, TChoice::Formats, kBw, false, false},
    {FF_PGM, "rbPGMBinary", "Binary", 11, TChoice::Formats, {IF_GREY8}, false, false},
    {FF_PGM, "rbPGMASCII", "ASCII", 10, TChoice::Formats, {IF_GREY8}, false, false},
    {FF_PPM, "rbPPMBinary", "Binary", 9, TChoice::Formats, {IF_RGB24}, false, false},
    {FF_PPM, "rbPPMASCII", "ASCII", 8, TChoice::Formats, {IF_RGB24}, false, false},
    {FF_PNG, "rbPNGStandard", "LZ, Standard", 26, TChoice::AnyImage, {}, false, false},
    {FF_PNG, "rbPNGProgressive", "LZ, Progressive", 26, TChoice::Never, {}, true, false},
    {FF_SGI, "rbSGIUncompressed", "Uncompressed", 0, TChoice::Formats, kJpeg, false, false},
    {FF_SGI, "rbSGIRLE", "Run length encoding", 5, TChoice::Formats, kJpeg, false, false},
};

// Quality and interlacing are read from the store only for these formats; other formats keep the
// values in start.
bool HasQuality(TzalFileFormat f) {
    return f == FF_CRI || f == FF_JPEG || f == FF_PNG || f == FF_TIFF || f == FF_ICO;
}
bool HasInterlace(TzalFileFormat f) { return f == FF_GIF || f == FF_JPEG || f == FF_PNG; }

}  // namespace

std::span<const TSaveChoice> SaveChoices() { return kChoices; }

bool ChoiceAllows(const TSaveChoice& choice, TzalImageFormat imageFormat) {
    switch (choice.when) {
    case TChoice::Always: return true;
    case TChoice::Never: return false;
    // Any image format but IF_NONE passes.
    case TChoice::AnyImage: return imageFormat != IF_NONE;
    case TChoice::Formats: return choice.formats.Contains(imageFormat);
    }
    // Reached only for a when value outside the four enumerators.
    return false;
}

TzalFileFormat OptionsPageOf(TzalFileFormat format) { return format == FF_DIB ? FF_BMP : format; }

bool OffersCompression(TzalFileFormat format, TzalCompress compression, TzalImageFormat imageFormat) {
    const TzalFileFormat page = OptionsPageOf(format);
    // Example: FF_DIB with compression 1 and an IF_PAL4 picture maps to the BMP page and finds
    // rbBMP4RLE, with tag 1 and IF_PAL4 among its formats, so the result is true. For an IF_RGB24
    // picture the same call gives false.
    return std::any_of(std::begin(kChoices), std::end(kChoices), [&](const TChoice& c) {
        return c.page == page && c.tag == int(compression) && ChoiceAllows(c, imageFormat);
    });
}

TzalCompress DefaultCompression(TzalFileFormat format) {
    const TzalFileFormat page = OptionsPageOf(format);
    const TChoice* first = nullptr;
    // FF_JPEG stops at rbJPEGStandard, which is checked at start, giving tag 21. FF_PNG has no
    // checked row and takes its first, tag 26. A format with no rows, such as FF_PCX, falls
    // through to CP_NONE.
    for (const TChoice& c : kChoices) {
        if (c.page != page) continue;
        if (c.checkedAtStart) return TzalCompress(c.tag);
        if (!first) first = &c;
    }
    return first ? TzalCompress(first->tag) : CP_NONE;
}

const char* SaveOptionsKey() { return "\\SOFTWARE\\Veltrane\\zalImaging\\Compress\\"; }

const char* OptionsSection(TzalFileFormat format) {
    switch (format) {
    case FF_GIF: return "GIF";
    case FF_CRI: return "CRI";
    case FF_JPEG: return "JPEG";
    case FF_PBM: return "PBM";
    case FF_PGM: return "PGM";
    case FF_PNG: return "PNG";
    case FF_PPM: return "PPM";
    case FF_SGI: return "SGI";
    case FF_TIFF: return "TIFF";
    case FF_TGA: return "TARGA";
    case FF_ICO: return "ICO";
    case FF_BMP:
    case FF_DIB: return "BMP";
    default: return "";
    }
}

TSaveOptions StoredSaveOptions(TzalFileFormat format, TSaveOptions start) {
    const QString section = QString::fromLatin1(OptionsSection(format));
    // A format without a section returns start untouched and never opens the store.
    if (section.isEmpty()) return start;
    platform::TRegistryIniFile ini(QString::fromLatin1(SaveOptionsKey()), platform::HKEY_LOCAL_MACHINE);
    TSaveOptions stored = start;
    // Missing keys fall back to the format's default compression, quality 100 and interlacing on.
    stored.compression = TzalCompress(ini.ReadInteger(section, "C", int(DefaultCompression(format))));
    if (HasQuality(format)) stored.quality = uint16_t(ini.ReadInteger(section, "Q", 100));
    if (HasInterlace(format)) stored.interlaced = ini.ReadBool(section, "I", true);
    // These formats have one way of writing; what is stored names none.
    if (format == FF_CRI || format == FF_ICO) stored.compression = CP_NONE;
    return stored;
}

void StoreSaveOptions(TzalFileFormat format, const TSaveOptions& options) {
    platform::TRegistryIniFile ini(QString::fromLatin1(SaveOptionsKey()), platform::HKEY_LOCAL_MACHINE);
    const QString section = QString::fromLatin1(OptionsSection(format));
    const int c = int(options.compression);
    // Each format keeps what its page shows; CRI's compression has a key
    // of its own, which is never read back (CRI writes one way only).
    switch (format) {
    // FF_ICO and any format not listed write nothing, even where OptionsSection gives them a
    // section.
    case FF_GIF:
        ini.WriteInteger(section, "C", c);
        ini.WriteBool(section, "I", options.interlaced);
        break;
    case FF_CRI: ini.WriteInteger(section, "c", c); break;
    case FF_JPEG:
        ini.WriteInteger(section, "C", c);
        ini.WriteInteger(section, "Q", options.quality);
        ini.WriteBool(section, "I", options.interlaced);
        break;
    case FF_PNG:
        ini.WriteInteger(section, "C", c);
        ini.WriteInteger(section, "Q", options.quality);
        break;
    case FF_PBM:
    case FF_PGM:
    case FF_PPM:
    case FF_SGI:
    case FF_TIFF:
    case FF_TGA:
    case FF_BMP:
    case FF_DIB: ini.WriteInteger(section, "C", c); break;
    default: break;
    }
}

TSaveOptions SaveOptionsFor(TzalFileFormat format, TzalImageFormat imageFormat, TSaveOptions inHand) {
    const auto withQuality = [](TSaveOptions options) {
        // Quality is clamped to 1..100 on every path out: 0 becomes 1 and 250 becomes 100.
        options.quality = uint16_t(std::clamp<int>(options.quality, 1, 100));
        return options;
    };
    // Options the page can offer for this picture are used as they are, apart from the quality
    // clamp.
    if (OffersCompression(format, inHand.compression, imageFormat)) return withQuality(inHand);
    // The options in hand belong to another format: the page's own values
    // replace them all, not the compression alone.
    TSaveOptions options{DefaultCompression(format), 100, inHand.interlaced};
    // If the settings store throws, the format's defaults built above are used as they stand.
    try {
        options = StoredSaveOptions(format, options);
    } catch (const std::exception&) {
    }
    // The stored compression is checked again because it may not suit this picture. Example: TIFF
    // PackBits (13) is stored and the picture is IF_RGB32, which kPackBits lacks, so the
    // compression falls back to TIFF's default, tag 0.
    if (!OffersCompression(format, options.compression, imageFormat)) options.compression = DefaultCompression(format);
    return withQuality(options);
}
