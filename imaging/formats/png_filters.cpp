#include "imaging/formats/png_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace png {

uint8_t PaethPredictor(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

namespace {

// The same choice without branches: the compiler turns it into selects,
// which matters because Paeth rows are the slowest part of decoding.
inline uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    const int best = pb < pa ? pb : pa;
    return uint8_t(pc < best ? c : ab);
}

template <unsigned Bpp>
void UnPaeth(uint8_t* row, const uint8_t* prev, size_t n) {
    for (size_t i = 0; i < Bpp && i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
    for (size_t i = Bpp; i < n; ++i) row[i] = uint8_t(row[i] + Paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
}

template <unsigned Bpp>
void UnSub(uint8_t* row, size_t n) {
    for (size_t i = Bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - Bpp]);
}

template <unsigned Bpp>
void UnAverage(uint8_t* row, const uint8_t* prev, size_t n) {
    for (size_t i = 0; i < Bpp && i < n; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
    for (size_t i = Bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
}

template <unsigned Bpp>
bool UnfilterFixed(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n) {
    switch (type) {
    case kFilterNone: return true;
    case kFilterSub: UnSub<Bpp>(row, n); return true;
    case kFilterUp:
        for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
        return true;
    case kFilterAverage: UnAverage<Bpp>(row, prev, n); return true;
    case kFilterPaeth: UnPaeth<Bpp>(row, prev, n); return true;
    default: return false;
    }
}

}  // namespace

bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp) {
    switch (bpp) {
    case 1: return UnfilterFixed<1>(type, row, prev, n);
    case 2: return UnfilterFixed<2>(type, row, prev, n);
    case 3: return UnfilterFixed<3>(type, row, prev, n);
    default: return UnfilterFixed<4>(type, row, prev, n);
    }
}

void Filter(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n, unsigned bpp) {
    // One tight loop per type; "up" is 0 for the first row (prev null).
    const size_t lead = std::min<size_t>(bpp, n);
    switch (type) {
    case kFilterSub:
        for (size_t i = 0; i < lead; ++i) out[i] = raw[i];
        for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(raw[i] - raw[i - bpp]);
        return;
    case kFilterUp:
        if (!prev) break;
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(raw[i] - prev[i]);
        return;
    case kFilterAverage:
        if (!prev) {
            for (size_t i = 0; i < lead; ++i) out[i] = raw[i];
            for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(raw[i] - (raw[i - bpp] >> 1));
            return;
        }
        for (size_t i = 0; i < lead; ++i) out[i] = uint8_t(raw[i] - (prev[i] >> 1));
        for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(raw[i] - ((raw[i - bpp] + prev[i]) >> 1));
        return;
    case kFilterPaeth:
        if (!prev) {  // the predictor is then always the left byte
            for (size_t i = 0; i < lead; ++i) out[i] = raw[i];
            for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(raw[i] - raw[i - bpp]);
            return;
        }
        for (size_t i = 0; i < lead; ++i) out[i] = uint8_t(raw[i] - prev[i]);
        for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(raw[i] - Paeth(raw[i - bpp], prev[i], prev[i - bpp]));
        return;
    default: break;
    }
    std::memcpy(out, raw, n);
}

}  // namespace png
