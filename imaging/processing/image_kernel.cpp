/*
 * Base of the processing components. It holds the source slots, a result slot with a flag for
 * whether the image was made here, the error code, a table of line buffers and a SIMD check.
 * SetSourceImage records the size of slot 0. PrepareResult makes a result shaped like the source
 * when the slot is empty, and TakeResult hands such an image to the caller. Error codes are only
 * ever set here, never cleared, so an earlier error makes later checks fail.
 */
#include "imaging/processing/image_kernel.h"

#include "imaging/model/caught_error.h"
#include "imaging/processing/kernel_buffer.h"
#include "platform/simd_level.h"

#include <exception>
#include <memory>
#include <new>

TzalImageKernel::TzalImageKernel() {
    // A failing processor test leaves the plain paths on.
    try {
        hasMMX_ = CpuHasSimd();
    } catch (...) {
        hasMMX_ = false;
    }
}

TzalImageKernel::~TzalImageKernel() = default;

// hasMMX_ is true only when the platform allows the AVX2 level.
bool TzalImageKernel::CpuHasSimd() { return platform::SimdAllows(platform::SimdLevel::Avx2); }

TzalImage* TzalImageKernel::GetSourceImage(uint16_t index) const {
    return index < kSourceSlots ? sourceImages_[index] : nullptr;
}

void TzalImageKernel::SetSourceImage(uint16_t index, TzalImage* image) {
    // Indices past the slots are ignored, and GetSourceImage returns nullptr for them.
    if (index >= kSourceSlots) return;
    sourceImages_[index] = image;
    // Clearing slot 0 keeps the last recorded size.
    if (index == 0 && image) {
        sourceHeight_ = image->Height();
        sourceWidth_ = image->Width();
    }
}

void TzalImageKernel::SetResultImage(TzalImage* image) {
    // Another image (or none) is the caller's: an image made here stays
    // marked only while it stays in the slot.
    resultCreated_ = resultCreated_ && image == resultImage_;
    resultImage_ = image;
}

std::unique_ptr<TzalImage> TzalImageKernel::TakeResult() {
    // An image that belongs to the caller is not handed over and stays in the slot. A taken image
    // leaves the slot empty.
    if (!resultCreated_) return nullptr;
    std::unique_ptr<TzalImage> taken(resultImage_);
    resultImage_ = nullptr;
    resultCreated_ = false;
    return taken;
}

void TzalImageKernel::SetCreatedResult(TzalImage* image) {
    resultImage_ = image;
    resultCreated_ = image != nullptr;
}

void TzalImageKernel::RestoreResultSlot(ResultSlot slot) {
    resultImage_ = slot.image;
    // The restored image counts as made here only if the saved slot said so and it is not nullptr.
    resultCreated_ = slot.image && slot.created;
}

bool TzalImageKernel::CheckSource(uint16_t index, TzalImageFormats accepted) {
    TzalImage* image = GetSourceImage(index);
    if (!image || image->Empty()) {
        error_ = EC_NOSOURCE;
    } else if (accepted != TzalImageFormats{IF_NONE} && !accepted.Contains(image->ImageFormat())) {
        error_ = EC_COLORDEPTH;
    }
    // An error set before the call makes this fail even for a good source.
    return error_ == EC_OK;
}

int TzalImageKernel::NextIndex(int current, int count) {
    // Wraps round. With count 3 the sequence is 0, 1, 2, 0, and a count of 0 or 1 always gives 0.
    return current + 1 < count ? current + 1 : 0;
}

bool TzalImageKernel::AllocLineBuffers(int size, int count) {
    FreeLineBuffers(lineBufferCount_);
    try {
        // Negative sizes are reported as EC_MEMORY.
        if (size < 0 || count < 0) throw std::bad_alloc();
        lineBuffers_ = processing::NewBuffer<std::unique_ptr<uint8_t[]>>(size_t(count));
        // The count is recorded before the rows are made, so a failure part way leaves the
        // remaining entries empty.
        lineBufferCount_ = count;
        for (int i = 0; i < count; ++i) lineBuffers_[i] = processing::NewBuffer<uint8_t>(size_t(size));
    } catch (const std::bad_alloc&) {
        error_ = EC_MEMORY;
    } catch (const std::exception&) {
        error_ = EC_EXCEPTION;
    }
    return error_ == EC_OK;
}

void TzalImageKernel::FreeLineBuffers(int count) {
    if (!lineBuffers_) return;
    // Last to first, as they were made; entries never filled are empty.
    const int n = count < lineBufferCount_ ? count : lineBufferCount_;
    // The count only decides which entries are released explicitly, in reverse order. Resetting
    // the table frees the rest.
    for (int i = n - 1; i >= 0; --i) lineBuffers_[i].reset();
    lineBuffers_.reset();
    lineBufferCount_ = 0;
}

uint8_t* TzalImageKernel::LineBuffer(int index) const {
    if (!lineBuffers_ || index < 0 || index >= lineBufferCount_) return nullptr;
    return lineBuffers_[index].get();
}

TzalImage* TzalImageKernel::NewResultLike(TzalImage* source, TzalImageFormat format) noexcept {
    try {
        processing::CheckAllocation();
        auto image = std::make_unique<TzalImage>();
        image->SetWidth(source->Width());
        image->SetHeight(source->Height());
        image->SetImageFormat(format);
        image->SetXResolution(source->XResolution());
        image->SetYResolution(source->YResolution());
        // The image is still returned, and the caller owns it.
        if (image->Empty() && !source->Empty()) error_ = EC_MEMORY;  // no pixels for it
        return image.release();
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
        return nullptr;
    }
}

bool TzalImageKernel::PrepareResult(TzalImageFormat target) {
    TzalImage* source = GetSourceImage(0);
    if (!source) {
        error_ = EC_NOSOURCE;
        return false;
    }
    // Only an empty slot gets a new image; a caller's result is kept whatever its format.
    if (!resultImage_) {
        SetCreatedResult(NewResultLike(source, target));
        if (!resultImage_) return false;  // out of memory: Error says so
        if (resultImage_->Empty()) return false;
        if (!resultImage_->Empty()) {
            // A palette is copied only when the format is unchanged and has 8 bits or fewer. An
            // IF_GREY8 target gets a grey table.
            if (target == source->ImageFormat() && source->BitCount() <= 8) {
                resultImage_->SetPalette(source->Palette());
            } else if (target == IF_GREY8) {
                resultImage_->CreateGreyPalette();
            }
        }
    }
    if (!resultImage_) {
        error_ = EC_NORESULT;
        return false;
    }
    // True only when both images hold pixels.
    return !source->Empty() && !resultImage_->Empty();
}
