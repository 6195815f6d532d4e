/*
 * Codes and decodes the Targa run-length packets of a section one whole pixel at a time. SetImage
 * derives the pixel size and row length from the bit depth. Compress codes whole DIB rows,
 * stepping row_ by topDown_, and cuts each ScanRuns segment into run or literal packets.
 * Decompress takes the file block by block and stores pixels through PutPixel, which moves column_
 * and row_ along. A literal packet cut off by the end of a block is kept in literalLeft_ and
 * finished by the next call, and both directions record their progress in offset_.
 */
#include "imaging/formats/targa_rle_codec.h"

#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {
// A packet header keeps the length minus one in its low seven bits, so 128 is the most one packet
// can hold.
constexpr int32_t kLongestTarga = 128;  // pixels in one packet
}

TzalImageTargaRLE::TzalImageTargaRLE() {
    topDown_ = true;
    SetThresholds(4, 5, 3);
}

void TzalImageTargaRLE::SetImage(platform::HBITMAP handle) {
    TzalImageRLE::SetImage(handle);
    // Example: 8 bits gives 1 byte, 15 and 16 give 2, 24 gives 3 and 32 gives 4; depths below 7
    // would give 0 and are raised to 1.
    const int pixelBytes = std::max((bitCount_ + 1) / 8, 1);
    SetElementBytes(pixelBytes);
    rowBytes_ = uint32_t(pixelBytes) * uint32_t(width_);
    swapRGB_ = false;
    literalLeft_ = 0;
    if (bitCount_ >= 15)
        SetThresholds(2, 2, 2);
    else
        SetThresholds(4, 5, 3);
}

void TzalImageTargaRLE::SetTopDown(bool value) {
    TzalImageRLE::SetTopDown(value);
    // A literal still owed from an earlier decode must not spill into the next pass.
    literalLeft_ = 0;
}

void TzalImageTargaRLE::Clear() {
    TzalImageRLE::Clear();
    literalLeft_ = 0;
}

uint32_t TzalImageTargaRLE::CodeRow(const uint8_t* row, uint8_t* out) {
    uint8_t* o = out;
    const size_t px = size_t(elementBytes_);
    // ScanRuns returns the number of segments, which segments_ holds from index 1.
    const int n = ScanRuns(row, 0, width_);
    for (int k = 1; k <= n; ++k) {
        const TzalRunSegment s = segments_[k];
        if (s.Length == 0) continue;
        CutSegment(s.Start, s.Length, kLongestTarga, [&](int32_t start, int32_t len) {
            if (s.IsRun) {
                *o++ = uint8_t((len - 1) | 0x80);
                std::memcpy(o, row + size_t(start) * px, px);
                o += px;
            } else {
                *o++ = uint8_t(len - 1);
                std::memcpy(o, row + size_t(start) * px, size_t(len) * px);
                o += size_t(len) * px;
            }
        });
    }
    return uint32_t(o - out);
}

TzalErrorCode TzalImageTargaRLE::Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) {
    count = 0;
    try {
        if (!bits_ || bitCount_ < 8) throw std::exception();
        if (!HasBuffer()) GrowBuffer(imageSize_ / 2);
        // Only whole rows of the imageBytes offered are coded; a remainder shorter than longWidth_
        // is left for a later call.
        const uint32_t rows = longWidth_ ? imageBytes / longWidth_ : 0;
        // A literal costs one byte per 128 pixels, a run of two pixels never more.
        const uint32_t bound = rowBytes_ + uint32_t(width_) / 64 + 8;
        uint32_t used = 0, coded = 0;
        for (uint32_t i = 0; i < rows && !Done(); ++i) {
            if (BufferSize() - used < bufferIncrement_) GrowBuffer(0);
            // This guarantees that bound bytes are free past used before CodeRow writes, because
            // CodeRow does not check the room it has.
            EnsureRoom(used, bound);
            used += CodeRow(bits_ + size_t(row_) * longWidth_, Buffer() + used);
            // This counts DIB bytes taken, padding included, and is returned in imageBytes.
            coded += longWidth_;
            row_ += topDown_ ? -1 : 1;
        }
        offset_ = Done() ? imageSize_ : uint32_t(row_) * longWidth_;
        imageBytes = coded;
        return HandOver(buffer, count, used);
    } catch (...) {
        return CompressFailed(count, imageBytes);
    }
}

void TzalImageTargaRLE::PutPixel(const uint8_t* pixel) {
    const size_t px = size_t(elementBytes_);
    std::memcpy(bits_ + size_t(row_) * longWidth_ + size_t(column_) * px, pixel, px);
    if (++column_ >= width_) {
        column_ = 0;
        row_ += topDown_ ? -1 : 1;
    }
}

TzalErrorCode TzalImageTargaRLE::Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) {
    imageBytes = 0;
    try {
        if (!bits_ || bitCount_ < 8 || (!data && count)) throw std::exception();
        error_ = EC_OK;
        const size_t px = size_t(elementBytes_);
        const uint8_t* p = data;
        const uint8_t* const end = data + count;
        auto emit = [&](const uint8_t* pixel) {
            PutPixel(pixel);
            imageBytes += uint32_t(px);
        };
        while (!Done()) {
            if (literalLeft_ > 0) {
                // Only whole pixels are taken, so the bytes of a partial pixel stay in the block
                // and come back in count.
                const int32_t whole = int32_t(size_t(end - p) / px);
                const int32_t take = std::min(whole, literalLeft_);
                for (int32_t i = 0; i < take && !Done(); ++i, p += px) emit(p);
                // If the image fills up in the middle of a literal packet, the rest of that packet
                // is dropped.
                literalLeft_ = Done() ? 0 : literalLeft_ - take;
                if (literalLeft_ > 0) break;  // the block is used up
                continue;
            }
            if (size_t(end - p) < 1 + px) break;  // a header without its pixel waits
            const uint8_t h = *p++;
            const int32_t n = (h & 0x7F) + 1;
            if (h & 0x80) {
                // The pixel is repeated n times, but the data move on by only one pixel, even if
                // the image ends during the run.
                for (int32_t i = 0; i < n && !Done(); ++i) emit(p);
                p += px;
            } else {
                // Only the header is taken here; the pixels come through the literalLeft_ branch
                // on the next pass of the loop.
                literalLeft_ = n;
            }
        }
        count = uint32_t(end - p);
        // offset_ is the byte position of the next pixel within the section.
        offset_ = Done() ? imageSize_ : uint32_t(row_) * longWidth_ + uint32_t(column_) * uint32_t(px);
    } catch (...) {
        error_ = CaughtErrorCode(EC_DECOMPRESSERROR);
    }
    return error_;
}
