/*
 * Codes and decodes one row of one SGI channel with the segmentation of TzalImageRLE. SetImage
 * fixes the element size at one byte and sets the channel stepping for the section's depth.
 * StartCall and EndCall move through the rows and, past the last row, on to the next channel;
 * SetRowChannel places the position directly. Compress gathers the channel's bytes, splits them
 * into runs and literals and writes packets of at most 127 bytes. Decompress reads those packets
 * back into every step-th byte of the section row.
 */
#include "imaging/formats/sgi_rle_codec.h"

#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {
constexpr int32_t kLongestSGI = 127;
// DIB byte offset of each channel in the file's order: red, green, blue, alpha.
constexpr int kChannelOffsets[4] = {2, 1, 0, 3};
}  // namespace

TzalImageSGIRLE::TzalImageSGIRLE() {
    topDown_ = false;
    // Repeats of three or more bytes become runs; with MinLiteral 1 no literal is short enough for
    // EvenShortLiterals to borrow or merge.
    SetThresholds(3, 3, 1);
}

void TzalImageSGIRLE::SetImage(platform::HBITMAP handle) {
    TzalImageRLE::SetImage(handle);
    SetElementBytes(1);
    swapRGB_ = false;
    channelIndex_ = 0;
    channelStep_ = bitCount_ == 24 ? 3 : bitCount_ == 32 ? 4 : 1;
    channelCount_ = channelStep_;
    if (channelStep_ > 1)
        rowBuffer_.assign(longWidth_, 0);
    else
        rowBuffer_.clear();
}

int TzalImageSGIRLE::Channel() const {
    return channelStep_ == 1 ? 0 : kChannelOffsets[channelIndex_];
}

void TzalImageSGIRLE::SetRowChannel(int32_t row, int channelIndex) {
    // A row equal to height_ is allowed: StartCall then moves on to the next channel.
    row_ = std::clamp(row, 0, height_);
    channelIndex_ = std::clamp(channelIndex, 0, channelCount_ - 1);
    column_ = 0;
}

// False when every row of every channel is done, or the depth is not one
// the code has (8, 24 or 32 bits).
bool TzalImageSGIRLE::StartCall() {
    if (!bits_ || (bitCount_ != 8 && bitCount_ != 24 && bitCount_ != 32)) return false;
    if (row_ >= height_) {
        if (channelIndex_ + 1 >= channelCount_) return false;
        row_ = 0;
        ++channelIndex_;
    }
    offset_ = uint32_t(row_) * longWidth_;
    return true;
}

TzalErrorCode TzalImageSGIRLE::Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) {
    count = 0;
    try {
        if (!StartCall()) throw std::exception();
        if (!HasBuffer()) GrowBuffer(imageSize_ / 2);
        // One packet byte per 127 bytes of literal, and the closing 0.
        EnsureRoom(0, uint32_t(width_) + uint32_t(width_) / 64 + 8);
        const uint8_t* src = bits_ + size_t(row_) * longWidth_;
        if (channelStep_ > 1) {
            const int ch = Channel();
            for (int32_t x = 0; x < width_; ++x) rowBuffer_[size_t(x)] = src[size_t(x) * channelStep_ + ch];
            src = rowBuffer_.data();
        }
        uint8_t* o = Buffer();
        const int n = ScanRuns(src, 0, width_);
        for (int k = 1; k <= n; ++k) {
            const TzalRunSegment s = segments_[k];
            if (s.Length == 0) continue;
            // A run of 300 becomes pieces of 127, 86 and 87. A run packet is its count and then
            // the byte; a literal packet is 0x80 plus its count, then the bytes.
            CutSegment(s.Start, s.Length, kLongestSGI, [&](int32_t start, int32_t len) {
                if (s.IsRun) {
                    *o++ = uint8_t(len);
                    *o++ = src[start];
                } else {
                    *o++ = uint8_t(0x80 | len);
                    std::memcpy(o, src + start, size_t(len));
                    o += len;
                }
            });
        }
        *o++ = 0;  // end of the row
        EndCall();
        return HandOver(buffer, count, uint32_t(o - Buffer()));
    } catch (...) {
        return CompressFailed(count, imageBytes);
    }
}

TzalErrorCode TzalImageSGIRLE::Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) {
    (void)imageBytes;
    try {
        if (!StartCall() || (!data && count)) throw std::exception();
        error_ = EC_OK;
        uint8_t* row = bits_ + size_t(row_) * longWidth_ + Channel();
        const size_t step = size_t(channelStep_);
        int32_t x = 0;
        const uint8_t* p = data;
        const uint8_t* const end = data + count;
        while (p < end) {
            const uint8_t b = *p++;
            const int32_t n = b & 0x7F;
            if (n == 0) break;  // end of the row
            // Bytes beyond the row's width are consumed but not stored: with width 10 and x at 8,
            // a run of 5 writes 2.
            const int32_t keep = std::min(n, width_ - x);
            if (b & 0x80) {
                const int32_t avail = int32_t(std::min<int64_t>(end - p, n));
                for (int32_t i = 0; i < std::min(keep, avail); ++i) row[size_t(x + i) * step] = p[i];
                x += keep;
                if (avail < n) {
                    error_ = EC_ENDOFDATA;
                    break;
                }
                p += n;
            } else {
                if (p == end) {
                    error_ = EC_ENDOFDATA;
                    break;
                }
                for (int32_t i = 0; i < keep; ++i) row[size_t(x + i) * step] = *p;
                x += keep;
                ++p;
            }
        }
        // The row advances even after EC_ENDOFDATA, but not when an exception was caught.
        EndCall();
    } catch (...) {
        error_ = CaughtErrorCode(EC_DECOMPRESSERROR);
    }
    return error_;
}
