/*
 * Decodes and codes BMP run-length data over a bound section. TzalImageBmpRLE runs the shared
 * packet parse in DecodeAll and the row loop of Compress, and the RLE8 and RLE4 classes place the
 * pixels and code the rows. row_ and column_ form the shared cursor: row_ moves one row at a time,
 * upward in memory for bottom-up data and downward for top-down data, and column_ counts pixels
 * within the row. SetImageZeroed must follow SetImage, which forgets the zeroed mark; without that
 * mark, the first Decompress clears the section.
 */
#include "imaging/formats/bmp_rle_codecs.h"

#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Packet counts are one byte, so RLE8 cuts at 255 pixels, and RLE4 cuts at 127 bytes so that its
// pixel count of 254 still fits.
constexpr int32_t kLongestRLE8 = 255;  // pixels in one packet
constexpr int32_t kLongestRLE4 = 127;  // bytes (254 pixels) in one packet

}  // namespace

// Rows are bottom-up unless SetTopDown is called.
TzalImageBmpRLE::TzalImageBmpRLE(int pixelBits) : pixelBits_(pixelBits) {
    topDown_ = false;
    swapRGB_ = false;
}

void TzalImageBmpRLE::SetImage(platform::HBITMAP handle) {
    TzalImageRLE::SetImage(handle);
    // Both depths handle packets byte by byte, with an RLE4 byte holding two pixels.
    SetElementBytes(1);
    started_ = false;
    zeroed_ = false;
}

void TzalImageBmpRLE::Clear() {
    TzalImageRLE::Clear();
    started_ = false;
}

TzalErrorCode TzalImageBmpRLE::Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) {
    (void)imageBytes;
    try {
        // The section must have the codec's depth and its pixels; null data are accepted only with
        // a count of 0.
        if (bitCount_ != pixelBits_ || !bits_) {
            error_ = EC_DECOMPRESSERROR;
            return error_;
        }
        input_ = data;
        error_ = data || count == 0 ? DecodeAll(data, count) : EC_DECOMPRESSERROR;
    } catch (...) {
        error_ = CaughtErrorCode(EC_DECOMPRESSERROR);
    }
    return error_;
}

TzalErrorCode TzalImageBmpRLE::DecodeAll(const uint8_t* data, uint32_t count) {
    if (!started_) {
        // Pixels the data skip read as index 0.
        if (!zeroed_) std::memset(bits_, 0, imageSize_);
        started_ = true;
    }
    // Bottom-up data fill memory row 0 first and step up; top-down data step down.
    const int32_t step = topDown_ ? -1 : 1;
    const uint8_t* p = data;
    const uint8_t* const end = data + count;
    auto advanceRows = [&](int32_t rows) {
        // The clamp to -1 or height_ lets an end of line or a huge delta leave the bitmap, which
        // ends the loop. For example, height 10, row 8 and a delta of 200 rows give row 10 and
        // EC_OK.
        row_ = int32_t(std::clamp<int64_t>(int64_t(row_) + int64_t(step) * rows, -1, height_));
    };
    while (RowInside()) {
        if (p == end) {
            // Data that stop before the last row without saying so are cut short.
            const int32_t linesDone = topDown_ ? height_ - 1 - row_ : row_;
            return linesDone < height_ - 1 ? EC_ENDOFDATA : EC_OK;
        }
        if (end - p < 2) return EC_ENDOFDATA;
        const uint8_t first = p[0], second = p[1];
        p += 2;
        // A nonzero first byte is an encoded run: the count, then the value (in RLE4 two nibbles
        // used in turn).
        if (first != 0) {
            PutRun(first, second);
            continue;
        }
        switch (second) {
        case 0:  // end of line
            advanceRows(1);
            column_ = 0;
            break;
        case 1:  // end of bitmap
            return EC_OK;
        case 2:  // delta
            if (end - p < 2) return EC_ENDOFDATA;
            // A delta moves p[0] columns right, clamped to the width, and p[1] rows on in file
            // order.
            column_ = std::min(column_ + int32_t(p[0]), width_);
            advanceRows(p[1]);
            p += 2;
            break;
        default: {
            const int32_t n = second;
            // bytes is the packed length of the literal: n bytes in RLE8, (n+1)/2 in RLE4.
            const int64_t bytes = pixelBits_ == 8 ? n : (n + 1) / 2;
            const int64_t avail = end - p;
            if (avail < bytes) {
                // Keep what there is of the literal, then report the cut.
                PutLiteral(int32_t(pixelBits_ == 8 ? avail : avail * 2), p);
                return EC_ENDOFDATA;
            }
            PutLiteral(n, p);
            // Literal data are padded to an even byte count: 3 RLE8 pixels take 3 bytes plus one
            // of padding.
            p += std::min<int64_t>(bytes + (bytes & 1), avail);
            break;
        }
        }
    }
    return EC_OK;
}

TzalErrorCode TzalImageBmpRLE::Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) {
    count = 0;
    try {
        // A depth mismatch throws so that it fails through CompressFailed like any other error.
        if (bitCount_ != pixelBits_ || !bits_) throw std::exception();
        if (!HasBuffer()) GrowBuffer(imageSize_ / 2);
        uint32_t used = 0;
        const int32_t step = topDown_ ? -1 : 1;
        for (; RowInside(); row_ += step) {
            // EnsureRoom makes room for RowBound, the worst-case coded size of one row, before
            // CodeRow writes into the buffer without checks.
            if (BufferSize() - used < bufferIncrement_) GrowBuffer(0);
            EnsureRoom(used, RowBound());
            uint8_t* out = Buffer() + used;
            used += CodeRow(RowStart(), out);
            out = Buffer() + used;
            const bool last = row_ + step < 0 || row_ + step >= height_;
            out[0] = 0;
            out[1] = last ? 1 : 0;  // end of bitmap after the last row, else end of line
            used += 2;
        }
        // HandOver passes the used bytes out through buffer and count.
        column_ = 0;
        imageBytes = imageSize_;
        return HandOver(buffer, count, used);
    } catch (...) {
        return CompressFailed(count, imageBytes);
    }
}

// --- RLE8 --------------------------------------------------------------

TzalImageRLE8::TzalImageRLE8() : TzalImageBmpRLE(8) { SetThresholds(4, 5, 3); }

// Pixels past the width are dropped: width 10, column 8 and a run of 5 write 2 pixels and leave
// column_ at 10.
void TzalImageRLE8::PutRun(int32_t n, uint8_t value) {
    const int32_t room = std::max(width_ - column_, 0);
    std::memset(RowStart() + column_, value, size_t(std::min(n, room)));
    column_ = std::min(column_ + n, width_);
}

void TzalImageRLE8::PutLiteral(int32_t n, const uint8_t* src) {
    const int32_t room = std::max(width_ - column_, 0);
    std::memcpy(RowStart() + column_, src, size_t(std::min(n, room)));
    column_ = std::min(column_ + n, width_);
}

// segments_ is read from index 1 up to the count ScanRuns returns, and CutSegment splits each
// segment into pieces of at most 255 pixels.
uint32_t TzalImageRLE8::CodeRow(const uint8_t* row, uint8_t* out) {
    uint8_t* o = out;
    const int n = ScanRuns(row, 0, width_);
    for (int k = 1; k <= n; ++k) {
        const TzalRunSegment s = segments_[k];
        if (s.Length == 0) continue;
        // Literals under 3 pixels go out as runs of one because an absolute packet with a count of
        // 0, 1 or 2 would read as end of line, end of bitmap or delta.
        CutSegment(s.Start, s.Length, kLongestRLE8, [&](int32_t start, int32_t len) {
            if (s.IsRun) {
                *o++ = uint8_t(len);
                *o++ = row[start];
            } else if (len < 3) {
                // Too short for a literal packet: runs of one.
                for (int32_t i = 0; i < len; ++i) {
                    *o++ = 1;
                    *o++ = row[start + i];
                }
            } else {
                *o++ = 0;
                *o++ = uint8_t(len);
                std::memcpy(o, row + start, size_t(len));
                o += len;
                // An odd literal gets a padding byte, which DecodeAll skips.
                if (len & 1) *o++ = 0;
            }
        });
    }
    return uint32_t(o - out);
}

// --- RLE4 --------------------------------------------------------------

TzalImageRLE4::TzalImageRLE4() : TzalImageBmpRLE(4) { SetThresholds(4, 5, 1); }

// Even columns take the high nibble and odd columns the low one.
void TzalImageRLE4::SetNibble(int32_t column, uint8_t value) {
    uint8_t& b = RowStart()[column / 2];
    if (column & 1)
        b = uint8_t((b & 0xF0) | (value & 0x0F));
    else
        b = uint8_t((b & 0x0F) | (value << 4));
}

// The run alternates the value's high and low nibbles: 0x3A over 5 pixels gives 3, A, 3, A, 3.
void TzalImageRLE4::PutRun(int32_t n, uint8_t value) {
    const int32_t stop = int32_t(std::min<int64_t>(int64_t(column_) + n, width_));
    const uint8_t hi = value >> 4, lo = value & 0x0F;
    for (int32_t i = 0; column_ + i < stop; ++i) SetNibble(column_ + i, (i & 1) ? lo : hi);
    column_ = std::min(column_ + n, width_);
}

void TzalImageRLE4::PutLiteral(int32_t n, const uint8_t* src) {
    const int32_t stop = int32_t(std::min<int64_t>(int64_t(column_) + n, width_));
    for (int32_t i = 0; column_ + i < stop; ++i) {
        // Pixel i of the literal is nibble i of the packed bytes, high nibble first.
        const uint8_t b = src[i / 2];
        SetNibble(column_ + i, (i & 1) ? (b & 0x0F) : (b >> 4));
    }
    column_ = std::min(column_ + n, width_);
}

uint32_t TzalImageRLE4::CodeRow(const uint8_t* row, uint8_t* out) {
    uint8_t* o = out;
    const int32_t bytes = (width_ + 1) / 2;
    // Runs are found among bytes, each holding two pixels, so a run repeats a pixel pair. For
    // width 5 the row is 3 bytes, and a piece starting at byte 2 counts only 1 pixel.
    const int n = ScanRuns(row, 0, bytes);
    // Counts are pixels; the last byte of an odd width holds one pixel only,
    // so no packet reaches past the row.
    auto pixels = [&](int32_t start, int32_t len) { return std::min(2 * len, width_ - 2 * start); };
    for (int k = 1; k <= n; ++k) {
        const TzalRunSegment s = segments_[k];
        if (s.Length == 0) continue;
        CutSegment(s.Start, s.Length, kLongestRLE4, [&](int32_t start, int32_t len) {
            // A single byte goes out as a run of its pixels, which the alternating nibbles
            // reproduce. As a literal, its count of 2 would read as a delta.
            if (s.IsRun || len == 1) {
                *o++ = uint8_t(pixels(start, len));
                *o++ = row[start];
            } else {
                *o++ = 0;
                *o++ = uint8_t(pixels(start, len));
                std::memcpy(o, row + start, size_t(len));
                o += len;
                // Odd byte counts are padded to an even length.
                if (len & 1) *o++ = 0;
            }
        });
    }
    return uint32_t(o - out);
}
