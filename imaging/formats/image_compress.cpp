/*
 * Keeps the state shared by all codecs. SetImage binds a DIB section and derives its width,
 * positive height, bit count, row stride and image size. SetTopDown puts the row cursor on the
 * last or first row, and Clear resets the cursor and frees the output buffer. The buffer helpers
 * let Compress implementations grow the owned output buffer and end their calls through HandOver
 * or CompressFailed.
 */
#include "imaging/formats/image_compress.h"

#include "imaging/model/caught_error.h"

#include <algorithm>
#include <utility>

void TzalImageCompress::SetTopDown(bool value) {
    topDown_ = value;
    if (value && height_ > 0) {
        row_ = height_ - 1;
        // Example: height 10 and 40-byte rows put the cursor on row 9 at offset 360.
        offset_ = uint32_t(height_ - 1) * longWidth_;
    } else {
        row_ = 0;
        offset_ = 0;
    }
}

void TzalImageCompress::SetImage(platform::HBITMAP handle) {
    dibHandle_ = handle;
    bits_ = nullptr;
    longWidth_ = width_ = height_ = bitCount_ = 0;
    imageSize_ = 0;
    dibSection_ = platform::DIBSECTION{};
    if (handle && platform::GetDIBSection(handle, &dibSection_)) {
        const platform::BITMAPINFOHEADER& h = dibSection_.dsBmih;
        bits_ = static_cast<uint8_t*>(dibSection_.dsBm.bmBits);
        bitCount_ = int32_t(h.biPlanes) * h.biBitCount;
        width_ = h.biWidth;
        // A negative height marks a top-down DIB; the height kept is always positive.
        height_ = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        longWidth_ = uint32_t(platform::DibRowBytes(width_, bitCount_));
        imageSize_ = longWidth_ * uint32_t(height_);
    }
    column_ = 0;
    // Reapplied after the sizes change, so the cursor fits the new image.
    SetTopDown(topDown_);
}

void TzalImageCompress::Clear() {
    error_ = EC_OK;
    offset_ = 0;
    column_ = 0;
    row_ = 0;
    FreeBuffer();
    bufferIncrement_ = 0;
}

void TzalImageCompress::SwapRedBlue(uint8_t* row) const {
    if (!row || (bitCount_ != 24 && bitCount_ != 32)) return;
    const int step = bitCount_ / 8;
    for (int32_t x = 0; x < width_; ++x) std::swap(row[x * step], row[x * step + 2]);
}

void TzalImageCompress::GrowBuffer(uint32_t request) {
    if (buffer_.empty()) {
        // The first allocation's increment is the largest of a sixteenth of the image, two rows,
        // the request and 64, and the buffer gets two increments. Example: imageSize 16000, rows
        // of 100 bytes and a request of 50 give 1000 and a 2000-byte buffer.
        bufferIncrement_ = std::max({imageSize_ / 16, 2 * longWidth_, request, uint32_t(64)});
        buffer_.resize(size_t(2) * bufferIncrement_);
    } else {
        // Later growth adds one increment, raised to the request if that is larger.
        bufferIncrement_ = std::max(bufferIncrement_, request);
        buffer_.resize(buffer_.size() + bufferIncrement_);
    }
}

TzalErrorCode TzalImageCompress::HandOver(uint8_t*& buffer, uint32_t& count, uint32_t used) {
    buffer = Buffer();
    count = used;
    error_ = EC_OK;
    return error_;
}

TzalErrorCode TzalImageCompress::CompressFailed(uint32_t& count, uint32_t& imageBytes) {
    error_ = CaughtErrorCode(EC_COMPRESSERROR);
    count = 0;
    imageBytes = 0;
    return error_;
}

void TzalImageCompress::EnsureRoom(uint32_t used, uint32_t need) {
    // With need 0 and no buffer yet, GrowBuffer still allocates at least 128 bytes, so the loop
    // ends.
    if (need == 0) need = bufferIncrement_;
    while (buffer_.size() < size_t(used) + need) GrowBuffer(need);
}
