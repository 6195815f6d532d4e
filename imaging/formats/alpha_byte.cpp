#include "imaging/formats/alpha_byte.h"

#include <cstdint>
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
    // Sixteen pixels a step, their fourth bytes or-ed together: a picture
    // that is transparent at its start is read far before the answer comes.
    constexpr uint64_t kFourth = 0xFF000000FF000000ull;
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        uint64_t any = 0;
        for (size_t k = 0; k < 16; k += 2) {
            uint64_t v;
            std::memcpy(&v, bits + 4 * (i + k), 8);
            any |= v;
        }
        if (any & kFourth) return true;
    }
    for (; i < pixels; ++i)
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
