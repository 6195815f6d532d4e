// Copying a rectangle out of an image and pasting an image into another.
#include "imaging/model/image.h"

#include "imaging/model/bit_rows.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

// The rectangle (Right and Bottom inclusive) made well-ordered and cut to
// the image; false when nothing of it lies inside.
bool ClipInclusive(TRect rect, int32_t width, int32_t height, TRect& out) {
    if (rect.Left > rect.Right) std::swap(rect.Left, rect.Right);
    if (rect.Top > rect.Bottom) std::swap(rect.Top, rect.Bottom);
    out.Left = std::max<int32_t>(rect.Left, 0);
    out.Top = std::max<int32_t>(rect.Top, 0);
    out.Right = std::min<int32_t>(rect.Right, width - 1);
    out.Bottom = std::min<int32_t>(rect.Bottom, height - 1);
    return out.Left <= out.Right && out.Top <= out.Bottom;
}

// count pixels from source pixel sx to destination pixel dx.
void CopyPixels(const uint8_t* src, int64_t sx, uint8_t* dst, int64_t dx, int64_t count, int bits) {
    if (bits < 8) {
        CopyRowBits(src, sx * bits, dst, dx * bits, count * bits);
    } else {
        const int64_t bpp = bits / 8;
        std::memmove(dst + dx * bpp, src + sx * bpp, size_t(count * bpp));
    }
}

}  // namespace

void TzalImage::CopyRegionRows(TzalImage& dest, const TRect& area) const {
    const int64_t w = int64_t(area.Right) - area.Left + 1;
    for (int32_t y = area.Top; y <= area.Bottom; ++y) {
        uint8_t* out = dest.ScanLine(y - area.Top);
        // Bits and bytes past the region's last pixel are left 0.
        std::memset(out, 0, size_t(dest.LongWidth()));
        CopyPixels(ScanLine(y), area.Left, out, 0, w, bitCount_);
    }
}

void TzalImage::CopyRegion(TzalImage& dest, TRect rect) {
    TRect area;
    if (!bits_ || !ClipInclusive(rect, Width(), Height(), area)) return;
    if (&dest == this) {  // the region would be read while it is overwritten
        std::unique_ptr<TzalImage> copy = CopyRegion(rect);
        if (copy) copy->CopyRegion(dest, TRect{0, 0, copy->Width() - 1, copy->Height() - 1});
        return;
    }
    FreeContext();
    dest.FreeContext();
    const int32_t w = area.Right - area.Left + 1, h = area.Bottom - area.Top + 1;
    if (dest.Width() != w) dest.SetWidth(w);
    if (dest.Height() != h) dest.SetHeight(h);
    const TzalImageFormat format = ImageFormat();
    if (dest.ImageFormat() != format || dest.BitCount() != bitCount_) dest.SetImageFormat(format);
    if (!dest.Bits() || dest.BitCount() != bitCount_ || dest.Width() != w || dest.Height() != h)
        return;  // dest could not take the region (refused size, foreign view)
    CopyRegionRows(dest, area);
}

std::unique_ptr<TzalImage> TzalImage::CopyRegion(TRect rect) {
    TRect area;
    if (!bits_ || !ClipInclusive(rect, Width(), Height(), area)) return nullptr;
    FreeContext();
    auto dest = std::make_unique<TzalImage>();
    BITMAPINFOHEADER& h = dest->info_->bmiHeader;
    h.biWidth = area.Right - area.Left + 1;
    h.biHeight = area.Bottom - area.Top + 1;
    h.biBitCount = uint16_t(bitCount_);
    h.biXPelsPerMeter = XResolution();
    h.biYPelsPerMeter = YResolution();
    const int colors = ColorTableEntries();
    std::memcpy(dest->info_->bmiColors, info_->bmiColors, sizeof(RGBQUAD) * size_t(colors));
    if (!dest->CreateDIB()) return nullptr;
    if (colors > 0 && HasPalette()) dest->RebuildPalette();
    dest->formatCache_ = ImageFormat();
    CopyRegionRows(*dest, area);
    return dest;
}

void TzalImage::PasteRegion(TzalImage* source, TRect rect) {
    if (!source || !source->Bits() || !bits_ || source->BitCount() != bitCount_) return;
    if (source == this) {  // pasting onto itself: read from a copy
        TzalImage copy;
        copy.Assign(this);
        PasteRegion(&copy, rect);
        return;
    }
    FreeContext();
    source->FreeContext();
    const int64_t left = rect.Left, top = rect.Top;
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t x1 = std::min<int64_t>(left + source->Width(), Width());
    if (x1 > x0) {
        for (int32_t j = 0; j < source->Height(); ++j) {
            const int64_t y = top + j;
            if (y < 0 || y >= Height()) continue;
            CopyPixels(source->ScanLine(j), x0 - left, ScanLine(int32_t(y)), x0, x1 - x0, bitCount_);
        }
    }
    Changed();
}
