#pragma once
// The base of every image codec. A codec is bound to one DIB section, walks
// its rows in the direction TopDown gives, codes whole rows into an output
// buffer it owns (Compress) and decodes blocks of coded bytes into the
// pixels, continuing where the previous call stopped (Decompress). A codec
// never touches a file: the format class moves the bytes.
#include "imaging/model/image_types.h"
#include "platform/dib_section.h"
#include "platform/persistent.h"

#include <cstdint>
#include <vector>

class TzalImageCompress : public platform::TPersistent {
public:
    TzalImageCompress() = default;
    ~TzalImageCompress() override = default;
    TzalImageCompress(const TzalImageCompress&) = delete;
    TzalImageCompress& operator=(const TzalImageCompress&) = delete;

    virtual void SetTopDown(bool value);
    virtual void SetImage(platform::HBITMAP handle);
    virtual void Clear();

    // Codes rows from the current Row on. On entry imageBytes is the number
    // of image bytes to code (whole rows); on return the bytes coded.
    // buffer receives the codec's own output, valid until the next call;
    // count the coded bytes. Returns Error (EC_COMPRESSERROR on failure,
    // with count and imageBytes 0).
    virtual TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) = 0;
    // Decodes count bytes at data into the pixels. On return count holds
    // the bytes not consumed and imageBytes the image bytes produced (see
    // each codec). Returns Error (EC_DECOMPRESSERROR on failure).
    virtual TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) = 0;

    TzalErrorCode Error() const { return error_; }
    bool TopDown() const { return topDown_; }
    bool SwapRGB() const { return swapRGB_; }
    int32_t Row() const { return row_; }
    int32_t Column() const { return column_; }
    uint32_t Offset() const { return offset_; }
    uint32_t ImageSize() const { return imageSize_; }
    uint32_t LongWidth() const { return longWidth_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t BitCount() const { return bitCount_; }

    // Exchanges the first and third byte of each pixel of a 24- or 32-bit row.
    void SwapRedBlue(uint8_t* row) const;

protected:
    // Grows the owned output buffer, keeping its contents.
    void GrowBuffer(uint32_t request);
    // Makes sure at least `need` bytes are free after `used` (0: one increment).
    void EnsureRoom(uint32_t used, uint32_t need = 0);
    uint8_t* Buffer() { return buffer_.data(); }
    uint32_t BufferSize() const { return uint32_t(buffer_.size()); }
    bool HasBuffer() const { return !buffer_.empty(); }
    void FreeBuffer() { std::vector<uint8_t>().swap(buffer_); }
    // The end of a Compress call that coded `used` bytes into the buffer:
    // hands them over and reports success.
    TzalErrorCode HandOver(uint8_t*& buffer, uint32_t& count, uint32_t used);
    // The end of a Compress call that failed (in its catch block): nothing
    // coded, EC_COMPRESSERROR or the memory error that stopped it.
    TzalErrorCode CompressFailed(uint32_t& count, uint32_t& imageBytes);

    platform::HBITMAP dibHandle_;
    uint8_t* bits_ = nullptr;
    platform::DIBSECTION dibSection_;
    uint32_t imageSize_ = 0;
    uint32_t longWidth_ = 0;
    const uint8_t* input_ = nullptr;
    uint32_t bufferIncrement_ = 0;
    int32_t column_ = 0;
    int32_t row_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitCount_ = 0;
    uint32_t offset_ = 0;
    TzalErrorCode error_ = EC_OK;
    bool swapRGB_ = false;
    bool topDown_ = false;

private:
    std::vector<uint8_t> buffer_;
};
