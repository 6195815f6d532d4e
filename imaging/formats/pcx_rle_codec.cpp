/*
 * Codes and decodes PCX run-length data for 1-, 4-, 8- and 24-bit DIBs, where each image row is
 * stored as one line of bytesPerLine_ bytes for each plane. Decompress pushes every decoded byte
 * through PutByte, which places it in the current row by plane_ and lineByte_. PutByte moves on to
 * the next plane and row when a line is full, so runs may cross lines and blocks. Compress works
 * the other way, one row at a time: GatherLine collects one plane's line into line_, CodeLine
 * codes it into the shared buffer, and HandOver passes the result out.
 */
#include "imaging/formats/pcx_rle_codec.h"

#include "imaging/formats/rle_codec.h"
#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {
// A count sits in the low six bits of a byte of 0xC0 or more, so 63 is the longest run.
constexpr int32_t kLongestPCX = 63;
// DIB byte offset of the red, green and blue planes of a 24-bit row.
constexpr int kRgbOffsets[3] = {2, 1, 0};
}  // namespace

TzalImagePCXRLE::TzalImagePCXRLE() {
    topDown_ = true;
    // Colour order is handled by kRgbOffsets rather than by swapping bytes.
    swapRGB_ = false;
}

bool TzalImagePCXRLE::Supported() const {
    return bits_ && (bitCount_ == 1 || bitCount_ == 4 || bitCount_ == 8 || bitCount_ == 24);
}

void TzalImagePCXRLE::SetImage(platform::HBITMAP handle) {
    TzalImageCompress::SetImage(handle);
    planes_ = bitCount_ == 4 ? 4 : bitCount_ == 24 ? 3 : 1;
    packedNibbles_ = false;
    const int64_t planeBits = bitCount_ == 4 ? 1 : bitCount_ == 24 ? 8 : bitCount_;
    const int64_t bytes = (int64_t(width_) * planeBits + 7) / 8;
    // The default line length is the plane's bytes rounded up to an even number: 101 pixels at 1
    // bit give 13, then 14; a reader can override this through SetBytesPerLine.
    bytesPerLine_ = uint32_t(bytes + (bytes & 1));
    plane_ = 0;
    lineByte_ = 0;
}

void TzalImagePCXRLE::SetTopDown(bool value) {
    TzalImageCompress::SetTopDown(value);
    // Resetting the place within the plane line keeps the next byte at the start of a row.
    plane_ = 0;
    lineByte_ = 0;
}

void TzalImagePCXRLE::Clear() {
    TzalImageCompress::Clear();
    plane_ = 0;
    lineByte_ = 0;
    std::vector<uint8_t>().swap(line_);
}

void TzalImagePCXRLE::NextRow() {
    row_ += topDown_ ? -1 : 1;
    offset_ = Done() ? imageSize_ : uint32_t(row_) * longWidth_;
}

void TzalImagePCXRLE::PutByte(uint8_t v) {
    const uint32_t j = lineByte_;
    uint8_t* row = RowStart();
    switch (bitCount_) {
    case 1:
    case 8:
        // Bytes past the row's pixels, the line's padding, are dropped.
        if (j < uint32_t((int64_t(width_) * bitCount_ + 7) / 8)) row[j] = v;
        break;
    case 4: {
        if (packedNibbles_) {
            if (j < uint32_t((int64_t(width_) * 4 + 7) / 8)) row[j] = v;
            break;
        }
        // Byte j carries bit `plane` of pixels 8j .. 8j + 7, leftmost first.
        const int64_t first = int64_t(j) * 8;
        for (int i = 0; i < 8 && first + i < width_; ++i) {
            const int64_t x = first + i;
            uint8_t& b = row[x / 2];
            const int shift = (x & 1) ? 0 : 4;
            uint8_t nibble = plane_ == 0 ? 0 : uint8_t((b >> shift) & 0x0F);
            if (v & (0x80 >> i)) nibble = uint8_t(nibble | (1 << plane_));
            b = uint8_t((b & ~(0x0F << shift)) | (nibble << shift));
        }
        break;
    }
    case 24:
        if (j < uint32_t(width_)) row[size_t(j) * 3 + kRgbOffsets[plane_]] = v;
        break;
    default: break;
    }
    // After bytesPerLine_ bytes the next plane begins, and after the last plane the next row.
    if (++lineByte_ >= bytesPerLine_) {
        lineByte_ = 0;
        if (++plane_ >= planes_) {
            plane_ = 0;
            NextRow();
        }
    }
}

TzalErrorCode TzalImagePCXRLE::Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) {
    imageBytes = 0;
    try {
        if (!Supported() || (!data && count)) throw std::exception();
        error_ = EC_OK;
        const uint8_t* p = data;
        const uint8_t* const end = data + count;
        while (p < end && !Done()) {
            const uint8_t b = *p;
            // Bytes below 0xC0 are literal pixel bytes.
            if (b < 0xC0) {
                PutByte(b);
                ++imageBytes;
                ++p;
                continue;
            }
            if (end - p < 2) break;  // the data byte comes with the next block
            const uint8_t v = p[1];
            p += 2;
            // A count byte of 0xC0 repeats nothing, and repeats past the end of the bitmap are
            // dropped.
            for (int n = b & 0x3F; n > 0 && !Done(); --n) {
                PutByte(v);
                ++imageBytes;
            }
        }
        // count returns the bytes left unused, such as a count byte at the end of the block, for
        // the caller to pass again.
        count = uint32_t(end - p);
    } catch (...) {
        error_ = CaughtErrorCode(EC_DECOMPRESSERROR);
    }
    return error_;
}

void TzalImagePCXRLE::GatherLine(uint8_t* line) const {
    // Zeroing the line first leaves its padding bytes zero.
    std::memset(line, 0, bytesPerLine_);
    const uint8_t* row = RowStart();
    switch (bitCount_) {
    case 1:
    case 8: {
        const uint32_t n = std::min(bytesPerLine_, uint32_t((int64_t(width_) * bitCount_ + 7) / 8));
        std::memcpy(line, row, n);
        break;
    }
    case 4:
        // 4-bit rows are always written as four bit planes, even if they were read packed: bit
        // plane_ of each nibble becomes one bit, with the leftmost pixel in the high bit.
        for (int32_t x = 0; x < width_ && uint32_t(x / 8) < bytesPerLine_; ++x) {
            const uint8_t nibble = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
            if (nibble & (1 << plane_)) line[x / 8] = uint8_t(line[x / 8] | (0x80 >> (x % 8)));
        }
        break;
    case 24:
        for (int32_t x = 0; x < width_ && uint32_t(x) < bytesPerLine_; ++x)
            line[x] = row[size_t(x) * 3 + kRgbOffsets[plane_]];
        break;
    default: break;
    }
}

uint32_t TzalImagePCXRLE::CodeLine(const uint8_t* line, uint8_t* out) const {
    uint8_t* o = out;
    const int32_t n = int32_t(bytesPerLine_);
    for (int32_t i = 0; i < n;) {
        int32_t j = i + 1;
        while (j < n && line[j] == line[i]) ++j;
        const uint8_t v = line[i];
        // Runs of two or more are cut into counts of at most 63, each followed by the value; e.g.
        // 130 equal bytes give 0xFF, 0xFF and 0xC4.
        if (j - i >= 2) {
            TzalImageRLE::CutSegment(i, j - i, kLongestPCX, [&](int32_t, int32_t len) {
                *o++ = uint8_t(0xC0 | len);
                *o++ = v;
            });
        } else if (v >= 0xC0) {
            *o++ = 0xC1;  // a lone byte that would read as a count
            *o++ = v;
        } else {
            *o++ = v;
        }
        i = j;
    }
    return uint32_t(o - out);
}

TzalErrorCode TzalImagePCXRLE::Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) {
    count = 0;
    try {
        if (!Supported()) throw std::exception();
        if (!HasBuffer()) GrowBuffer(imageSize_ / 2);
        line_.resize(bytesPerLine_);
        const uint32_t rows = longWidth_ ? imageBytes / longWidth_ : 0;
        uint32_t used = 0, coded = 0;
        for (uint32_t i = 0; i < rows && !Done(); ++i) {
            for (plane_ = 0; plane_ < planes_; ++plane_) {
                if (BufferSize() - used < bufferIncrement_) GrowBuffer(0);
                // A line coded as lone bytes of 0xC0 or more doubles in size, hence the room for
                // twice bytesPerLine_.
                EnsureRoom(used, 2 * bytesPerLine_ + 8);
                GatherLine(line_.data());
                used += CodeLine(line_.data(), Buffer() + used);
            }
            // plane_ goes back to 0 so the next row starts with its first plane.
            plane_ = 0;
            // Reports LongWidth bytes for each coded row.
            coded += longWidth_;
            NextRow();
        }
        imageBytes = coded;
        return HandOver(buffer, count, used);
    } catch (...) {
        return CompressFailed(count, imageBytes);
    }
}
