// Histograms and lookup-table tone operations of the colour component.
// Palette images change through their colour table; all others through
// their pixel bytes.
#include "imaging/processing/color_pixels.h"
#include "imaging/processing/image_color.h"
#include "imaging/processing/color_histogram.h"
#include "imaging/processing/color_lut_rows.h"
#include "imaging/processing/kernel_buffer.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using platform::ClampByte;
using platform::Round;

namespace {

// Formats whose pixels are indices into a colour table, so tone operations rewrite the table and
// leave the pixel bytes alone; IF_GREY8 is not among them and is mapped through its pixel bytes.
bool IsTableFormat(TzalImageFormat f) { return f == IF_GREY4 || f == IF_PAL4 || f == IF_PAL8; }
bool IsTrueColour(TzalImageFormat f) { return f == IF_RGB24 || f == IF_RGB32 || f == IF_RGBA32; }

// The number of table entries for a table format: 16 for 4-bit images and 256 for 8-bit ones.
int TableEntries(TzalImage& image) { return 1 << image.BitCount(); }

}  // namespace

// The source and a result of its size and format (or the source itself).
bool TzalImageColor::ToneImages(TzalImage*& source, TzalImage*& result) {
    // Fills both out-parameters even when it returns false. A result that is the source always
    // passes; a separate result must match the source's size and bit count, though its format is
    // not compared.
    source = GetSourceImage(0);
    result = ResultImage();
    if (!source || !result || source->Empty() || result->Empty()) return false;
    if (result == source) return true;
    return processing::SameSize(*source, *result) && result->BitCount() == source->BitCount();
}

// The red, green and blue counts come from CountChannels over the source's pixels; each intensity
// bin is then the mean of the three channel counts at that level.
void TzalImageColor::ComputeHistogram() {
    Guarded([&] {
        TzalImage* source = GetSourceImage(0);
        TzalImage* result = ResultImage();
        if (!source || !result || source->Empty() || result->Empty()) return;
        if (!redHistogram_) {
            // All four or none: a later call trusts the first to mean the rest.
            auto green = std::make_unique<uint32_t[]>(256);
            auto blue = std::make_unique<uint32_t[]>(256);
            auto intensity = std::make_unique<uint32_t[]>(256);
            // Red is assigned only after the other three allocations have succeeded, so if any of
            // them throws, redHistogram_ stays null and the next call allocates all four again.
            redHistogram_ = std::make_unique<uint32_t[]>(256);
            greenHistogram_ = std::move(green);
            blueHistogram_ = std::move(blue);
            intensityHistogram_ = std::move(intensity);
        }
        uint32_t* red = redHistogram_.get();
        uint32_t* green = greenHistogram_.get();
        uint32_t* blue = blueHistogram_.get();
        // The arrays are reused between calls, so every bin is zeroed before counting; otherwise a
        // second image would add to the first one's counts.
        for (uint32_t* h : {red, green, blue, intensityHistogram_.get()}) std::fill_n(h, 256, 0u);
        processing::PixelReader reader;
        // The reader is bound only to test that the source's depth can be read. On failure the
        // histograms stay zeroed and the error is EC_COLORDEPTH.
        if (!reader.Bind(*source, true)) {
            SetError(EC_COLORDEPTH);
            return;
        }
        processing::CountChannels(*source, red, green, blue);
        // The sum is taken in 64 bits because three 32-bit counts can overflow 32 bits; for
        // example, counts 10, 20 and 33 give (63) / 3 = 21.
        for (int i = 0; i < 256; ++i)
            intensityHistogram_[i] = uint32_t((uint64_t(red[i]) + green[i] + blue[i]) / 3);
    });
}

// Each table maps a channel value 0..255 to its new value, and the branch is chosen by the
// source's format. Grey images use only the red table; table formats change their colour table;
// true-colour formats change each pixel's first three bytes.
void TzalImageColor::ApplyLUT(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]) {
    Guarded([&] {
        TzalImage *source, *result;
        if (!ToneImages(source, result)) return;
        const TzalImageFormat format = source->ImageFormat();
        const int32_t w = source->Width(), h = source->Height();
        // Rows are walked bottom first, the order they lie in memory, so that
        // the reads run forward from one row into the next as prefetchers
        // expect; top first jumps back two rows at every row's end.
        if (format == IF_GREY8) {
            // A grey pixel is looked up in the red table alone; the green and blue tables are not
            // read.
            const processing::color::ByteLookup lookup(red, HasMMX());
            for (int32_t y = h - 1; y >= 0; --y) lookup(source->ScanLine(y), result->ScanLine(y), size_t(w));
        } else if (format == IF_RGB24) {
            // One table for all three channels (as brightness, contrast and
            // gamma give) looks the row up as plain bytes.
            const bool oneTable = std::memcmp(red, green, 256) == 0 && std::memcmp(red, blue, 256) == 0;
            if (oneTable) {
                const processing::color::ByteLookup lookup(red, HasMMX());
                // An RGB24 row holds 3 * w pixel bytes, and all of them go through the same table.
                // Any padding at the row's end is not touched.
                for (int32_t y = h - 1; y >= 0; --y) lookup(source->ScanLine(y), result->ScanLine(y), 3 * size_t(w));
            } else {
                // The tables are passed blue first because pixel bytes lie in blue, green, red
                // order, as the true-colour branch below also shows.
                for (int32_t y = h - 1; y >= 0; --y)
                    processing::color::LookupPixels24(source->ScanLine(y), result->ScanLine(y), w, blue, green, red);
            }
        } else if (IsTableFormat(format)) {
            // The pixel indices are copied unchanged into a separate result; only the result's
            // colour table is rewritten.
            if (result != source)
                std::memcpy(result->Bits(), source->Bits(), source->BitmapInfo()->bmiHeader.biSizeImage);
            platform::LOGPALETTE pal;
            const int n = TableEntries(*source);
            pal.palNumEntries = uint16_t(n);
            for (int i = 0; i < n; ++i) {
                const platform::RGBQUAD& q = source->BitmapInfo()->bmiColors[i];
                // Each entry's red, green and blue values go through their own table, and the
                // flags byte is 0.
                pal.palPalEntry[i] = platform::PALETTEENTRY{red[q.rgbRed], green[q.rgbGreen], blue[q.rgbBlue], 0};
            }
            result->SetPaletteEntries(&pal);
        } else if (IsTrueColour(format)) {
            // A step of 3 or 4 bytes per pixel. In 32-bit formats the fourth byte is not written,
            // so a separate result keeps its own value there.
            const int step = source->BitCount() / 8;
            for (int32_t y = h - 1; y >= 0; --y) {
                const uint8_t* in = source->ScanLine(y);
                uint8_t* out = result->ScanLine(y);
                for (int32_t x = 0; x < w; ++x, in += step, out += step) {
                    out[0] = blue[in[0]];
                    out[1] = green[in[1]];
                    out[2] = red[in[2]];
                }
            }
        } else {
            // Formats with no branch, such as IF_BW, change nothing and report EC_COLORDEPTH.
            SetError(EC_COLORDEPTH);
        }
    });
}

// Each channel's table maps level i to clamp(round(i * gain + offset)). For example, gain 1.5 and
// offset -20 send 100 to 130 and 200 to 280, which is clamped to 255.
void TzalImageColor::ApplyGainOffset(double redGain, double redOffset, double greenGain, double greenOffset,
                                     double blueGain, double blueOffset) {
    uint8_t tables[3][256];
    const double gains[3] = {redGain, greenGain, blueGain};
    const double offsets[3] = {redOffset, greenOffset, blueOffset};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) tables[c][i] = ClampByte(Round(i * gains[c] + offsets[c]));
    ApplyLUT(tables[0], tables[1], tables[2]);
}

// The result of BrightnessContrast and Gamma, made like the source when
// there is none; false when there is no result with pixels to write.
bool TzalImageColor::PrepareToneResult(TzalImage* source) {
    // With no result, one is created like the source. An image of 8 bits or fewer also gets the
    // source's palette, so its indices keep their meaning.
    if (!ResultImage()) {
        TzalImage* made = CreateLike(source, source->ImageFormat());
        SetCreatedResult(made);
        if (made && source->BitCount() <= 8) made->SetPalette(source->Palette());
    }
    // This covers a CreateLike that returned null. A result that exists but is empty returns false
    // without setting an error.
    if (!ResultImage()) {
        SetError(EC_NORESULT);
        return false;
    }
    return !ResultImage()->Empty();
}

// The table applied to the result BrightnessContrast or Gamma prepared.
TzalImage* TzalImageColor::ToneResult(const uint8_t table[256]) {
    ApplyLUT(table, table, table);
    // ApplyLUT can set EC_COLORDEPTH, so the result is returned only while the error is still
    // EC_OK.
    return Error() == EC_OK ? ResultImage() : nullptr;
}

namespace {
// The formats that BrightnessContrast and Gamma accept; IF_BW is not among them.
constexpr TzalImageFormats kToneFormats{IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB24, IF_RGB32, IF_RGBA32};
}

TzalImage* TzalImageColor::BrightnessContrast(int brightness, int contrast) {
    return Guarded([&]() -> TzalImage* {
        // The error is cleared first, so the Error() checks below report this call only.
        SetError(EC_OK);
        if (!CheckSource(0, kToneFormats)) return nullptr;
        TzalImage* source = GetSourceImage(0);
        if (!PrepareToneResult(source)) return nullptr;
        ComputeHistogram();
        if (Error() != EC_OK) return nullptr;
        const TzalImageFormat format = source->ImageFormat();
        // For grey formats only the red counts decide whether a level is used.
        const bool greyOnly = format == IF_GREY4 || format == IF_GREY8;
        auto used = [&](int i) {
            return redHistogram_[i] != 0 || (!greyOnly && (greenHistogram_[i] != 0 || blueHistogram_[i] != 0));
        };
        // lo is the lowest used level and hi the highest. When nothing is used, lo stays 256; hi
        // stays 0 when only level 0 is used, because its loop stops at 1.
        int lo = 256, hi = 0;
        for (int i = 0; i < 256; ++i)
            if (used(i)) {
                lo = i;
                break;
            }
        for (int i = 255; i >= 1; --i)
            if (used(i)) {
                hi = i;
                break;
            }
        // d is the midpoint of the used range; contrast stretches or compresses levels around it.
        const double d = lo + (hi - lo) / 2.0;
        // The clamp keeps 255 - contrast at least 1 and keeps (contrast + 255) / 255 above 0, so e
        // ranges from 1/255 to 255.
        contrast = std::clamp(contrast, -254, 254);
        const double e = contrast == 0 ? 1.0 : contrast < 0 ? (contrast + 255) / 255.0 : 255.0 / (255 - contrast);
        uint8_t table[256];
        // e * k - (d * e - d) equals d + e * (k - d), and brightness is added after rounding. For
        // example, lo 20 and hi 220 give d = 120; contrast 128 gives e = 255 / 127 ≈ 2.008; level
        // 150 maps to 180.24, rounded to 180, plus brightness 10 gives 190.
        for (int k = 0; k < 256; ++k) table[k] = ClampByte(brightness + Round(e * k - (d * e - d)));
        return ToneResult(table);
    });
}

TzalImage* TzalImageColor::Gamma(double value) {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        if (!CheckSource(0, kToneFormats)) return nullptr;
        if (!(value > 0)) {  // also NaN: the exponent 1 / value is meaningless
            SetError(EC_UNKNOWNPARAMETER);
            return nullptr;
        }
        TzalImage* source = GetSourceImage(0);
        if (!PrepareToneResult(source)) return nullptr;
        uint8_t table[256];
        for (int i = 0; i < 256; ++i) {
            const double x = i / 255.0;
            // The level is normalised to 0..1 and raised to 1 / value, so values above 1 brighten.
            // For example, value 2 sends level 64 to sqrt(0.251) * 255 ≈ 127.8, rounded to 128.
            const double v = x == 0 ? 0 : std::pow(x, 1 / value);
            table[i] = ClampByte(Round(255 * v));
        }
        return ToneResult(table);
    });
}

// Unlike the tone methods, Stretch creates no result; ToneImages fails when there is none.
void TzalImageColor::Stretch() {
    Guarded([&] {
        TzalImage *source, *result;
        if (!ToneImages(source, result)) return;
        processing::PixelReader reader;
        if (!reader.Bind(*source, true)) {
            SetError(EC_COLORDEPTH);
            return;
        }
        // One minimum and one maximum are taken over the red, green and blue of every pixel, so
        // all channels are stretched by the same table.
        int mn = 255, mx = 0;
        for (int32_t y = 0; y < source->Height(); ++y) {
            const uint8_t* row = source->ScanLine(y);
            for (int32_t x = 0; x < source->Width(); ++x) {
                const processing::Rgb c = reader.At(row, x);
                mn = std::min({mn, c.r, c.g, c.b});
                mx = std::max({mx, c.r, c.g, c.b});
            }
        }
        // The image is left as it is when it already spans 0..255 or holds a single level, since
        // mn >= mx would make the scale divide by zero or go negative.
        if ((mn == 0 && mx == 255) || mn >= mx) return;
        const double s = 255.0 / (mx - mn);
        uint8_t table[256];
        // mn maps to 0 and mx to 255. For example, mn 50 and mx 200 give s = 1.7, and level 110
        // maps to 187 - 85 = 102.
        for (int k = 0; k < 256; ++k) table[k] = ClampByte(Round(k * s - mn * s));
        ApplyLUT(table, table, table);
    });
}

void TzalImageColor::Equalize() {
    Guarded([&] {
        TzalImage *source, *result;
        if (!ToneImages(source, result)) return;
        ComputeHistogram();
        // Returns when the histogram could not be filled.
        if (!redHistogram_ || Error() == EC_COLORDEPTH) return;
        const double n = double(source->Width()) * source->Height();
        // x turns a cumulative count into a level on a 0..256 scale. Colour counts add three
        // channels per pixel, so their total is 3n and the factor is x / 3.
        const double x = (1 / n) * 256;
        const bool grey = source->ImageFormat() == IF_GREY8;
        uint8_t table[256];
        uint64_t sum = 0;
        for (int i = 0; i < 256; ++i) {
            // Colour and palette images count red, green and blue together (a
            // palette image through its table), so one table serves all three.
            sum += grey ? redHistogram_[i] : uint64_t(redHistogram_[i]) + greenHistogram_[i] + blueHistogram_[i];
            // The level is the cumulative share scaled to 256, minus 1. For example, a 100-pixel
            // grey image, half at 0 and half at 255, gives 256 * 50 / 100 - 1 = 127 at level 0 and
            // 255 at level 255. Leading empty levels give -1, which is clamped to 0.
            table[i] = ClampByte(Round((grey ? x : x / 3) * double(sum)) - 1);
        }
        ApplyLUT(table, table, table);
    });
}

void TzalImageColor::EqualizeLuminance() {
    Guarded([&] {
        TzalImage* source = GetSourceImage(0);
        // Any source that is not 24- or 32-bit is equalized channel by channel instead.
        if (!source || source->Empty() || (source->BitCount() != 24 && source->BitCount() != 32)) {
            Equalize();
            return;
        }
        TzalImage* saved[3] = {GetSourceImage(0), GetSourceImage(1), GetSourceImage(2)};
        const ResultSlot savedResult = SaveResultSlot();
        // The result slot is cleared so that each split writes a fresh image, which TakeResult
        // hands over as an owned pointer. All three splits read the original source in slot 0.
        auto channel = [&](TzalImage* (TzalImageColor::*split)()) {
            SetResultImage(nullptr);
            (this->*split)();
            return TakeResult();
        };
        std::unique_ptr<TzalImage> cb = channel(&TzalImageColor::GetCbChannel);
        std::unique_ptr<TzalImage> cr = channel(&TzalImageColor::GetCrChannel);
        std::unique_ptr<TzalImage> y = channel(&TzalImageColor::GetYChannel);
        // Y is equalized in place as both source and result. Then Y, Cb and Cr become the three
        // sources, and the caller's result slot is restored before CombineYCbCr writes into it.
        if (cb && cr && y) {
            SetSourceImage(0, y.get());
            SetResultImage(y.get());
            Equalize();
            SetSourceImage(0, y.get());
            SetSourceImage(1, cb.get());
            SetSourceImage(2, cr.get());
            RestoreResultSlot(savedResult);
            CombineYCbCr();  // writes the result's own layout; a result it makes stays the caller's
        } else {
            // When any split produced nothing, only the result slot is restored and the image is
            // left unchanged.
            RestoreResultSlot(savedResult);
        }
        // The sources are restored on every path, before the three channel images are destroyed
        // when the lambda ends, so no slot is left pointing at freed images.
        for (int i = 0; i < 3; ++i) SetSourceImage(uint16_t(i), saved[i]);
    });
}

void TzalImageColor::Invert() {
    Guarded([&] {
        TzalImage* source = GetSourceImage(0);
        if (!source) return;
        // With no result, one is created like the source.
        if (!ResultImage()) {
            TzalImage* made = CreateLike(source, source->ImageFormat());
            SetCreatedResult(made);
            // The negative of a table image needs the table to invert.
            if (made && source->BitCount() <= 8 && !made->Empty()) made->SetPalette(source->Palette());
        }
        TzalImage* result = ResultImage();
        if (!result || source->Empty() || result->Empty()) return;
        // A separate result must match the source's size and bit count, or nothing is written.
        if (result != source && (!processing::SameSize(*source, *result) || result->BitCount() != source->BitCount()))
            return;
        const uint32_t bytes = source->BitmapInfo()->bmiHeader.biSizeImage;
        // The branch is chosen by the result's format, while the byte count comes from the source.
        switch (result->ImageFormat()) {
        case IF_BW:
        case IF_GREY4:
        case IF_GREY8:
        case IF_RGB24:
        case IF_RGB32:
        case IF_RGBA32: {
            const uint8_t* in = source->Bits();
            uint8_t* out = result->Bits();
            // Every byte is complemented, including packed 1- and 4-bit pixels (a nibble v becomes
            // 15 - v), row padding, and the fourth byte of 32-bit pixels. For example, grey 30
            // becomes 225.
            for (uint32_t i = 0; i < bytes; ++i) out[i] = uint8_t(~in[i]);
            break;
        }
        case IF_PAL4:
        case IF_PAL8: {
            // Palette pixels keep their indices; the negative comes from complementing each table
            // entry below.
            if (result != source) std::memcpy(result->Bits(), source->Bits(), bytes);
            platform::LOGPALETTE pal;
            const int n = TableEntries(*source);
            pal.palNumEntries = uint16_t(n);
            for (int i = 0; i < n; ++i) {
                const platform::RGBQUAD& q = source->BitmapInfo()->bmiColors[i];
                pal.palPalEntry[i] = platform::PALETTEENTRY{uint8_t(~q.rgbRed), uint8_t(~q.rgbGreen), uint8_t(~q.rgbBlue), 0};
            }
            result->SetPaletteEntries(&pal);
            break;
        }
        default: SetError(EC_COLORDEPTH); break;
        }
    });
}
