// Bayer mosaic to 24-bit colour by bilinear interpolation.
//
// Pass 1 scatters every sample into its channel of the result; pass 2 fills
// the two missing channels of the rows between the first and the last from
// the samples around each site. A right neighbour beyond the last column is
// replaced by the nearest sample of the same channel (two columns left).
#include "imaging/processing/image_color.h"

#include "imaging/processing/color_bayer_tables.h"
#include "imaging/processing/kernel_buffer.h"

#include <cstring>
#include <exception>
#include <memory>

namespace {

using namespace bayer;

struct Rows {
    const uint8_t* above;
    uint8_t* here;
    const uint8_t* below;
};

// One mean at column x; right is the column used as the right neighbour.
template <Mean M>
inline uint8_t MeanAt(const Rows& rows, int32_t x, int32_t right, int c) {
    const size_t l = 3 * size_t(x - 1) + size_t(c), m = 3 * size_t(x) + size_t(c),
                 r = 3 * size_t(right) + size_t(c);
    switch (M) {
    case Mean::H: return uint8_t((rows.here[l] + rows.here[r]) >> 1);
    case Mean::V: return uint8_t((rows.above[m] + rows.below[m]) >> 1);
    case Mean::X: return uint8_t((rows.above[m] + rows.below[m] + rows.here[l] + rows.here[r]) >> 2);
    case Mean::D: return uint8_t((rows.above[l] + rows.above[r] + rows.below[l] + rows.below[r]) >> 2);
    }
    return 0;
}

template <Mean M>
void FillEntry(const Rows& rows, int32_t width, int32_t start, int c) {
    int32_t x = start;
    for (; x + 1 < width; x += 2) rows.here[3 * size_t(x) + size_t(c)] = MeanAt<M>(rows, x, x + 1, c);
    // The last column: its right neighbour would lie outside the row. V
    // needs none, and a one-column image has no left one either.
    if (x < width) {
        const int32_t right = M == Mean::V ? x : x - 1;
        if (right >= 0) rows.here[3 * size_t(x) + size_t(c)] = MeanAt<M>(rows, x, right, c);
    }
}

void Fill(const Rows& rows, int32_t width, const Entry& e) {
    switch (e.mean) {
    case Mean::H: FillEntry<Mean::H>(rows, width, e.start, e.channel); break;
    case Mean::V: FillEntry<Mean::V>(rows, width, e.start, e.channel); break;
    case Mean::X: FillEntry<Mean::X>(rows, width, e.start, e.channel); break;
    case Mean::D: FillEntry<Mean::D>(rows, width, e.start, e.channel); break;
    }
}

void Demosaic(const TzalImage& mosaic, TzalImage& result, int pattern) {
    const int32_t width = mosaic.Width(), height = mosaic.Height();
    const int p = pattern - 1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = mosaic.ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        const Channel even = kSites[p][y & 1][0], odd = kSites[p][y & 1][1];
        for (int32_t x = 0; x < width; ++x) out[3 * size_t(x) + ((x & 1) ? odd : even)] = in[x];
    }
    for (int32_t y = 1; y + 1 < height; ++y) {
        const Rows rows{result.ScanLine(y - 1), result.ScanLine(y), result.ScanLine(y + 1)};
        for (const Entry& e : kRules[p][y & 1].entries) Fill(rows, width, e);
    }
}

}  // namespace

TzalImage* TzalImageColor::BayerToRGB(uint8_t pattern) {
    return Guarded([&]() -> TzalImage* {
        TzalImage* source = SourceImage(0);
        if (!source) return nullptr;
        const bool convertible = pattern >= 1 && pattern <= 4 && source->ImageFormat() == IF_GREY8;

        // Working in place: keep the mosaic before the image becomes colour.
        std::unique_ptr<TzalImage> mosaic;
        TzalImage* result = ResultImage();
        try {
            if (result == source && convertible) {
                processing::CheckAllocation();
                mosaic = std::make_unique<TzalImage>();
                mosaic->Assign(source);
                source = mosaic.get();
            }
            if (!result) {
                result = NewResultLike(source, IF_RGB24);
                if (!result) throw std::bad_alloc();
                SetCreatedResult(result);
            } else {
                if (result->ImageFormat() != IF_RGB24) result->SetImageFormat(IF_RGB24);
                if (result->Width() != source->Width()) result->SetWidth(source->Width());
                if (result->Height() != source->Height()) result->SetHeight(source->Height());
            }
        } catch (const std::bad_alloc&) {
            SetError(EC_MEMORY);
            return nullptr;
        }
        if (SourceImage(0)->Empty()) return nullptr;
        if (source->Empty() || result->Empty()) {
            SetError(EC_MEMORY);  // the copy or the result got no pixels
            return nullptr;
        }
        if (!convertible) return result;
        try {
            // A reused result must not keep channels of an earlier picture where
            // the passes write nothing.
            if (HasMMX()) {
                bayer::DemosaicRows(*source, *result, pattern);
            } else {
                result->FillAll(0);
                Demosaic(*source, *result, pattern);
            }
        } catch (...) {
            // The partly written result is still handed back, with the code.
            SetError(CaughtErrorCode(EC_EXCEPTION));
        }
        return result;
    });
}
