// The image as a clipboard block (CF_DIB) and back.
#include "imaging/model/image.h"

#include "imaging/model/dib_block.h"
#include "imaging/model/image_canvas.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

using namespace platform;

namespace {

// A channel of n bits widened to 0..255.
uint8_t Widen(uint32_t pixel, uint32_t mask) {
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const uint32_t v = (pixel & mask) >> shift;
    if (width >= 8) return uint8_t(v >> (width - 8));
    const uint32_t max = (1u << width) - 1;
    return uint8_t((v * 255 + max / 2) / max);
}

// One row of masked 16- or 32-bit pixels as 24- or 32-bit blue, green, red.
void UnpackBitFields(const uint8_t* in, uint8_t* out, const TzalDibLayout& d) {
    const int outBytes = DibTargetBitCount(d) / 8;
    for (int32_t x = 0; x < d.width; ++x) {
        uint32_t pixel;
        if (d.bitCount == 16) {
            pixel = uint32_t(in[2 * x] | (in[2 * x + 1] << 8));
        } else {
            std::memcpy(&pixel, in + 4 * x, 4);  // little-endian host
        }
        uint8_t* p = out + int64_t(x) * outBytes;
        p[0] = Widen(pixel, d.masks[2]);
        p[1] = Widen(pixel, d.masks[1]);
        p[2] = Widen(pixel, d.masks[0]);
    }
}

}  // namespace

bool TzalImage::TakeDib(std::span<const uint8_t> data) {
    const std::optional<TzalDibLayout> layout = ParseDibBlock(data);
    if (!layout) return false;
    const TzalDibLayout& d = *layout;
    FreeContext();
    BITMAPINFOHEADER& h = info_->bmiHeader;
    h.biWidth = d.width;
    h.biHeight = d.height;
    h.biBitCount = uint16_t(DibTargetBitCount(d));
    h.biPlanes = 1;
    if (!d.coreHeader) {
        h.biXPelsPerMeter = d.xResolution;
        h.biYPelsPerMeter = d.yResolution;
    }
    formatCache_ = IF_NONE;
    RGBQUAD table[256] = {};
    if (d.bitCount <= 8) {
        const uint8_t* entry = data.data() + d.tableOffset;
        for (int i = 0; i < d.tableEntries; ++i, entry += d.coreHeader ? 3 : 4)
            table[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
        std::memcpy(info_->bmiColors, table, sizeof(table));
    }
    if (!CreateDIB()) return true;  // out of memory: the image is left empty with its error
    if (d.bitCount <= 8) {
        SetDIBColors(info_->bmiColors, 255, 1 << d.bitCount);
        RebuildPalette();
    } else {
        palette_.clear();
    }
    for (int32_t r = 0; r < d.height; ++r) {
        const int32_t stored = d.topDown ? d.height - 1 - r : r;  // our rows are bottom-up
        const uint8_t* in = data.data() + d.pixelOffset + int64_t(stored) * d.rowBytes;
        uint8_t* out = bits_ + int64_t(r) * longWidth_;
        if (d.bitFields)
            UnpackBitFields(in, out, d);
        else
            std::memcpy(out, in, size_t(d.rowBytes));
    }
    return true;
}

void TzalImage::LoadFromClipboardFormat(uint16_t format, std::span<const uint8_t> data) {
    if (data.empty()) return;
    if (format == CF_BITMAP) {
        // A device-dependent bitmap carries nothing this image can show.
        Clear();
        SetModified(true);
        return;
    }
    if (format != CF_DIB) return;
    if (!TakeDib(data)) return;
    SetModified(true);
}

void TzalImage::SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data) {
    format = CF_DIB;
    data.clear();
    if (!bits_) return;
    FreeContext();
    BITMAPINFOHEADER header = info_->bmiHeader;
    // The block states exactly what it holds: a plain 40-byte header and,
    // up to 8 bits, the full colour table (an attached section's own
    // biClrUsed would announce a different table size).
    header.biSize = 40;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bitCount_);
    header.biHeight = Height();
    header.biCompression = BI_RGB;
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    header.biSizeImage = uint32_t(uint64_t(longWidth_) * uint64_t(Height()));
    const size_t colors = bitCount_ <= 8 ? size_t(1) << bitCount_ : 0;
    const size_t table = colors * sizeof(RGBQUAD);
    try {
        data.assign(sizeof(header) + table + header.biSizeImage, 0);
    } catch (const std::bad_alloc&) {
        data.clear();
        return;
    }
    std::memcpy(data.data(), &header, sizeof(header));
    std::memcpy(data.data() + sizeof(header), info_->bmiColors, table);
    std::memcpy(data.data() + sizeof(header) + table, bits_, header.biSizeImage);
}
