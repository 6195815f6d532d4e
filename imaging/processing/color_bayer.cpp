// Bayer mosaic to 24-bit colour by bilinear interpolation: every sample
// goes to its own channel, and the two missing channels of the rows
// between the first and the last are means of the samples around each
// site. A right neighbour beyond the last column is replaced by the
// nearest sample of the same channel (two columns left). The rows are
// made in color_bayer_rows.cpp.
#include "imaging/processing/image_color.h"

#include "imaging/processing/color_bayer_tables.h"
#include "imaging/processing/kernel_buffer.h"

#include <cstring>
#include <exception>
#include <memory>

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
            // Every byte is written, so a reused result keeps nothing of an
            // earlier picture.
            bayer::DemosaicRows(*source, *result, pattern, HasMMX());
        } catch (...) {
            // The partly written result is still handed back, with the code.
            SetError(CaughtErrorCode(EC_EXCEPTION));
        }
        return result;
    });
}
