#pragma once
// What each file format's save options offer: the compressions on its page
// of the save options dialog, for which pictures each can be chosen, and
// the values a page starts with. The dialog shows them; a save made without
// the dialog follows the same rules, so that a format is never asked for a
// compression it cannot write.
#include "imaging/model/image_types.h"

#include <cstdint>
#include <span>

// One compression button of a page and when it can be chosen.
struct TSaveChoice {
    enum TWhen : uint8_t { Formats, AnyImage, Never, Always };
    TzalFileFormat page;
    const char* name;
    const char* caption;
    int tag;  // the compression
    TWhen when;
    TzalImageFormats formats;
    bool enabledAtStart;
    bool checkedAtStart;
};

// The pictures JPEG's and GIF's choices can be made for (their quality and
// interlacing follow them).
inline constexpr TzalImageFormats kJpegImages{IF_GREY8, IF_RGB24, IF_RGB32, IF_RGBA32};
inline constexpr TzalImageFormats kGifImages{IF_BW, IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8};

// Every page's buttons, page by page in the order they show.
std::span<const TSaveChoice> SaveChoices();
// Whether the button can be chosen for a picture of imageFormat.
bool ChoiceAllows(const TSaveChoice& choice, TzalImageFormat imageFormat);
// The page that holds a format's choices (DIB files share BMP's).
TzalFileFormat OptionsPageOf(TzalFileFormat format);
// Whether format's page offers compression for a picture of imageFormat.
bool OffersCompression(TzalFileFormat format, TzalCompress compression, TzalImageFormat imageFormat);

struct TSaveOptions {
    TzalCompress compression = CP_NONE;
    uint16_t quality = 100;
    bool interlaced = false;
};

// The compression a format writes when nothing else is chosen: that of
// the button its page starts on, else of the page's first button (CP_NONE
// for a format without a page).
TzalCompress DefaultCompression(TzalFileFormat format);
// The settings-store key that holds one section per format, and the
// section of a format ("" for formats with none).
const char* SaveOptionsKey();
const char* OptionsSection(TzalFileFormat format);
// The values format's page starts with: those last chosen for it, else
// the format's defaults; values the format has none of stay as in start.
// Throws what the settings store throws.
TSaveOptions StoredSaveOptions(TzalFileFormat format, TSaveOptions start);
// Keeps the options chosen for format, those of them its page starts
// with next time. Throws what the settings store throws.
void StoreSaveOptions(TzalFileFormat format, const TSaveOptions& options);

// The options a save in format uses for a picture of imageFormat: those in
// hand when the format offers their compression for the picture (a choice
// made in the dialog, or the picture's own from a file of that kind);
// otherwise the values the format's page starts with, their compression
// the format's default when the picture cannot take it either.
TSaveOptions SaveOptionsFor(TzalFileFormat format, TzalImageFormat imageFormat, TSaveOptions inHand);
