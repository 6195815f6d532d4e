#include "imaging/formats/jpeg_color.h"

#include <cmath>

namespace {

inline uint8_t Clamp(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v)); }

inline uint8_t RoundClamp(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return uint8_t(std::lrintf(v));
}

}  // namespace

JpegColorTables::JpegColorTables() {
    for (int i = 0; i < 256; ++i) {
        const float x = float(i) - 128.0f;
        CbToB[i] = int32_t(std::lrintf(1.771f * x));
        CbToG[i] = int32_t(std::lrintf(0.3456f * x));
        CrToR[i] = int32_t(std::lrintf(1.4022f * x));
        CrToG[i] = int32_t(std::lrintf(0.7145f * x));
    }
}

const JpegColorTables& ColorTables() {
    static const JpegColorTables tables;
    return tables;
}

void YccRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int hFactor, uint8_t* bgr, int width) {
    const JpegColorTables& t = ColorTables();
    if (hFactor == 1) {
        for (int x = 0; x < width; ++x) {
            const int32_t yy = y[x];
            bgr[0] = Clamp(yy + t.CbToB[cb[x]]);
            bgr[1] = Clamp(yy - t.CbToG[cb[x]] - t.CrToG[cr[x]]);
            bgr[2] = Clamp(yy + t.CrToR[cr[x]]);
            bgr += 3;
        }
        return;
    }
    // Each chroma sample serves hFactor neighbouring pixels.
    for (int x0 = 0, c = 0; x0 < width; x0 += hFactor, ++c) {
        const int32_t b = t.CbToB[cb[c]], g = t.CbToG[cb[c]] + t.CrToG[cr[c]], r = t.CrToR[cr[c]];
        const int end = x0 + hFactor < width ? x0 + hFactor : width;
        for (int x = x0; x < end; ++x) {
            const int32_t yy = y[x];
            bgr[0] = Clamp(yy + b);
            bgr[1] = Clamp(yy - g);
            bgr[2] = Clamp(yy + r);
            bgr += 3;
        }
    }
}

void BgrToYcc(uint8_t b, uint8_t g, uint8_t r, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const float R = float(r), G = float(g), B = float(b);
    y = RoundClamp(0.2989f * R + 0.5867f * G + 0.1144f * B);
    cb = RoundClamp(-0.1687f * R - 0.3312f * G + 0.5f * B + 128.0f);
    cr = RoundClamp(0.5f * R - 0.4183f * G - 0.0816f * B + 128.0f);
}

void BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    for (int x = 0; x < width; ++x, bgr += pixelBytes) BgrToYcc(bgr[0], bgr[1], bgr[2], y[x], cb[x], cr[x]);
}
