/*
 * Runs one numbered neighbourhood filter from SourceImage(0) into a ResultImage of the same size
 * and format. Filter first tries RunInterleaved, which works on the image's own pixel bytes when
 * the processor has SIMD support. When that declines, Filter copies each 8-bit plane into
 * thread-local buffers and hands it to RunOnPlane. A plane is the whole grey or palette image, or
 * one of the first three bytes of each colour pixel. Both runners adopt the size, bias and divisor
 * of a kind's fixed kernel record, so filtering changes the public filter settings. The user
 * kernels use the current filter width as their row stride.
 */
#include "imaging/processing/image_filter.h"

#include "imaging/model/res_str.h"
#include "imaging/processing/filter_plane.h"
#include "imaging/processing/filter_simd.h"

#include <cstdio>
#include <cstring>
#include <vector>

using filterplane::Plane;
using filterplane::Window;

namespace {

// 1 marks a sample left out of the minimum and maximum.
constexpr uint8_t kMaxMinMask3[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
// The whole inner 3 x 3 block is marked, so only the 16 samples on the border of the 5 x 5 window
// take part. In the 3 x 3 mask only the centre is left out, leaving its 8 neighbours.
constexpr uint8_t kMaxMinMask5[25] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};

// These are the formats whose pixels Filter splits into colour channels.
bool IsColour(TzalImageFormat f) { return f == IF_RGB24 || f == IF_RGB32 || f == IF_RGBA32; }

// The fixed kernels of the edge gradients take the magnitude of their sums.
bool AbsoluteSum(uint8_t kind) {
    // Every other fixed kernel keeps the sign of its sum.
    return kind == FK_PREWITT_NORTH_SOUTH || kind == FK_PREWITT_EAST_WEST || kind == FK_SOBEL_NORTH_SOUTH ||
           kind == FK_SOBEL_EAST_WEST;
}

}  // namespace

TzalImageFilter::TzalImageFilter() = default;
TzalImageFilter::~TzalImageFilter() = default;

void TzalImageFilter::SetSourceImage(uint16_t index, TzalImage* image) {
    TzalImageKernel::SetSourceImage(index, image);
}

void TzalImageFilter::UpdateWindow() {
    // Integer halves, so width 5 gives halfWidth_ 2 and windowCount_ 25, and an even width 4 also
    // gives 2.
    halfHeight_ = filterHeight_ / 2;
    halfWidth_ = filterWidth_ / 2;
    windowCount_ = uint16_t(filterHeight_ * filterWidth_);
}

void TzalImageFilter::SetFilterHeight(uint16_t value) {
    // 0 and 1 are ignored and keep the old height. Anything above 15 becomes 15, and the derived
    // window values are recomputed only when the height actually changes.
    if (value <= 1 || value == filterHeight_) return;
    filterHeight_ = value > kMaxFilterSize ? kMaxFilterSize : value;
    UpdateWindow();
}

void TzalImageFilter::SetFilterWidth(uint16_t value) {
    if (value <= 1 || value == filterWidth_) return;
    filterWidth_ = value > kMaxFilterSize ? kMaxFilterSize : value;
    UpdateWindow();
}

void TzalImageFilter::SetFilterSize(uint16_t value) {
    // Sets both sides at once. For example, 20 gives a 15 x 15 window with windowCount_ 225.
    if (value <= 1 || (filterWidth_ == value && filterHeight_ == value)) return;
    const uint16_t v = value > kMaxFilterSize ? kMaxFilterSize : value;
    filterWidth_ = filterHeight_ = v;
    UpdateWindow();
}

void TzalImageFilter::SetMaxIterations(uint16_t value) {
    // Zero is refused, so at least one iteration is always allowed.
    if (value != 0) maxIterations_ = value;
}

void TzalImageFilter::SetScale(int32_t value) {
    // Zero is refused, so this setter can never leave the divisor at 0.
    if (value != 0) scale_ = value;
}

// Throws ERangeError with a message formatted from the value and its allowed range 0..high. Only
// kernels 0 and 1 exist, x must lie in 0..FilterWidth-1 and y in 0..FilterHeight-1.
void TzalImageFilter::CheckUserIndex(int index, int x, int y) const {
    auto fail = [](int value, int high) {
        char text[128];
        std::snprintf(text, sizeof text, LoadResString(SIndexOutOfRange).c_str(), value, 0, high);
        throw ERangeError(text);
    };
    if (index < 0 || index > 1) fail(index, 1);
    if (x < 0 || x > filterWidth_ - 1) fail(x, filterWidth_ - 1);
    if (y < 0 || y > filterHeight_ - 1) fail(y, filterHeight_ - 1);
}

int32_t TzalImageFilter::GetUserFilter(int index, int x, int y) const {
    CheckUserIndex(index, x, y);
    // With width 3, element (2, 1) sits at 5. A later width change makes the same stored values
    // read at other (x, y) positions.
    return userKernel_[index][y * filterWidth_ + x];
}

void TzalImageFilter::SetUserFilter(int index, int x, int y, int32_t value) {
    CheckUserIndex(index, x, y);
    userKernel_[index][y * filterWidth_ + x] = value;
}

// A record size of 0 or 1 leaves the window as it was, and a divisor of 0 keeps the previous
// scale. Otherwise the record's values replace the user's settings and stay after the call.
void TzalImageFilter::UseRecord(const TFilterKernel& record) {
    SetFilterSize(uint16_t(record.Size));
    bias_ = record.Bias;
    SetScale(record.Divisor);
}

bool TzalImageFilter::RunOnPlane(uint8_t kind, const uint8_t* srcData, uint8_t* dst, int32_t width,
                                 int32_t height, bool paletteIndices) {
    const Plane src{srcData, width, height};
    const TFilterKernel* record = KernelTable(kind);
    // FK_AVERAGE may have a record, but it is not applied; the average runs over the current
    // window instead. The window is built after UseRecord so that it has the record's size.
    if (record && kind != FK_AVERAGE) {
        UseRecord(*record);
        // Returning false leaves a palette image untouched, since averaging indices would not
        // average colours.
        if (paletteIndices) return false;  // fixed kernels act on grey samples only
        const Window w{filterWidth_, filterHeight_, halfWidth_, halfHeight_};
        filterplane::Convolve(src, dst, w, record->Weights, scale_, bias_,
                              AbsoluteSum(kind) ? filterplane::SumMode::Absolute : filterplane::SumMode::Signed);
        return true;
    }
    // Kinds with no record come here.
    switch (kind) {
    case FK_EDGE_PREWITT:
        SetFilterSize(3);
        filterplane::PrewittMagnitude(src, dst);
        return true;
    case FK_UNSHARP_MASK: {
        const TFilterKernel* laplacian = KernelTable(FK_LAPLACIAN);
        // The mask uses the 3 x 3 Laplacian weights and twice its divisor. For example, a divisor
        // of 1 gives scale_ 2. The bias is cleared for later calls as well.
        SetFilterSize(3);
        bias_ = 0;
        SetScale(2 * laplacian->Divisor);
        filterplane::UnsharpMask(src, dst, laplacian->Weights, scale_);
        return true;
    }
    default: break;
    }
    const Window w{filterWidth_, filterHeight_, halfWidth_, halfHeight_};
    switch (kind) {
    case FK_AVERAGE: filterplane::Average(src, dst, w); break;
    case FK_DEGRAIN: {
        filterplane::DegrainBright(src, dst, w);
        // DegrainDark must read the bright pass's output while it writes dst, so that output is
        // copied first.
        std::vector<uint8_t> once(dst, dst + size_t(width) * size_t(height));
        filterplane::DegrainDark(Plane{once.data(), width, height}, dst, w);
        break;
    }
    case FK_KFILL: {
        // kFill needs a square window of at least 5. A width of 3 becomes 5 x 5 and a width of 7
        // gives 7 x 7. iterations_ keeps the count KFill reports.
        if (filterWidth_ < 5) SetFilterWidth(5);
        SetFilterHeight(filterWidth_);
        iterations_ = uint16_t(filterplane::KFill(src, dst, filterWidth_, maxIterations_));
        break;
    }
    case FK_MAXIMUM: filterplane::Maximum(src, dst, w); break;
    case FK_MAX_MIN: {
        if (filterWidth_ != 3 && filterWidth_ != 5) return false;
        // scale_ becomes the window count (9 or 25) before the height is checked, so it is changed
        // even when nothing is filtered.
        scale_ = int32_t(filterWidth_) * filterHeight_;
        if (filterHeight_ != filterWidth_) return false;  // the masks are square
        filterplane::MaxMinHysteresis(src, dst, w, filterWidth_ == 3 ? kMaxMinMask3 : kMaxMinMask5, scale_,
                                      hysteresis_);
        break;
    }
    case FK_MEDIAN: filterplane::Median(src, dst, w); break;
    case FK_DEGRAIN_BRIGHT: filterplane::DegrainBright(src, dst, w); break;
    case FK_DEGRAIN_DARK: filterplane::DegrainDark(src, dst, w); break;
    case FK_MINIMUM: filterplane::Minimum(src, dst, w); break;
    case FK_MOSAIC: filterplane::Mosaic(src, dst, w); break;
    case FK_SINGLE_KERNEL: filterplane::Convolve(src, dst, w, userKernel_[0], scale_, bias_, filterplane::SumMode::Signed); break;
    case FK_SINGLE_KERNEL_ABS: filterplane::Convolve(src, dst, w, userKernel_[0], scale_, bias_, filterplane::SumMode::Absolute); break;
    case FK_DUAL_KERNEL_RMS: filterplane::ConvolveDual(src, dst, w, userKernel_[0], userKernel_[1], scale_, bias_, filterplane::DualMode::Rms); break;
    case FK_DUAL_KERNEL_ABS: filterplane::ConvolveDual(src, dst, w, userKernel_[0], userKernel_[1], scale_, bias_, filterplane::DualMode::Abs); break;
    case FK_DUAL_KERNEL_SUM: filterplane::ConvolveDual(src, dst, w, userKernel_[0], userKernel_[1], scale_, bias_, filterplane::DualMode::Sum); break;
    case FK_DUAL_KERNEL_DIF: filterplane::ConvolveDual(src, dst, w, userKernel_[0], userKernel_[1], scale_, bias_, filterplane::DualMode::Dif); break;
    // Unknown kinds, and kinds with no record and no case here, write nothing.
    default: return false;
    }
    return true;
}

bool TzalImageFilter::RunInterleaved(uint8_t kind, const TzalImage& source, TzalImage& result,
                                     bool paletteIndices) {
    // 1 for 8-bit images, 3 for IF_RGB24 and 4 for 32-bit pixels.
    const int pixelBytes = source.BitCount() / 8;
    const TFilterKernel* record = KernelTable(kind);
    if (record && kind != FK_AVERAGE) {
        UseRecord(*record);
        // Returning true means handled, so Filter stops and the palette image stays as it was.
        if (paletteIndices) return true;  // fixed kernels act on grey samples only
        const Window w{filterWidth_, filterHeight_, halfWidth_, halfHeight_};
        return filterrows::Convolve(source, result, pixelBytes, w, record->Weights, scale_, bias_,
                                    AbsoluteSum(kind) ? filterplane::SumMode::Absolute : filterplane::SumMode::Signed);
    }
    const Window w{filterWidth_, filterHeight_, halfWidth_, halfHeight_};
    switch (kind) {
    case FK_MEDIAN: return filterrows::Median(source, result, pixelBytes, w);
    case FK_SINGLE_KERNEL:
        return filterrows::Convolve(source, result, pixelBytes, w, userKernel_[0], scale_, bias_,
                                    filterplane::SumMode::Signed);
    case FK_SINGLE_KERNEL_ABS:
        return filterrows::Convolve(source, result, pixelBytes, w, userKernel_[0], scale_, bias_,
                                    filterplane::SumMode::Absolute);
    // Kinds not covered here fall back to the plane path in Filter.
    default: return false;
    }
}

void TzalImageFilter::Filter(uint8_t kind) {
    Guarded([&] {
        TzalImage* source = GetSourceImage(0);
        TzalImage* result = ResultImage();
        // Without both images holding pixels there is nothing to read or write.
        if (!source || !result || source->Empty() || result->Empty()) return;
        const TzalImageFormat format = source->ImageFormat();
        // A result of another format or size is left alone: writing it would
        // run past its rows.
        if (format != result->ImageFormat() || source->Width() != result->Width() ||
            source->Height() != result->Height())
            return;
        // Bytes 0, 11 and anything above 39 are not filters.
        if (kind == FK_NONE || kind == 11 || kind > FK_DUAL_KERNEL_DIF) return;  // 11 names no filter
        const bool eightBit = format == IF_GREY8 || format == IF_PAL8;
        // Only a true return ends the call; on false the same kind is run through the plane path.
        if (HasMMX() && (eightBit || IsColour(format)) && RunInterleaved(kind, *source, *result, format == IF_PAL8))
            return;
        const int32_t width = source->Width(), height = source->Height();
        const size_t bytes = size_t(width) * size_t(height);
        // The sample planes are kept per thread between calls: fresh blocks of
        // this size cost more in page faults than the filtering itself.
        thread_local std::vector<uint8_t> in, out;
        // Both are checked: a growth that ran out of memory may have left
        // one of them short.
        if (in.size() < bytes || out.size() < bytes) {
            // The buffers only grow here, so each thread keeps the largest plane it has filtered.
            in.resize(bytes);
            out.resize(bytes);
        }
        if (eightBit) {
            // Rows are reached one at a time through ScanLine, so they are packed into one
            // contiguous width x height plane.
            for (int32_t y = 0; y < height; ++y) std::memcpy(&in[size_t(y) * size_t(width)], source->ScanLine(y), size_t(width));
            if (!RunOnPlane(kind, in.data(), out.data(), width, height, format == IF_PAL8)) return;
            // kFill on an image filtered in place changes nothing.
            if (kind == FK_KFILL && source->Bits() == result->Bits()) return;
            for (int32_t y = 0; y < height; ++y) std::memcpy(result->ScanLine(y), &out[size_t(y) * size_t(width)], size_t(width));
            return;
        }
        if (!IsColour(format)) return;  // 1, 4, 15 and 16 bits are not filtered
        // kFill's channel pass would work in place, where it does nothing.
        if (kind == FK_KFILL) return;
        // Only channel offsets 0..2 are visited, so the fourth byte of a 32-bit pixel is never
        // read or written.
        const int step = source->BitCount() / 8;
        for (int channel = 0; channel < 3; ++channel) {
            for (int32_t y = 0; y < height; ++y) {
                // The sample of pixel x is at x * step + channel. For IF_RGB32, x = 10 and channel
                // 2 it is at byte 42.
                const uint8_t* row = source->ScanLine(y) + channel;
                uint8_t* plane = &in[size_t(y) * size_t(width)];
                for (int32_t x = 0; x < width; ++x) plane[x] = row[size_t(x) * size_t(step)];
            }
            if (!RunOnPlane(kind, in.data(), out.data(), width, height, false)) return;
            for (int32_t y = 0; y < height; ++y) {
                uint8_t* row = result->ScanLine(y) + channel;
                const uint8_t* plane = &out[size_t(y) * size_t(width)];
                for (int32_t x = 0; x < width; ++x) row[size_t(x) * size_t(step)] = plane[x];
            }
        }
    });
}
