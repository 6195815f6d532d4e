/*
 * Carries out the transform operations on source image 0. Flip, Mirror and Rotate90 go through
 * PrepareOrientResult, which keeps a result of matching format and size or makes one, and then
 * move whole pixels; Rotate reuses them for quarter and half turns under nearest neighbour. Other
 * angles and Resize set the scale and angle fields and go through PlainAffine, Affine and
 * RunAffine, which build the forward matrix, size the result, invert the matrix and resample the
 * source row by row. Each public operation runs inside Guarded and clears the error first.
 */
#include "imaging/processing/image_transform.h"

#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/transform_interp.h"
#include "imaging/processing/transform_map.h"
#include "imaging/processing/transform_orient.h"
#include "platform/dib_section.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

namespace {

// The only formats Affine accepts; CheckSource refuses any other source before any work is done.
const TzalImageFormats kAffineFormats{IF_GREY8, IF_PAL8, IF_RGB24, IF_RGB32, IF_RGBA32};

// A new image of the source's format, colour table and resolutions;
// nullptr when there is no memory for it or its pixels.
TzalImage* MakeLike(TzalImage& src, int32_t width, int32_t height, bool swapResolutions) noexcept {
    try {
        // Counts as one allocation for the test hooks; an injected failure lands in the catch
        // below and becomes nullptr.
        processing::CheckAllocation();
        auto image = std::make_unique<TzalImage>();
        image->SetImageFormat(src.ImageFormat());
        image->SetWidth(width);
        image->SetHeight(height);
        // The unique_ptr frees the image when it got no pixels, so a failed make leaks nothing.
        if (image->Empty()) return nullptr;
        // For a quarter turn the axes trade places, so each resolution goes with its side.
        image->SetXResolution(swapResolutions ? src.YResolution() : src.XResolution());
        image->SetYResolution(swapResolutions ? src.XResolution() : src.YResolution());
        if (src.BitCount() <= 8) image->SetPalette(src.Palette());
        return image.release();
    } catch (...) {
        return nullptr;
    }
}

// A private copy of the source when the result is the source itself, so
// that writing the result never reads pixels already overwritten.
std::unique_ptr<TzalImage> CopyIfSame(TzalImage* src, TzalImage* result) {
    if (src != result) return nullptr;
    auto copy = std::make_unique<TzalImage>();
    copy->Assign(src);
    // An empty copy means its pixels could not be allocated; the exception reaches the Guarded
    // wrapper of the calling operation.
    if (copy->Empty()) throw std::bad_alloc();
    return copy;
}

// Any NaN or infinite setting is refused with EC_UNKNOWNPARAMETER before a matrix is built from
// it.
bool Finite(const transform::AffineSettings& s) {
    return std::isfinite(s.xScale) && std::isfinite(s.yScale) && std::isfinite(s.xShear) &&
           std::isfinite(s.yShear) && std::isfinite(s.xOffset) && std::isfinite(s.yOffset) &&
           std::isfinite(s.degree);
}

// True when every result pixel of an axis-aligned map has a source pixel.
bool Covers(const transform::Inverse& m, int64_t width, int64_t height, const TzalImage& src) {
    // Positions are in 1/256 pixel, so p >> 8 is the whole pixel; the unsigned cast turns
    // negatives huge, so one compare tests both ends: p = -1 gives -1, which fails, and p = 1380
    // gives pixel 5.
    auto inside = [](int32_t p, int32_t size) { return uint32_t(p >> 8) < uint32_t(size); };
    // The same expression RunAffine uses for row 0. An axis-aligned map is linear along each axis,
    // so testing the first and last column and row covers all of them.
    const double colPart = double(0) * m.b12 + m.b13;
    if (!inside(transform::MapPoint(m.b11, colPart, 0), src.Width()) ||
        !inside(transform::MapPoint(m.b11, colPart, int32_t(width - 1)), src.Width()))
        return false;
    return inside(transform::MapPoint(m.b22, m.b23, 0), src.Height()) &&
           inside(transform::MapPoint(m.b22, m.b23, int32_t(height - 1)), src.Height());
}

}  // namespace

TzalImageTransform::TzalImageTransform() = default;

bool TzalImageTransform::PrepareOrientResult(bool swapSize) {
    TzalImage* src = GetSourceImage(0);
    if (!src) {
        SetError(EC_NOSOURCE);
        return false;
    }
    // An empty source gives false without an error: there is nothing to do.
    if (src->Empty()) return false;
    const int32_t w = swapSize ? src->Height() : src->Width();
    const int32_t h = swapSize ? src->Width() : src->Height();
    TzalImage* result = ResultImage();
    // A result of another format or size cannot take the pixels, so it is dropped and a fitting
    // one is made.
    if (result && (result->ImageFormat() != src->ImageFormat() || result->Width() != w || result->Height() != h))
        SetResultImage(nullptr);  // let go, not freed: it stays the caller's
    if (!ResultImage()) SetCreatedResult(MakeLike(*src, w, h, swapSize));
    if (!ResultImage()) {
        SetError(EC_NORESULT);
        return false;
    }
    if (ResultImage()->Empty()) return false;
    // The indices only mean the source's colours with the source's table.
    if (ResultImage() != src && src->BitCount() <= 8) ResultImage()->SetPalette(src->Palette());
    return true;
}

TzalImage* TzalImageTransform::Flip() {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        if (!PrepareOrientResult(false)) return nullptr;
        transform::FlipRows(*GetSourceImage(0), *ResultImage());
        return ResultImage();
    });
}

TzalImage* TzalImageTransform::Mirror() {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        if (!PrepareOrientResult(false)) return nullptr;
        transform::MirrorRows(*GetSourceImage(0), *ResultImage(), HasMMX());
        return ResultImage();
    });
}

TzalImage* TzalImageTransform::Rotate90(bool clockwise) {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        if (!PrepareOrientResult(true)) return nullptr;
        // A quarter turn changes the layout, so in place it would overwrite source pixels before
        // reading them; Flip and Mirror are called here without such a copy.
        const auto copy = CopyIfSame(GetSourceImage(0), ResultImage());
        const TzalImage& src = copy ? *copy : *GetSourceImage(0);
        transform::RotateQuarter(src, *ResultImage(), clockwise, HasMMX());
        return ResultImage();
    });
}

TzalImage* TzalImageTransform::Rotate(bool clockwise, double degree) {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        TzalImage* src = GetSourceImage(0);
        if (!src) {
            SetError(EC_NOSOURCE);
            return nullptr;
        }
        // The shortcuts move whole pixels, so they are taken only under nearest neighbour; other
        // interpolations turn these angles through the affine path.
        if (interpolation_ == IP_NEAREST) {
            if (degree == 90 || degree == -270) return Rotate90(clockwise);
            if (degree == 270 || degree == -90) return Rotate90(!clockwise);
            // A half turn is a flip followed by a mirror of the flipped result; the source is
            // restored before returning, whether Mirror succeeds or not.
            if (std::fabs(degree) == 180) {
                TzalImage* flipped = Flip();
                if (!flipped) return nullptr;
                SetSourceImage(0, flipped);  // mirrored in place
                TzalImage* out = Mirror();
                SetSourceImage(0, src);
                return out;
            }
        }
        // The angle and direction stay in the settings after the call; the scale is reset to 1 so
        // only the turn applies.
        clockwise_ = clockwise;
        degree_ = degree;
        xScale_ = yScale_ = 1;
        return PlainAffine(false);
    });
}

TzalImage* TzalImageTransform::Resize(uint8_t interpolation) {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        TzalImage* src = GetSourceImage(0);
        if (!src) {
            SetError(EC_NOSOURCE);
            return nullptr;
        }
        TzalImage* result = ResultImage();
        if (!result) {
            SetError(EC_NORESULT);
            return nullptr;
        }
        interpolation_ = interpolation;
        // A source with no width or height would divide by zero below.
        if (src->Width() <= 0 || src->Height() <= 0) {
            SetError(EC_FILEFORMAT);
            return nullptr;
        }
        // Source 200 x 100 onto a result of 300 x 50 gives xScale 1.5 and yScale 0.5.
        xScale_ = double(result->Width()) / double(src->Width());
        yScale_ = double(result->Height()) / double(src->Height());
        degree_ = 0;
        return PlainAffine(true);
    });
}

TzalImage* TzalImageTransform::PlainAffine(bool keepResultSize) {
    // Shear and offset stay zero after the call; only keepResultSize_ is restored.
    xShear_ = yShear_ = 0;
    xOffset_ = yOffset_ = 0;
    const bool keep = keepResultSize_;
    keepResultSize_ = keepResultSize;
    TzalImage* out = Affine();
    keepResultSize_ = keep;
    return out;
}

TzalImage* TzalImageTransform::Affine() {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        if (!CheckSource(0, kAffineFormats)) return nullptr;
        if (interpolation_ > IP_HERMITE) {
            SetError(EC_INTERPOLATION);
            return nullptr;
        }
        return RunAffine();
    });
}

TzalImage* TzalImageTransform::RunAffine() {
    TzalImage* src = GetSourceImage(0);
    const transform::AffineSettings settings{xScale_, yScale_, xShear_, yShear_, xOffset_, yOffset_, degree_,
                                             clockwise_};
    if (!Finite(settings)) {
        SetError(EC_UNKNOWNPARAMETER);
        return nullptr;
    }
    const int32_t w = src->Width(), h = src->Height();
    if (w > transform::kMaxSourceSide || h > transform::kMaxSourceSide) {
        SetError(EC_NORESULT);
        return nullptr;
    }
    transform::Forward fwd = transform::ForwardMatrix(settings);
    // Only an unturned transform is adjusted here; a turned one is instead placed with
    // CentreOnSource after inversion.
    if (degree_ == 0) transform::KeepInside(fwd, w, h);
    int64_t boxW = 0, boxH = 0;
    if (!transform::BoundingBox(fwd, w, h, boxW, boxH)) {
        SetError(EC_UNKNOWNPARAMETER);
        return nullptr;
    }
    TzalImage* given = ResultImage();
    // The box becomes the given result's size, or the source's when there is none.
    if (keepResultSize_) {
        boxW = given ? given->Width() : w;
        boxH = given ? given->Height() : h;
    }
    // Boxes too large for a section are refused before anything is made.
    const uint64_t bytes = uint64_t(platform::DibRowBytes(boxW, src->BitCount())) * uint64_t(boxH > 0 ? boxH : 0);
    if (boxW <= 0 || boxH <= 0 || bytes > platform::SectionByteCap()) {
        SetError(EC_NORESULT);
        return nullptr;
    }
    transform::Inverse inv = transform::Invert(fwd);
    if (degree_ != 0) transform::CentreOnSource(inv, boxW, boxH, w, h);

    // The copy must be made before the given result's format and size change below, since both may
    // be the source.
    const std::unique_ptr<TzalImage> copy = CopyIfSame(src, given);
    if (copy) src = copy.get();

    // A result made here stays ours until the operation succeeds.
    std::unique_ptr<TzalImage> made;
    TzalImage* result = given;
    if (!given) {
        // Held by made so that every failure path frees it; it is handed over only at the end.
        made.reset(MakeLike(*src, int32_t(boxW), int32_t(boxH), false));
        result = made.get();
    } else {
        if (result->ImageFormat() != src->ImageFormat()) result->SetImageFormat(src->ImageFormat());
        if (!keepResultSize_) {
            result->SetWidth(int32_t(boxW));
            result->SetHeight(int32_t(boxH));
        }
        if (src->BitCount() <= 8) result->SetPalette(src->Palette());
    }
    if (!result || result->Empty()) {
        SetError(EC_NORESULT);
        return nullptr;
    }

    // Every pixel no source pixel covers shows the background, also in a
    // result that held another picture before.
    const bool moved = degree_ != 0 || xShear_ != 0 || yShear_ != 0 || xOffset_ != 0 || yOffset_ != 0;
    // With only a scale that maps every result pixel inside the source, every pixel is written, so
    // the fill is skipped.
    if (moved || !inv.AxisAligned() || !Covers(inv, boxW, boxH, *src)) result->FillRGB(backgroundColor_);

    // Palette indices cannot be blended, so palette images are always sampled by nearest
    // neighbour.
    const uint8_t kind = src->ImageFormat() == IF_PAL8 ? uint8_t(IP_NEAREST) : interpolation_;
    const transform::SourceView view{src->ScanLine(0), -ptrdiff_t(src->LongWidth()), w, h, src->BitCount() / 8};
    const int32_t outW = int32_t(boxW), outH = int32_t(boxH);
    try {
        // The count is rounded up to even: 5 columns take 6 slots, 4 take 4.
        auto px = processing::NewBuffer<int32_t>(size_t(outW + 1) & ~size_t(1));
        const bool axis = inv.AxisAligned();
        // An axis-aligned map gives every row the same columns and one source row, so the columns
        // are mapped once and each row passes only its source row.
        if (HasMMX() && axis) {
            transform::MapLine(inv.b11, double(0) * inv.b12 + inv.b13, outW, px.get(), true);
            transform::AxisResampler resampler(kind, view, px.get(), outW);
            for (int32_t y = 0; y < outH; ++y)
                resampler.Row(transform::MapPoint(inv.b21, double(y) * inv.b22 + inv.b23, 0), result->ScanLine(y));
        } else {
            // Without a turn or shear the columns map alike in every row
            // and a row maps to one source row: the same numbers MapRow
            // gives, made once.
            auto py = processing::NewBuffer<int32_t>(size_t(outW + 1) & ~size_t(1));
            if (axis) transform::MapLine(inv.b11, double(0) * inv.b12 + inv.b13, outW, px.get(), HasMMX());
            for (int32_t y = 0; y < outH; ++y) {
                if (axis) {
                    std::fill_n(py.get(), outW, transform::MapPoint(inv.b21, double(y) * inv.b22 + inv.b23, 0));
                } else {
                    // A turn or shear maps each result pixel to its own source column and row.
                    transform::MapRow(inv, y, outW, px.get(), py.get(), HasMMX());
                }
                transform::ResampleRow(kind, view, result->ScanLine(y), px.get(), py.get(), outW, HasMMX());
            }
        }
    } catch (...) {
        // An exception from the buffers or resampling is reported as an error, and made frees a
        // result made here.
        SetError(CaughtErrorCode(EC_EXCEPTION));
        return nullptr;
    }
    // Only now does the component take ownership of a result it made.
    if (made) SetCreatedResult(made.release());
    return result;
}
