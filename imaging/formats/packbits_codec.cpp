/*
 * Codes and decodes TIFF PackBits on a bitmap held by the RLE base class, one row of RowBytes
 * pixel bytes at a time. Compress asks the base's ScanRuns for each row's runs and literals, cuts
 * them into packets of at most 128 bytes, appends them to the shared buffer and passes the result
 * out through HandOver. Decompress keeps its place in row_ and column_ between calls, so a packet
 * that runs past a row's end carries on into the next row. EndRow exchanges red and blue on each
 * finished 24- or 32-bit row.
 */
#include "imaging/formats/packbits_codec.h"

#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {
// A packet holds 1 to 128 bytes: a literal's control byte is length - 1 (0 to 127) and a run's is
// 257 - length (129 to 255 for lengths 128 down to 2), so 128 is never written.
constexpr int32_t kLongestPackBits = 128;
}

TzalImagePackBits::TzalImagePackBits() {
    topDown_ = true;
    SetThresholds(3, 3, 1);
}

void TzalImagePackBits::SetImage(platform::HBITMAP handle) {
    TzalImageRLE::SetImage(handle);
    SetElementBytes(1);
    // Counts pixel bytes only, without the padding that LongWidth includes; e.g. 5 pixels at 24
    // bits give 15 bytes, and 9 pixels at 1 bit give 2.
    rowBytes_ = uint32_t((int64_t(width_) * bitCount_ + 7) / 8);
    swapRGB_ = bitCount_ == 24 || bitCount_ == 32;
    // Compress codes a copy of each row in this buffer, so exchanging red and blue never alters
    // the bitmap.
    if (swapRGB_)
        rowBuffer_.assign(longWidth_, 0);
    else
        rowBuffer_.clear();
}

uint32_t TzalImagePackBits::CodeRow(const uint8_t* row, uint8_t* out) {
    uint8_t* o = out;
    // ScanRuns fills segments_ starting at index 1 and returns how many segments it found.
    const int n = ScanRuns(row, 0, int32_t(rowBytes_));
    for (int k = 1; k <= n; ++k) {
        const TzalRunSegment s = segments_[k];
        if (s.Length == 0) continue;
        CutSegment(s.Start, s.Length, kLongestPackBits, [&](int32_t start, int32_t len) {
            // A run cut down to a single byte, such as the last byte of a 129-byte run, goes out
            // as a one-byte literal.
            if (s.IsRun && len > 1) {
                *o++ = uint8_t(257 - len);  // 1 - len in two's complement
                *o++ = row[start];
            } else {
                *o++ = uint8_t(len - 1);
                std::memcpy(o, row + start, size_t(len));
                o += len;
            }
        });
    }
    return uint32_t(o - out);
}

TzalErrorCode TzalImagePackBits::Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) {
    count = 0;
    try {
        if (!bits_) throw std::exception();
        if (!HasBuffer()) GrowBuffer(imageSize_ / 4);
        const uint32_t rows = longWidth_ ? imageBytes / longWidth_ : 0;
        // Room reserved for each coded row: the row's bytes, plus one extra byte per 64, plus 8;
        // e.g. 1000 bytes reserve 1023.
        const uint32_t bound = rowBytes_ + rowBytes_ / 64 + 8;
        uint32_t used = 0, coded = 0;
        for (uint32_t i = 0; i < rows && !Done(); ++i) {
            if (BufferSize() - used < bufferIncrement_) GrowBuffer(0);
            EnsureRoom(used, bound);
            const uint8_t* src = RowStart();
            if (swapRGB_) {
                std::memcpy(rowBuffer_.data(), src, longWidth_);
                SwapRedBlue(rowBuffer_.data());
                src = rowBuffer_.data();
            }
            used += CodeRow(src, Buffer() + used);
            coded += longWidth_;
            // row_ and offset_ keep the position, so the next call carries on from the next row.
            row_ += topDown_ ? -1 : 1;
        }
        offset_ = Done() ? imageSize_ : uint32_t(row_) * longWidth_;
        // Reports LongWidth bytes for each coded row, padding included.
        imageBytes = coded;
        return HandOver(buffer, count, used);
    } catch (...) {
        return CompressFailed(count, imageBytes);
    }
}

void TzalImagePackBits::EndRow() {
    // Decoded pixels arrive red first, so the finished row is turned back into the bitmap's own
    // order before moving on.
    if (swapRGB_) SwapRedBlue(RowStart());
    row_ += topDown_ ? -1 : 1;
    column_ = 0;
    offset_ = Done() ? imageSize_ : uint32_t(row_) * longWidth_;
}

TzalErrorCode TzalImagePackBits::Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) {
    imageBytes = 0;
    try {
        if (!bits_ || (!data && count)) throw std::exception();
        error_ = EC_OK;
        const uint8_t* p = data;
        const uint8_t* const end = data + count;
        // Copies n bytes from src (or n copies of *src) into the rows.
        auto put = [&](const uint8_t* src, int32_t n, bool repeat) {
            // A packet is split at row ends: with RowBytes 10 and column 8, a run of 5 puts 2
            // bytes here, EndRow moves on, and 3 bytes go on the next row. Bytes left over once
            // Done() holds are dropped.
            while (n > 0 && !Done()) {
                const int32_t room = int32_t(rowBytes_) - column_;
                const int32_t take = std::min(n, room);
                if (repeat)
                    std::memset(RowStart() + column_, *src, size_t(take));
                else
                    std::memcpy(RowStart() + column_, src, size_t(take)), src += take;
                column_ += take;
                n -= take;
                imageBytes += uint32_t(take);
                if (column_ >= int32_t(rowBytes_)) EndRow();
            }
        };
        while (p < end && !Done()) {
            const uint8_t c = *p++;
            if (c == 128) continue;  // no operation
            if (c > 128) {
                // A run's control byte that ends the data has no value to repeat, e.g. c = 254
                // would need 3 copies of the next byte.
                if (p == end) return error_ = EC_ENDOFDATA;
                put(p++, 257 - c, true);
            } else {
                const int32_t n = c + 1;
                const int32_t avail = int32_t(end - p);
                // A literal cut short by the end of the data still writes the bytes that are
                // present before EC_ENDOFDATA is returned.
                put(p, std::min(n, avail), false);
                if (avail < n) return error_ = EC_ENDOFDATA;
                p += n;
            }
        }
        // Includes the column, so a partly filled row is reflected in the offset.
        offset_ = Done() ? imageSize_ : uint32_t(row_) * longWidth_ + uint32_t(column_);
    } catch (...) {
        error_ = CaughtErrorCode(EC_DECOMPRESSERROR);
    }
    return error_;
}
