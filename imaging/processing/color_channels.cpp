// Channel split and combine of the colour component.
#include "imaging/processing/color_pixels.h"
#include "imaging/processing/image_color.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>

using platform::ClampByte;
using platform::Round;
using processing::PixelReader;
using processing::Rgb;

namespace {

// Each row weights red, green and blue, and RowValue adds its fourth entry after the sum. The kY
// weights add up to 1, so white (255,255,255) gives 255. The I, Q, U and V rows have no offset, so
// their negative results clamp to 0.
constexpr double kCIEX[4] = {0.412453, 0.35758, 0.180423, 0};
constexpr double kCIEY[4] = {0.212671, 0.71516, 0.072169, 0};
constexpr double kCIEZ[4] = {0.019334, 0.119193, 0.950227, 0};
constexpr double kY[4] = {0.2989, 0.5867, 0.1144, 0};
// The 127.5 offset centres the signed chroma. Pure blue (0,0,255) gives 0.5 * 255 + 127.5 = 255,
// and any grey gives about 127.5.
constexpr double kCb[4] = {-0.1687, -0.3312, 0.5, 127.5};
constexpr double kCr[4] = {0.5, -0.4183, -0.0816, 127.5};
constexpr double kI[4] = {0.596, -0.274, -0.322, 0};
constexpr double kQ[4] = {0.212, -0.523, 0.311, 0};
constexpr double kU[4] = {-0.147, -0.289, 0.437, 0};
constexpr double kV[4] = {0.615, -0.515, -0.1, 0};

// Three rows of four, one for each output red, green and blue. MatrixToRGB adds each row's fourth
// entry to the source at the same position before it takes the products.
constexpr double kFromCIE[12] = {3.240479, -1.53715, -0.498535, 0, -0.969256, 1.875992, 0.041556, 0,
                                 0.055648, -0.204043, 1.057311, 0};
// The offsets recentre the second and third sources by -127.5, so red = Y + 1.4022 * (Cr - 127.5),
// and Cr = 255 adds about 179 to Y.
constexpr double kFromYCbCr[12] = {1, 0, 1.4022, 0, 1, -0.3456, -0.7145, -127.5, 1, 1.771, 0, -127.5};
constexpr double kFromYIQ[12] = {1, 0.956, 0.621, 0, 1, -0.272, -0.647, 0, 1, -1.105, 1.702, 0};
constexpr double kFromYUV[12] = {1, 0, 1.14, 0, 1, -0.394, -0.581, 0, 1, 2.028, 0, 0};

// The weighted sum plus offset is rounded and clamped into 0..255, so results out of range
// saturate rather than wrap.
uint8_t RowValue(const double* w, const Rgb& c) {
    return ClampByte(Round(w[0] * c.r + w[1] * c.g + w[2] * c.b + w[3]));
}

int Max3(const Rgb& c) { return std::max({c.r, c.g, c.b}); }
int Min3(const Rgb& c) { return std::min({c.r, c.g, c.b}); }

// Hue as a byte: the sixth of the circle set by the largest channel, times 42.6 (about 255/6). Red
// (255,0,0) gives 0, green gives 85 and blue 170; grey and black give 0.
uint8_t Hue(const Rgb& c) {
    const int mx = Max3(c), mn = Min3(c);
    // The test mx == mn also guards the division by d below.
    if (mx == 0 || mx == mn) return 0;
    const double d = mx - mn;
    double h;
    // When channels tie for the largest, red wins first, then green.
    if (mx == c.r)
        h = (c.g - c.b) / d;
    else if (mx == c.g)
        h = (c.b - c.r) / d + 2;
    else
        h = (c.r - c.g) / d + 4;
    h *= 42.6;
    // Negative sixths wrap to the top: (255,0,128) gives -128/255 * 42.6, about -21.4, and adding
    // 255 makes about 234.
    if (h < 0) h += 255;
    return ClampByte(Round(h));
}

// Every pixel of the source through value() into the 8-bit result.
template <typename F>
void WriteSplit(TzalImage& source, TzalImage& result, F value) {
    // The reader is bound to the source once, and At() decodes pixel x of a row into Rgb. Callers
    // get here only after PrepareSplit has checked that binding and that the result is 8-bit and
    // the source's size.
    PixelReader reader;
    reader.Bind(source);
    const int32_t w = source.Width();
    for (int32_t y = 0; y < source.Height(); ++y) {
        const uint8_t* in = source.ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) out[x] = value(reader.At(in, x));
    }
}

// A combine function returns its channels in red, green, blue order, and WriteCombine stores them
// as blue, green, red bytes.
struct Combined {
    uint8_t r, g, b;
};

// Every pixel of the 8-bit sources through value() into the result's layout.
template <typename F>
void WriteCombine(TzalImage* const* sources, int count, TzalImage& result, F value) {
    // step is 3 or 4 bytes per result pixel; on 32-bit results the fourth byte keeps its old
    // value.
    const int step = result.BitCount() / 8;
    const int32_t w = sources[0]->Width();
    for (int32_t y = 0; y < sources[0]->Height(); ++y) {
        // Slots past count stay null and their samples stay 0, so the three-source functions see
        // s[3] == 0.
        const uint8_t* rows[4] = {};
        for (int i = 0; i < count; ++i) rows[i] = sources[i]->ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            int s[4] = {};
            for (int i = 0; i < count; ++i) s[i] = rows[i][x];
            const Combined c = value(s);
            uint8_t* p = out + size_t(x) * size_t(step);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
}

// Reverses the hue, saturation and value splits: H / 42.5 picks the sector i, f is the fraction
// into it, and p, q and t are the three in-between levels scaled back to 0..255.
Combined FromHSV(const int* s) {
    const int H = s[0], S = s[1], V = s[2];
    // Zero saturation is grey: every channel equals V, whatever H is.
    if (S == 0) return Combined{uint8_t(V), uint8_t(V), uint8_t(V)};
    const double h = H / 42.5;
    const int i = int(h);
    const double f = h - i, v = V / 255.0, sat = S / 255.0;
    const uint8_t p = ClampByte(Round(v * (1 - sat) * 255));
    const uint8_t q = ClampByte(Round(v * (1 - sat * f) * 255));
    const uint8_t t = ClampByte(Round(v * (1 - sat * (1 - f)) * 255));
    const uint8_t vv = uint8_t(V);
    switch (i) {
    case 0: return {vv, t, p};
    case 1: return {q, vv, p};
    case 2: return {p, vv, t};
    case 3: return {p, q, vv};
    case 4: return {t, p, vv};
    // Sector 5 lands here, and so does H = 255, where h is exactly 6.
    default: return {vv, p, q};
    }
}

}  // namespace

TzalImage* TzalImageColor::CreateLike(TzalImage* source, TzalImageFormat format) {
    return NewResultLike(source, format);
}

// Decides how a split call goes on. ReturnResult hands back the current result untouched (it may
// be null), ReturnNull returns null, and Write fills the result.
TzalImageColor::Prepared TzalImageColor::PrepareSplit() {
    TzalImage* source = GetSourceImage(0);
    if (!source) return Prepared::ReturnResult;
    // A result made here is 8-bit grey with a grey palette.
    if (!ResultImage()) {
        TzalImage* made = CreateLike(source, IF_GREY8);
        SetCreatedResult(made);
        if (made) made->CreateGreyPalette();
    }
    TzalImage* result = ResultImage();
    if (!result || source->Empty() || result->Empty()) return Prepared::ReturnNull;
    // A caller's result must hold one byte per source pixel.
    if (!processing::SameSize(*source, *result) || result->BitCount() != 8) return Prepared::ReturnNull;
    PixelReader probe;
    // If the reader cannot decode the source, the result is still returned but nothing is written
    // into it.
    if (!probe.Bind(*source)) return Prepared::ReturnResult;
    return Prepared::Write;
}

// Wraps each split body. expr is evaluated for each pixel with the decoded colour c and cast to a
// byte, so it must stay within 0..255.
#define SPLIT_BY(expr)                                                                                   \
    return Guarded([&]() -> TzalImage* {                                                                 \
        const Prepared p = PrepareSplit();                                                               \
        if (p == Prepared::ReturnNull) return nullptr;                                                   \
        if (p == Prepared::Write)                                                                        \
            WriteSplit(*GetSourceImage(0), *ResultImage(), [&](const Rgb& c) { return uint8_t(expr); }); \
        return ResultImage();                                                                            \
    })

TzalImage* TzalImageColor::GetChannel(int channel) {
    // The check runs before Guarded, so a bad index returns null without touching the result.
    // Index 0 is blue, 1 green and 2 red, the byte order of a pixel.
    if (channel < 0 || channel > 2) return nullptr;
    SPLIT_BY(channel == 0 ? c.b : channel == 1 ? c.g : c.r);
}

TzalImage* TzalImageColor::MatrixToGrey(const double row[4]) { SPLIT_BY(RowValue(row, c)); }
// The integer mean, never above 255.
TzalImage* TzalImageColor::GetIntensityChannel() { SPLIT_BY((c.r + c.g + c.b) / 3); }
TzalImage* TzalImageColor::GetCIEXChannel() { return MatrixToGrey(kCIEX); }
TzalImage* TzalImageColor::GetCIEYChannel() { return MatrixToGrey(kCIEY); }
TzalImage* TzalImageColor::GetCIEZChannel() { return MatrixToGrey(kCIEZ); }
TzalImage* TzalImageColor::GetYChannel() { return MatrixToGrey(kY); }
TzalImage* TzalImageColor::GetCbChannel() { return MatrixToGrey(kCb); }
TzalImage* TzalImageColor::GetCrChannel() { return MatrixToGrey(kCr); }
TzalImage* TzalImageColor::GetIChannel() { return MatrixToGrey(kI); }
TzalImage* TzalImageColor::GetQChannel() { return MatrixToGrey(kQ); }
TzalImage* TzalImageColor::GetUChannel() { return MatrixToGrey(kU); }
TzalImage* TzalImageColor::GetVChannel() { return MatrixToGrey(kV); }
TzalImage* TzalImageColor::GetHueChannel() { SPLIT_BY(Hue(c)); }
TzalImage* TzalImageColor::GetSaturationChannel() {
    // Integer division: (200,100,50) gives 150 * 255 / 200 = 191. Black gives 0, which avoids
    // dividing by zero.
    SPLIT_BY(Max3(c) == 0 ? 0 : (Max3(c) - Min3(c)) * 255 / Max3(c));
}
TzalImage* TzalImageColor::GetValueChannel() { SPLIT_BY(Max3(c)); }
// Black, cyan, magenta and yellow are exact inverses of CombineCMYK: (200,100,50) splits into K
// 55, C 0, M 150 and Y 100.
TzalImage* TzalImageColor::GetBlackChannel() { SPLIT_BY(255 - Max3(c)); }
TzalImage* TzalImageColor::GetCyanChannel() { SPLIT_BY(Max3(c) - c.r); }
TzalImage* TzalImageColor::GetMagentaChannel() { SPLIT_BY(Max3(c) - c.b); }
TzalImage* TzalImageColor::GetYellowChannel() { SPLIT_BY(Max3(c) - c.g); }

#undef SPLIT_BY

// Copies a grey source's bytes into byte `channel` (0 blue, 1 green, 2 red) of each result pixel
// and leaves the other bytes alone. Calls with different channels and sources can thus fill one
// colour result in turn.
void TzalImageColor::SetChannel(int channel) {
    Guarded([&] {
        TzalImage* source = GetSourceImage(0);
        if (!source || channel < 0 || channel > 2) return;
        if (!ResultImage()) SetCreatedResult(CreateLike(source, IF_RGB24));
        TzalImage* result = ResultImage();
        if (!result || source->Empty() || result->Empty()) return;
        // Each source byte is copied as it stands and is not looked up in a palette, so only
        // IF_GREY8 sources are taken.
        if (source->ImageFormat() != IF_GREY8 || (result->BitCount() != 24 && result->BitCount() != 32)) return;
        if (!processing::SameSize(*source, *result)) return;
        const int step = result->BitCount() / 8;
        for (int32_t y = 0; y < source->Height(); ++y) {
            const uint8_t* in = source->ScanLine(y);
            uint8_t* out = result->ScanLine(y) + channel;
            for (int32_t x = 0; x < source->Width(); ++x) out[size_t(x) * size_t(step)] = in[x];
        }
    });
}

// Sources must be 8-bit images of source 0's size and the result 24- or
// 32-bit of that size: anything else would read or write past a row.
TzalImageColor::Prepared TzalImageColor::PrepareCombine(int sources, TzalImage*& result) {
    // A missing source is not an error: ReturnResult hands back the result unchanged.
    for (int i = 0; i < sources; ++i)
        if (!GetSourceImage(uint16_t(i))) return Prepared::ReturnResult;
    TzalImage* first = GetSourceImage(0);
    // The result is created before the sources are checked, so it exists even when a later check
    // returns ReturnNull.
    if (!ResultImage()) SetCreatedResult(CreateLike(first, IF_RGB24));
    result = ResultImage();
    if (!result || result->Empty()) return Prepared::ReturnNull;
    for (int i = 0; i < sources; ++i) {
        TzalImage* s = GetSourceImage(uint16_t(i));
        if (s->Empty()) return Prepared::ReturnNull;
        if (s->BitCount() != 8 || !processing::SameSize(*s, *first)) return Prepared::ReturnNull;
    }
    if ((result->BitCount() != 24 && result->BitCount() != 32) || !processing::SameSize(*result, *first))
        return Prepared::ReturnNull;
    // 8-bit sources of any other format pass the size checks but leave the result unwritten.
    if (first->ImageFormat() != IF_GREY8) return Prepared::ReturnResult;
    return Prepared::Write;
}

// Fills the result from the first count sources. It dereferences the result and every source, so
// it runs only after PrepareCombine has returned Write.
template <typename F>
static TzalImage* RunCombine(TzalImageColor& self, int count, F value) {
    TzalImage* sources[4] = {};
    for (int i = 0; i < count; ++i) sources[i] = self.GetSourceImage(uint16_t(i));
    WriteCombine(sources, count, *self.ResultImage(), value);
    return self.ResultImage();
}

TzalImage* TzalImageColor::CombineRGB() {
    return Guarded([&]() -> TzalImage* {
        TzalImage* result;
        const Prepared p = PrepareCombine(3, result);
        if (p == Prepared::ReturnNull) return nullptr;
        if (p == Prepared::ReturnResult) return ResultImage();
        // The sources are taken in the order red, green, blue.
        return RunCombine(*this, 3, [](const int* s) { return Combined{uint8_t(s[0]), uint8_t(s[1]), uint8_t(s[2])}; });
    });
}

TzalImage* TzalImageColor::CombineHSV() {
    return Guarded([&]() -> TzalImage* {
        TzalImage* result;
        const Prepared p = PrepareCombine(3, result);
        if (p == Prepared::ReturnNull) return nullptr;
        if (p == Prepared::ReturnResult) return ResultImage();
        // The sources are taken in the order hue, saturation, value, as the splits produce them.
        return RunCombine(*this, 3, FromHSV);
    });
}

TzalImage* TzalImageColor::CombineCMYK() {
    return Guarded([&]() -> TzalImage* {
        TzalImage* result;
        const Prepared p = PrepareCombine(4, result);
        if (p == Prepared::ReturnNull) return nullptr;
        if (p == Prepared::ReturnResult) return ResultImage();
        // Clamped: channels that do not come from a split would otherwise wrap.
        return RunCombine(*this, 4, [](const int* s) {
            // The sources are cyan, magenta, yellow and black, and k recovers the largest channel.
            // C 0, M 150, Y 100 and K 55 give k = 200 and (200,100,50); magenta holds blue and
            // yellow holds green, matching the splits.
            const int k = 255 - s[3];
            return Combined{ClampByte(k - s[0]), ClampByte(k - s[2]), ClampByte(k - s[1])};
        });
    });
}

TzalImage* TzalImageColor::MatrixToRGB(const double m[12]) {
    return Guarded([&]() -> TzalImage* {
        // Unlike the other combines, a missing source, or any outcome other than Write, returns
        // null here.
        for (int i = 0; i < 3; ++i)
            if (!GetSourceImage(uint16_t(i))) return nullptr;
        TzalImage* result;
        if (PrepareCombine(3, result) != Prepared::Write) return nullptr;
        return RunCombine(*this, 3, [m](const int* s) {
            // The offsets go onto the sources first. Each row of m then gives one output channel,
            // rounded and clamped to 0..255.
            const double v[3] = {s[0] + m[3], s[1] + m[7], s[2] + m[11]};
            auto row = [&](int r) { return ClampByte(Round(m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2])); };
            return Combined{row(0), row(1), row(2)};
        });
    });
}

TzalImage* TzalImageColor::CombineCIE() { return MatrixToRGB(kFromCIE); }
TzalImage* TzalImageColor::CombineYCbCr() { return MatrixToRGB(kFromYCbCr); }
TzalImage* TzalImageColor::CombineYIQ() { return MatrixToRGB(kFromYIQ); }
TzalImage* TzalImageColor::CombineYUV() { return MatrixToRGB(kFromYUV); }
