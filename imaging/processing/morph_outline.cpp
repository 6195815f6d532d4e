// Outlines: the object samples with a background sample among their four
// direct neighbours; outside the image the edge sample repeats, so the
// image border is not background.
//
// The plain path works in the output in steps (mark objects 255 and
// background 128, flag edge samples 127 row-wise then column-wise, convert);
// the SIMD path computes the same from three rows of 0/1 object flags.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"
#include "imaging/processing/template_clones.h"

#include <algorithm>

namespace morph {

namespace {

void OutlinePlain(const Rows& in, const Rows& out, uint8_t o, uint8_t b) {
    const int32_t w = in.width, h = in.height;
    const bool nonZeroIsObject = o > b;
    CopyRows(in, out);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* r = out[y];
        for (int32_t x = 0; x < w; ++x) r[x] = (r[x] != 0) == nonZeroIsObject ? 255 : 128;
    }
    // 127 keeps the lowest bit, so a sample flagged here still counts as an
    // object for its neighbours.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* r = out[y];
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t left = r[x > 0 ? x - 1 : 0], right = r[x + 1 < w ? x + 1 : x];
            if (r[x] == 255 && (!(left & 1) || !(right & 1))) r[x] = 127;
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* r = out[y];
        const uint8_t* up = out[y > 0 ? y - 1 : 0];
        const uint8_t* down = out[y + 1 < h ? y + 1 : y];
        for (int32_t x = 0; x < w; ++x)
            if (r[x] == 255 && (!(up[x] & 1) || !(down[x] & 1))) r[x] = 127;
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* r = out[y];
        for (int32_t x = 0; x < w; ++x) r[x] = r[x] >= 1 && r[x] <= 127 ? o : b;
    }
}

// 0/1 flags of one row at f[1..w], the edge flags repeated at f[0], f[w+1].
ZAL_CLONES void FlagRow(const uint8_t* s, int32_t w, bool nonZeroIsObject, uint8_t* f) {
    const uint8_t flip = nonZeroIsObject ? 1 : 0;
    for (int32_t x = 0; x < w; ++x) f[x + 1] = uint8_t((s[x] == 0) ^ flip);
    f[0] = f[1];
    f[w + 1] = f[w];
}

ZAL_CLONES void EdgeRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t o,
                        uint8_t b, uint8_t* dst) {
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t inner = uint8_t(mid[x] & mid[x + 2] & up[x + 1] & down[x + 1]);
        const uint8_t edge = uint8_t(mid[x + 1] & (inner ^ 1));
        dst[x] = edge ? o : b;
    }
}

void OutlineSimd(const Rows& in, const Rows& out, uint8_t o, uint8_t b) {
    const int32_t w = in.width, h = in.height;
    const bool nonZeroIsObject = o > b;
    auto buffer = processing::NewBuffer<uint8_t>(3 * (size_t(w) + 2));
    uint8_t* flags[3] = {buffer.get(), buffer.get() + size_t(w) + 2, buffer.get() + 2 * (size_t(w) + 2)};
    FlagRow(in[0], w, nonZeroIsObject, flags[1]);
    std::copy(flags[1], flags[1] + w + 2, flags[0]);  // the top row repeats upwards
    for (int32_t y = 0; y < h; ++y) {
        // Row y + 1 is flagged before row y is written: in and out may be
        // the same rows.
        if (y + 1 < h) FlagRow(in[y + 1], w, nonZeroIsObject, flags[2]);
        else std::copy(flags[1], flags[1] + w + 2, flags[2]);
        EdgeRow(flags[0], flags[1], flags[2], w, o, b, out[y]);
        std::rotate(flags, flags + 1, flags + 3);
    }
}

}  // namespace

void OutlineRows(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool simd) {
    if (simd) OutlineSimd(in, out, o, b);
    else OutlinePlain(in, out, o, b);
}

}  // namespace morph
