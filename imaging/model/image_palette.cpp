// The image's colour table and the palette mirrored from it.
#include "imaging/model/image.h"

#include "imaging/model/image_canvas.h"
#include "platform/color_table.h"

#include <algorithm>
#include <cstring>

using namespace platform;

// Refills logPalette_ and palette_ from the first ColorTableEntries() entries of bmiColors, so
// both mirror the table only after this runs.
void TzalImage::RebuildPalette() {
    const int n = ColorTableEntries();
    palette_.clear();
    logPalette_.palVersion = 0x300;
    logPalette_.palNumEntries = uint16_t(n);
    for (int i = 0; i < n; ++i) {
        logPalette_.palPalEntry[i] = ToPaletteEntry(info_->bmiColors[i]);
        palette_.push_back(logPalette_.palPalEntry[i]);
    }
}

// Reads up to maxIndex + 1 entries from the section's table, optionally copies them to colors, and
// returns them while also overwriting logPalette_. The result is empty for no section, a maxIndex
// outside 0..255 or a table that yields nothing.
HPALETTE TzalImage::CreateDIBPalette(RGBQUAD* colors, int maxIndex) {
    if (!dibHandle_ || maxIndex + 1 > 256 || maxIndex < 0) return {};
    RGBQUAD table[256];
    const int n = GetDIBColorTable(dibHandle_, 0, maxIndex + 1, table);
    if (n <= 0) return {};
    HPALETTE result;
    logPalette_.palVersion = 0x300;
    logPalette_.palNumEntries = uint16_t(n);
    for (int i = 0; i < n; ++i) {
        if (colors) colors[i] = table[i];
        logPalette_.palPalEntry[i] = ToPaletteEntry(table[i]);
        result.push_back(logPalette_.palPalEntry[i]);
    }
    return result;
}

// maxIndex is ignored: count alone decides how many entries, from index 0, are written.
// FreeContext runs even when the arguments are refused.
void TzalImage::SetDIBColors(const RGBQUAD* colors, int /*maxIndex*/, int count) {
    FreeContext();
    if (!dibHandle_ || !colors || count < 1 || count > 256) return;
    SetDIBColorTable(dibHandle_, 0, count, colors);
    formatCache_ = IF_NONE;
}

// Copies at most maxIndex + 1 entries. For example, a 256-entry palette with maxIndex 15 copies
// and returns 16.
int TzalImage::GetPaletteColors(const HPALETTE& palette, PALETTEENTRY* buffer, int maxIndex) {
    if (palette.empty() || !buffer || maxIndex < 0) return 0;
    const int n = std::min<int>(int(palette.size()), maxIndex + 1);
    std::copy_n(palette.begin(), n, buffer);
    return n;
}

// Only 1- to 8-bit images give a palette. Reading it also copies the section's table into
// bmiColors.
HPALETTE TzalImage::Palette() {
    if (bitCount_ == 0 || bitCount_ > 8) return {};
    FreeContext();
    return CreateDIBPalette(info_->bmiColors, 255);
}

// An empty palette changes no colour but still goes through Changed. Otherwise, entries past 256
// are dropped, and the rest become the first entries of bmiColors, logPalette_ and the section.
void TzalImage::SetPalette(HPALETTE palette) {
    if (palette.empty()) {
        Changed();
        return;
    }
    FreeContext();
    canvas_.reset();
    if (palette.size() > 256) palette.resize(256);
    palette_ = std::move(palette);
    const int n = int(palette_.size());
    for (int i = 0; i < n; ++i) info_->bmiColors[i] = ToRgbQuad(palette_[i]);
    logPalette_.palVersion = 0x300;
    logPalette_.palNumEntries = uint16_t(n);
    std::copy_n(palette_.begin(), n, logPalette_.palPalEntry);
    SetDIBColors(info_->bmiColors, 255, n);
    formatCache_ = IF_NONE;
    SetModified(true);
}

int TzalImage::GetPaletteEntries(LOGPALETTE* logPal) {
    if (palette_.empty()) return 0;
    const BITMAPINFOHEADER& h = info_->bmiHeader;
    // Up to 8 bits, the count is 2^bits regardless of biClrUsed, so 4 bits gives 16. Above 8 bits
    // it is biClrUsed, and 0 returns 0.
    const int count = h.biBitCount <= 8 ? (1 << h.biBitCount) : int(h.biClrUsed);
    if (count < 1 || count > 256) return 0;
    // A null logPal asks only for the count.
    if (!logPal) return count;
    logPal->palVersion = 0x300;
    logPal->palNumEntries = uint16_t(count);
    // peFlags is not written, so each entry keeps what the caller left there.
    for (int i = 0; i < count; ++i) {
        logPal->palPalEntry[i].peRed = info_->bmiColors[i].rgbRed;
        logPal->palPalEntry[i].peGreen = info_->bmiColors[i].rgbGreen;
        logPal->palPalEntry[i].peBlue = info_->bmiColors[i].rgbBlue;
    }
    return count;
}

void TzalImage::SetPaletteEntries(LOGPALETTE* logPal) {
    if (!logPal) return;
    FreeContext();
    // With zero entries, the section is left alone, but palette_ is still rebuilt from the
    // existing table.
    const int n = std::min<int>(logPal->palNumEntries, 256);
    for (int i = 0; i < n; ++i) info_->bmiColors[i] = ToRgbQuad(logPal->palPalEntry[i]);
    if (n > 0) SetDIBColors(info_->bmiColors, 255, n);
    RebuildPalette();
    formatCache_ = IF_NONE;
    logPal->palVersion = 0x300;
    SetModified(true);
}

// The ramp has the image's own table size. The returned pointer is to the member palette_, so a
// later palette change alters what it shows.
const HPALETTE* TzalImage::CreateGreyPalette() {
    const int n = ColorTableEntries();
    if (n == 0) return nullptr;
    FreeContext();
    const std::vector<RGBQUAD> ramp = GreyRamp(n);
    std::copy(ramp.begin(), ramp.end(), info_->bmiColors);
    SetDIBColors(info_->bmiColors, n - 1, n);
    RebuildPalette();
    formatCache_ = IF_NONE;
    SetModified(true);
    return &palette_;
}

// Squared RGB distance. For 255,0,0 against black and 200,0,0, the distances are 65025 and 3025,
// so index 1 is returned.
int TzalImage::GetNearestColorIndex(TColor color) const {
    const int n = ColorTableEntries();
    // -1 means no table to search, or a depth above 8 bits.
    if (n == 0 || bitCount_ > 8) return -1;
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    int best = 0;
    int bestDistance = 0x30000;  // above the largest possible distance
    for (int i = 0; i < n; ++i) {
        const RGBQUAD& q = info_->bmiColors[i];
        const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {  // the first of equal entries wins
            bestDistance = d;
            best = i;
        }
    }
    return best;
}
