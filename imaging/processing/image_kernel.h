#pragma once
// The base of every processing component: five source slots, one result
// slot, the code of the last operation, the "use SIMD" switch and a ring of
// line buffers for neighbourhood operations.
//
// Ownership: a component never owns an image. An image an operation creates
// because ResultImage was nil is left in ResultImage and belongs to the
// caller, who deletes it; the next operation writes into it again unless the
// caller first sets ResultImage to nullptr. TakeResult does both at once:
// it hands such an image over and empties the slot, so a window that now
// shows the result cannot be written into by the next run.
//
// The result-image rule every operation follows (PrepareResult does steps
// 2 to 4):
//   1. Error := EC_OK, then the source test (CheckSource);
//   2. a nil ResultImage is created: size and resolution of SourceImage(0),
//      the target format, the source's colour table when the target is the
//      source's own format, the grey table for an 8-bit grey target;
//   3. still nil: EC_NORESULT, the operation returns nullptr;
//   4. source or result without pixels: returns nullptr;
//   5. the operation writes every row of the source into ResultImage and
//      returns it; on an error it returns nullptr.
#include "imaging/model/caught_error.h"
#include "imaging/model/image.h"
#include "imaging/model/image_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

// Scratch images of the processing components (the morphology component
// makes its working copies of this class).
class TKernelImage : public TzalImage {};

class TzalImageKernel {
public:
    static constexpr int kSourceSlots = 5;

    TzalImageKernel();
    virtual ~TzalImageKernel();
    TzalImageKernel(const TzalImageKernel&) = delete;
    TzalImageKernel& operator=(const TzalImageKernel&) = delete;

    // True selects the SIMD paths. On by default where the processor has
    // the instructions they use (AVX2); tests clear it to run the plain
    // paths, which give the same bytes.
    bool HasMMX() const { return hasMMX_; }
    void SetHasMMX(bool value) { hasMMX_ = value && CpuHasSimd(); }
    static bool CpuHasSimd();

    // Code of the last operation; callers read it after each call.
    TzalErrorCode Error() const { return error_; }
    void SetError(TzalErrorCode value) { error_ = value; }

    // nullptr above slot 4.
    TzalImage* SourceImage(uint16_t index) const { return GetSourceImage(index); }
    TzalImage* GetSourceImage(uint16_t index) const;
    // Ignored above slot 4. Slot 0 also records the image's size; clearing
    // slot 0 keeps the size recorded last.
    virtual void SetSourceImage(uint16_t index, TzalImage* image);

    TzalImage* ResultImage() const { return resultImage_; }
    // The caller's own image to write into, or nullptr to have the next
    // operation create one.
    void SetResultImage(TzalImage* image);
    // Hands over the image an operation created in ResultImage and empties
    // the slot. Nothing when the slot is empty, was taken already, or holds
    // an image the caller put there (that one stays where it is).
    std::unique_ptr<TzalImage> TakeResult();

    int32_t SourceWidth() const { return sourceWidth_; }
    int32_t SourceHeight() const { return sourceHeight_; }

    // Line buffers exist only inside an operation.
    bool HasLineBuffers() const { return lineBuffers_ != nullptr; }

protected:
    // The one way out of an operation: whatever its body throws ends as
    // Error (EC_MEMORY when memory ran out) and the operation returns
    // nothing, so no exception leaves the component.
    template <typename Body>
    auto Guarded(Body&& body) noexcept -> decltype(body()) {
        try {
            return body();
        } catch (...) {
            error_ = CaughtErrorCode(EC_EXCEPTION);
            if constexpr (!std::is_void_v<decltype(body())>) return {};
        }
    }

    // Tests slot index: EC_NOSOURCE when nil or without pixels, else
    // EC_COLORDEPTH when its format is not accepted ({IF_NONE} accepts
    // every format). Never clears Error: the caller sets EC_OK first, so a
    // code already held makes it return false.
    bool CheckSource(uint16_t index, TzalImageFormats accepted);

    // The next ring position: current + 1, or 0 after the last.
    static int NextIndex(int current, int count);

    // Allocates count zero-filled buffers of size bytes. Out of memory gives
    // EC_MEMORY, another std::exception EC_EXCEPTION; buffers already made
    // stay for FreeLineBuffers. Returns Error() == EC_OK.
    bool AllocLineBuffers(int size, int count);
    // Frees the ring (also after a failed allocation). count is what was
    // asked of AllocLineBuffers; nothing beyond what exists is touched.
    void FreeLineBuffers(int count);
    uint8_t* LineBuffer(int index) const;

    // Frees the ring when the operation leaves, on every path.
    class LineBufferScope {
    public:
        LineBufferScope(TzalImageKernel& kernel, int count) : kernel_(kernel), count_(count) {}
        ~LineBufferScope() { kernel_.FreeLineBuffers(count_); }
        LineBufferScope(const LineBufferScope&) = delete;
        LineBufferScope& operator=(const LineBufferScope&) = delete;

    private:
        TzalImageKernel& kernel_;
        int count_;
    };

    // Steps 2 to 4 of the result-image rule; true when there is a result
    // with pixels to write into.
    bool PrepareResult(TzalImageFormat target);
    // A new image with SourceImage(0)'s size and resolution in format;
    // the caller stores it in ResultImage. Out of memory sets EC_MEMORY:
    // nullptr without memory for the image, an empty image without memory
    // for its pixels.
    TzalImage* NewResultLike(TzalImage* source, TzalImageFormat format) noexcept;
    // Stores an image the operation has just created for the caller in
    // ResultImage, where TakeResult may hand it over.
    void SetCreatedResult(TzalImage* image);

    // The result slot with what it knows of its image, for an operation that
    // runs other operations of its own component and puts the slot back.
    struct ResultSlot {
        TzalImage* image = nullptr;
        bool created = false;
    };
    ResultSlot SaveResultSlot() const { return {resultImage_, resultCreated_}; }
    void RestoreResultSlot(ResultSlot slot);

private:
    bool hasMMX_ = false;
    TzalErrorCode error_ = EC_OK;
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> lineBuffers_;
    int lineBufferCount_ = 0;
    int32_t sourceHeight_ = 0;
    int32_t sourceWidth_ = 0;
    std::array<TzalImage*, kSourceSlots> sourceImages_{};
    TzalImage* resultImage_ = nullptr;
    bool resultCreated_ = false;  // resultImage_ was made here and not handed over yet
};
