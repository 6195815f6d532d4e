// Colour-depth conversion: every pixel format to every other.
//
// Palette and bi-level targets from deeper sources are quantised by median
// cut; grey targets always get the grey table and each pixel's intensity
// ((R + G + B) div 3) at the target's grey steps; the other targets are
// written from each pixel's blue, green and red.
#include "imaging/processing/image_color.h"

#include "imaging/processing/color_rows.h"
#include "imaging/processing/kernel_buffer.h"
#include "platform/color_table.h"

#include <cstring>
#include <new>

using namespace platform;
using namespace processing::color;

namespace {

bool IsThirtyTwo(TzalImageFormat f) { return f == IF_RGB32 || f == IF_RGBA32; }

// A 32-bit image reports IF_RGBA32 while IF_RGB32 is what conversions ask
// for; both are the same pixels.
bool FormatFits(TzalImageFormat have, TzalImageFormat want) {
    return have == want || (IsThirtyTwo(have) && IsThirtyTwo(want));
}

RowFormat ReadFormatOf(TzalImage& image) {
    RowFormat format;
    format.bitCount = image.BitCount();
    format.table = image.BitmapInfo()->bmiColors;
    format.clearBitIsBlack = format.table[0].rgbBlue == 0;
    return format;
}

// Packs one row of values (0..1 for 1 bit, 0..15 for 4 bits) from the most
// significant bit; the unused low bits of the last byte are cleared.
void PackRow(const uint8_t* values, int32_t width, int bitCount, uint8_t* out) {
    if (bitCount == 1) {
        for (int32_t x = 0; x < width; x += 8) {
            uint8_t byte = 0;
            for (int32_t i = 0; i < 8 && x + i < width; ++i)
                if (values[x + i]) byte |= uint8_t(0x80 >> i);
            out[x >> 3] = byte;
        }
    } else if (bitCount == 4) {
        for (int32_t x = 0; x < width; x += 2) {
            const uint8_t low = x + 1 < width ? uint8_t(values[x + 1] & 15) : 0;
            out[x >> 1] = uint8_t((values[x] << 4) | low);
        }
    } else {
        std::memcpy(out, values, size_t(width));
    }
}

class Converter {
public:
    Converter(TzalImage& source, TzalImage& result, bool simd)
        : source_(source), result_(result), read_(ReadFormatOf(source)), simd_(simd),
          width_(source.Width()), height_(source.Height()),
          bgr_(processing::NewBuffer<uint8_t>(3 * size_t(width_))),
          values_(processing::NewBuffer<uint8_t>(size_t(width_) + 1)) {}

    // Grey table, each pixel's intensity at the target's steps.
    void ToGrey(int bitCount) {
        result_.CreateGreyPalette();
        for (int32_t y = 0; y < height_; ++y) {
            DecodeRowBgr(read_, source_.ScanLine(y), width_, bgr_.get());
            for (int32_t x = 0; x < width_; ++x) {
                const uint8_t* p = bgr_.get() + 3 * size_t(x);
                const int level = (p[0] + p[1] + p[2]) / 3;
                values_[size_t(x)] = uint8_t(bitCount == 4 ? (level + 8) / 17 : level);
            }
            PackRow(values_.get(), width_, bitCount, result_.ScanLine(y));
        }
    }

    // The source's indices and colour table as they are (a 4-bit table
    // fills the first 16 entries of an 8-bit one; the rest stay black).
    void CopyIndices(int bitCount) {
        LOGPALETTE table;
        table.palNumEntries = uint16_t(1 << bitCount);
        for (int i = 0; i < (1 << read_.bitCount); ++i) table.palPalEntry[i] = ToPaletteEntry(read_.table[i]);
        result_.SetPaletteEntries(&table);
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* row = source_.ScanLine(y);
            for (int32_t x = 0; x < width_; ++x)
                values_[size_t(x)] = uint8_t(TzalImage::PixelIndex(row, read_.bitCount, x));
            PackRow(values_.get(), width_, bitCount, result_.ScanLine(y));
        }
    }

    // A bi-level source into a table format: grey table, black or white.
    void BiLevelToIndices(int bitCount) {
        result_.CreateGreyPalette();
        const uint8_t white = uint8_t((1 << bitCount) - 1);
        for (int32_t y = 0; y < height_; ++y) {
            DecodeRowBgr(read_, source_.ScanLine(y), width_, bgr_.get());
            for (int32_t x = 0; x < width_; ++x) values_[size_t(x)] = bgr_[3 * size_t(x)] ? white : 0;
            PackRow(values_.get(), width_, bitCount, result_.ScanLine(y));
        }
    }

    // Every pixel takes the map entry of its colour cell; a bi-level target
    // sets the bit of every entry other than 0.
    void Quantised(const uint8_t* map, int bitCount) {
        auto cells = processing::NewBuffer<uint16_t>(size_t(width_));
        for (int32_t y = 0; y < height_; ++y) {
            RowCells(read_, source_.ScanLine(y), width_, cells.get(), simd_);
            uint8_t* out = result_.ScanLine(y);
            if (bitCount == 8) {
                for (int32_t x = 0; x < width_; ++x) out[x] = map[cells[size_t(x)]];
                continue;
            }
            for (int32_t x = 0; x < width_; ++x) values_[size_t(x)] = map[cells[size_t(x)]];
            PackRow(values_.get(), width_, bitCount, out);
        }
    }

    void To555() {
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* in = source_.ScanLine(y);
            uint8_t* out = result_.ScanLine(y);
            if (read_.bitCount == 16) {  // the other 16-bit format: same words
                std::memcpy(out, in, 2 * size_t(width_));
                continue;
            }
            DecodeRowBgr(read_, in, width_, bgr_.get());
            for (int32_t x = 0; x < width_; ++x) {
                const uint8_t* p = bgr_.get() + 3 * size_t(x);
                uint16_t v = uint16_t(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3));
                if (read_.bitCount == 1 && p[0]) v = 0xFFFF;  // white: both bytes 255
                out[2 * x] = uint8_t(v);
                out[2 * x + 1] = uint8_t(v >> 8);
            }
        }
    }

    void To24() {
        for (int32_t y = 0; y < height_; ++y)
            DecodeRowBgr(read_, source_.ScanLine(y), width_, result_.ScanLine(y));
    }

    // The fourth byte is left alone for IF_RGB32; IF_RGBA32 gets an opaque
    // alpha from sources without one. A 32-bit source is copied whole.
    void To32(bool opaqueAlpha) {
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* in = source_.ScanLine(y);
            uint8_t* out = result_.ScanLine(y);
            if (read_.bitCount == 32) {
                std::memcpy(out, in, 4 * size_t(width_));
                continue;
            }
            DecodeRowBgr(read_, in, width_, bgr_.get());
            for (int32_t x = 0; x < width_; ++x) {
                std::memcpy(out + 4 * size_t(x), bgr_.get() + 3 * size_t(x), 3);
                if (opaqueAlpha) out[4 * size_t(x) + 3] = 255;
            }
        }
    }

    int SourceBits() const { return read_.bitCount; }

private:
    TzalImage& source_;
    TzalImage& result_;
    RowFormat read_;
    bool simd_;
    int32_t width_, height_;
    std::unique_ptr<uint8_t[]> bgr_;
    std::unique_ptr<uint8_t[]> values_;
};

}  // namespace

TzalImage* TzalImageColor::ConvertTo(TzalImageFormat format, bool keepWindowsColors) {
    return Guarded([&]() -> TzalImage* {
        TzalImage* source = SourceImage(0);
        if (!source) return ResultImage();
        TzalImage* result = ResultImage();
        if (result && !(FormatFits(result->ImageFormat(), format) && result->Width() == source->Width() &&
                        result->Height() == source->Height())) {
            SetResultImage(nullptr);  // the caller's image: neither used nor deleted
            result = nullptr;
        }
        if (!result) {
            result = NewResultLike(source, format);
            if (!result) {
                SetError(EC_MEMORY);
                return nullptr;
            }
            SetCreatedResult(result);
        }
        if (source->Empty() || result->Empty()) return nullptr;

        const TzalImageFormat from = source->ImageFormat();
        if (format == from || (format == IF_RGB32 && from == IF_RGBA32)) {
            result->Assign(source);
            return result;
        }
        keepWindowsColors_ = keepWindowsColors;
        if (from == IF_NONE || format > IF_RGBA32) return result;
        try {
            Converter convert(*source, *result, HasMMX());
            const int bits = convert.SourceBits();
            switch (format) {
            case IF_GREY4: convert.ToGrey(4); break;
            case IF_GREY8: convert.ToGrey(8); break;
            case IF_BW:
            case IF_PAL4:
            case IF_PAL8: {
                const int targetBits = format == IF_BW ? 1 : (format == IF_PAL4 ? 4 : 8);
                if (bits == 1) {
                    convert.BiLevelToIndices(targetBits);
                } else if (bits <= targetBits) {
                    convert.CopyIndices(targetBits);
                } else {
                    const int colors = 1 << targetBits;
                    const int percent = targetBits == 8 ? 50 : 100;
                    const std::unique_ptr<uint8_t[]> map = MedianCut(colors, percent);
                    convert.Quantised(map.get(), targetBits);
                }
                break;
            }
            case IF_RGB15:
            case IF_RGB16: convert.To555(); break;
            case IF_RGB24: convert.To24(); break;
            case IF_RGB32: convert.To32(false); break;
            case IF_RGBA32: convert.To32(true); break;
            default: break;
            }
        } catch (...) {
            SetError(CaughtErrorCode(EC_EXCEPTION));
            return nullptr;
        }
        return result;
    });
}
