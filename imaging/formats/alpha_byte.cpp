#include "imaging/formats/alpha_byte.h"

#include <cstring>

using namespace platform;

namespace {

int32_t Rows(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

bool Is32Bit(const DIBSECTION& ds) { return ds.dsBm.bmBits && ds.dsBmih.biPlanes * ds.dsBmih.biBitCount == 32; }

}  // namespace

bool FourthByteIsAlpha(const DIBSECTION& ds) {
    if (!Is32Bit(ds)) return false;
    const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    // 32-bit rows have no padding: the pixels follow each other to the end.
    const size_t pixels = size_t(ds.dsBmih.biWidth) * size_t(Rows(ds.dsBmih));
    for (size_t i = 0; i < pixels; ++i)
        if (bits[4 * i + 3] != 0) return true;
    return false;
}

UniqueSection OpaqueCopy(HBITMAP source) {
    UniqueSection copy;
    DIBSECTION ds;
    if (!GetDIBSection(source, &ds) || !Is32Bit(ds)) return copy;
    BITMAPINFO info{};
    info.bmiHeader = ds.dsBmih;
    info.bmiHeader.biHeight = Rows(ds.dsBmih);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biClrUsed = 0;
    copy = UniqueSection::Create(&info);
    if (!copy) return copy;
    const size_t pixels = size_t(ds.dsBmih.biWidth) * size_t(Rows(ds.dsBmih));
    uint8_t* out = copy.Bits();
    std::memcpy(out, ds.dsBm.bmBits, 4 * pixels);
    for (size_t i = 0; i < pixels; ++i) out[4 * i + 3] = 255;
    return copy;
}
