// The reading half of the PNG format.
#include "imaging/formats/png_checksums.h"
#include "imaging/formats/png_filters.h"
#include "imaging/formats/png_image.h"
#include "imaging/formats/png_inflate.h"
#include "imaging/model/caught_error.h"

#include "platform/date_time.h"
#include "platform/rgb_order.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace platform;

namespace {

struct Pass {
    uint32_t rowStep, columnStep, firstRow, firstColumn;
};
constexpr Pass kAdam7[7] = {{8, 8, 0, 0}, {8, 8, 0, 4}, {8, 4, 4, 0}, {4, 4, 0, 2},
                            {4, 2, 2, 0}, {2, 2, 0, 1}, {2, 1, 1, 0}};

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t BigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// PNG text is Latin-1; our strings are UTF-8.
std::string Latin1ToUtf8(const uint8_t* p, size_t n) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80) {
            s += char(p[i]);
        } else {
            s += char(0xC0 | (p[i] >> 6));
            s += char(0x80 | (p[i] & 0x3F));
        }
    }
    return s;
}

// (v * a + (255 - a) * background) div 255
inline uint8_t Blend(uint32_t v, uint32_t a, uint32_t background) {
    return uint8_t((v * a + (255 - a) * background) / 255);
}

// Fuzzing builds take any CRC: mutated chunk data would otherwise never get
// past the check to the code that reads them.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kVerifyCRC = false;
#else
constexpr bool kVerifyCRC = true;
#endif

}  // namespace

bool TzalPNGImage::ReadChunk() {
    // The data vector keeps its memory from chunk to chunk.
    chunk_.Length = 0;
    chunk_.ChunkType.clear();
    chunk_.CRC = 0;
    chunkTruncated_ = false;
    uint8_t head[8] = {};
    const int64_t got = bufferStream_.Read(head, 8);
    if (got == 0) {
        // No chunk at all where one must follow: the file was cut there.
        chunk_.Data.clear();
        chunkTruncated_ = true;
        error_ = EC_ENDOFFILE;
        return false;
    }
    const uint32_t length = BigEndian32(head);
    uint8_t* type = head + 4;
    // A length beyond the end of the file is a file cut inside the chunk:
    // only the bytes that are there are read, so that a length from the
    // file never sizes the buffer beyond the file itself.
    const int64_t left = std::max<int64_t>(bufferStream_.Size() - bufferStream_.Position(), 0);
    const uint32_t present = uint32_t(std::min<int64_t>(length, left));
    chunk_.Data.resize(present);
    if (got < 8 || present < length) chunkTruncated_ = true;
    if (present > 0 && ReadBlock(nullptr, chunk_.Data.data(), present) && LastBlockCount() < int64_t(present)) {
        std::fill(chunk_.Data.begin() + LastBlockCount(), chunk_.Data.end(), 0);
        chunkTruncated_ = true;
    }
    const size_t typeLength = std::find(type, type + 4, 0) - type;
    if (typeLength == 0) {
        error_ = chunkTruncated_ ? EC_ENDOFFILE : EC_FILEFORMAT;
        return false;
    }
    chunk_.Length = present;
    chunk_.ChunkType.assign(reinterpret_cast<const char*>(type), typeLength);
    uint8_t crc[4] = {};
    if (bufferStream_.Read(crc, 4) < 4) chunkTruncated_ = true;
    chunk_.CRC = BigEndian32(crc);
    // A chunk cut short says so; its check sum cannot be checked.
    const bool checked = kVerifyCRC && typeLength >= 3 && type[2] >= 'A' && type[2] <= 'Z';
    if (chunkTruncated_)
        error_ = EC_ENDOFFILE;
    else if (checked && png::UpdateCRC(png::UpdateCRC(0, type, 4), chunk_.Data.data(), present) != chunk_.CRC)
        error_ = EC_CRC;
    return true;
}

TzalErrorCode TzalPNGImage::ReadHeader() {
    if (CheckSignature(bufferStream_.Stream()) != EC_OK) return error_;
    compression_ = CP_DEFLATE;
    try {
        if (!ReadChunk()) return error_;
        if (error_ != EC_OK) return error_;
        if (chunk_.ChunkType != "IHDR" || chunk_.Data.size() < 13) return error_ = EC_FILEFORMAT;
        const uint8_t* d = chunk_.Data.data();
        header_ = THeader{BigEndian32(d), BigEndian32(d + 4), d[8], d[9], d[10], d[11], d[12]};
        interlaced_ = header_.InterlaceMethod != 0;
        return DescribeBitmap();
    } catch (...) {
        return error_ = CaughtErrorCode(EC_READFILE);
    }
}

TzalErrorCode TzalPNGImage::DescribeBitmap() {
    const uint32_t depth = header_.BitDepth;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return error_ = EC_BITDEPTH;
    // PNG allows RGB and the alpha types at depth 8 (and 16) only; at lower
    // depths their rows would not hold a pixel's samples.
    const uint8_t type = header_.ColorType;
    if (type != 0 && type != 2 && type != 3 && type != 4 && type != 6) return error_ = EC_NOTSUPPORTED;
    if ((type == 2 || type == 4 || type == 6) && depth != 8) return error_ = EC_NOTSUPPORTED;
    // A width PNG forbids would also overflow the section's header.
    if (header_.Width == 0 || header_.Height == 0 || header_.Width > 0x7FFFFFFF || header_.Height > 0x7FFFFFFF)
        return error_ = EC_FILEFORMAT;

    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    h = BITMAPINFOHEADER{};
    h.biSize = 40;
    h.biWidth = int32_t(header_.Width);
    h.biHeight = int32_t(header_.Height);
    h.biPlanes = 1;
    const uint64_t w = header_.Width;
    switch (type) {
    case 0:
    case 3:
        h.biBitCount = uint16_t(depth);
        bytesPerPixel_ = 1;
        rowBytes_ = (w * depth + 7) / 8;
        break;
    case 2:
        h.biBitCount = 24;
        bytesPerPixel_ = 3;
        rowBytes_ = 3 * w;
        break;
    case 4:
        h.biBitCount = 8;
        bytesPerPixel_ = 2;
        rowBytes_ = 2 * w;
        break;
    default:
        h.biBitCount = 32;
        bytesPerPixel_ = 4;
        rowBytes_ = 4 * w;
        break;
    }
    std::fill(std::begin(bitmapInfo_.bmiColors), std::end(bitmapInfo_.bmiColors), RGBQUAD{});
    if (type == 0 || type == 4) MakeGreyPalette(CC_GREY);
    if (depth == 2) h.biBitCount = 4;  // 2-bit images become 4-bit sections
    return error_ = EC_OK;
}

void TzalPNGImage::ReadPalette() {
    const size_t entries = std::min<size_t>(chunk_.Data.size() / 3, 256);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* p = chunk_.Data.data() + 3 * i;
        bitmapInfo_.bmiColors[i] = RGBQUAD{p[2], p[1], p[0], 0};
    }
    numColors_ = GetNumColors(bitmapInfo_.bmiHeader);
}

void TzalPNGImage::ReadBackground() {
    // The background colours the picture, so it is read as libpng, which
    // nearly every other viewer uses, reads it: the first valid chunk
    // counts, and one of the wrong length for the colour type or with a
    // sample beyond the bit depth is dropped (a later valid one may then
    // count). A palette picture's index does not change its pixels.
    const auto& d = chunk_.Data;
    const uint8_t type = header_.ColorType;
    if (backgroundRead_ || type == 3) return;
    const size_t samples = type == 2 || type == 6 ? 3 : 1;
    if (d.size() != 2 * samples) return;
    const uint32_t largest = (1u << std::min<int>(header_.BitDepth, 16)) - 1;
    std::array<uint16_t, 3> values{};
    for (size_t i = 0; i < samples; ++i) {
        values[i] = BigEndian16(d.data() + 2 * i);
        if (values[i] > largest) return;
    }
    if (samples == 1)
        background_[3] = values[0];
    else
        std::copy(values.begin(), values.end(), background_.begin());
    backgroundRead_ = true;
}

void TzalPNGImage::ReadPhysical() {
    if (!imageInfo_ || chunk_.Data.size() < 9) return;
    const uint32_t x = BigEndian32(chunk_.Data.data()), y = BigEndian32(chunk_.Data.data() + 4);
    switch (chunk_.Data[8]) {
    case 0:
        imageInfo_->SetPixelWidth(int16_t(std::min<uint32_t>(x, 32767)));
        imageInfo_->SetPixelHeight(int16_t(std::min<uint32_t>(y, 32767)));
        break;
    case 1:
        imageInfo_->SetUnits(UN_METER);
        bitmapInfo_.bmiHeader.biXPelsPerMeter = int32_t(std::min<uint32_t>(x, 0x7FFFFFFF));
        bitmapInfo_.bmiHeader.biYPelsPerMeter = int32_t(std::min<uint32_t>(y, 0x7FFFFFFF));
        imageInfo_->SetXResolution(double(x));
        imageInfo_->SetYResolution(double(y));
        break;
    default: break;
    }
}

void TzalPNGImage::ReadText() {
    if (!imageInfo_) return;
    const auto& d = chunk_.Data;
    const auto zero = std::find(d.begin(), d.end(), 0);
    if (zero == d.end() || zero + 1 == d.end()) return;  // no text
    const std::string keyword(d.begin(), zero);
    const std::string text = Latin1ToUtf8(&*(zero + 1), size_t(d.end() - zero - 1));
    const std::string cr = "\r";
    TzalImageInfo& info = *imageInfo_;
    if (keyword == "Author") info.SetArtist(text);
    else if (keyword == "Comment") AddToDescription(cr + "COMMENT" + cr + text);
    else if (keyword == "Copyright") info.SetCopyright(text);
    else if (keyword == "Description") AddToDescription(text);
    else if (keyword == "Disclaimer") AddToDescription(cr + "DISCLAIMER" + cr + text);
    else if (keyword == "Software") info.SetSoftware(text);
    else if (keyword == "Source") info.SetHostComputer(text);
    else if (keyword == "Title") info.SetDocumentName(text);
    else if (keyword == "Warning") AddToDescription(cr + "WARNING" + cr + text);
}

// The description grows here and goes to the metadata once the chunks are
// read: a file of thousands of text chunks costs the time of its bytes, not
// a copy of the whole description per chunk.
void TzalPNGImage::AddToDescription(const std::string& text) {
    if (!descriptionStarted_) {
        description_ = imageInfo_->Description();
        descriptionStarted_ = true;
    }
    description_ += text;
}

void TzalPNGImage::ReadTime() {
    if (!imageInfo_ || chunk_.Data.size() < 7) return;
    const uint8_t* d = chunk_.Data.data();
    const int year = BigEndian16(d), month = d[2], day = d[3], hour = d[4], minute = d[5], second = d[6];
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return;
    if (hour > 23 || minute > 59 || second > 60) return;
    imageInfo_->SetDateTime(EncodeDateTime(year, month, day, hour, minute, std::min(second, 59)));
}

void TzalPNGImage::LoadFromStream(TStream* stream) {
    imageRead_ = false;
    background_.fill(0);
    backgroundRead_ = false;
    if (!BeginRead(stream)) return;
    descriptionStarted_ = false;
    description_.clear();
    try {
        if (ReadHeader() == EC_OK) ReadChunks();
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    if (descriptionStarted_ && imageInfo_) imageInfo_->SetDescription(description_);
    std::string().swap(description_);
    stream->SetPosition(bufferStream_.Position());
}

void TzalPNGImage::ReadChunks() {
    bool more = ReadChunk();
    // The image data of a file cut inside them are still decoded, as far
    // as they go.
    const auto cutImageData = [this] { return chunkTruncated_ && !imageRead_ && chunk_.ChunkType == "IDAT"; };
    while (more && (error_ == EC_OK || cutImageData()) && chunk_.ChunkType != "IEND") {
        const std::string& type = chunk_.ChunkType;
        if (type == "IDAT") {
            if (!imageRead_) {
                // Leaves the chunk after the image data current.
                ReadImageData();
                continue;
            }
            // A second run of image data has no image to go to.
        } else if (type == "PLTE") {
            ReadPalette();
        } else if (type == "bKGD") {
            ReadBackground();
        } else if (type == "pHYs") {
            ReadPhysical();
        } else if (type == "tEXt") {
            ReadText();
        } else if (type == "tIME") {
            ReadTime();
        }
        more = ReadChunk();
    }
    if (error_ == EC_OK && !imageRead_) error_ = EC_FILEFORMAT;  // no image data at all
}

void TzalPNGImage::ReadImageData() {
    imageRead_ = true;
    // A first chunk cut short is decoded as far as it goes (its code is
    // given at the end).
    bool cut = chunkTruncated_;
    error_ = EC_OK;
    if (!CreateDIB()) return;
    // The run of IDAT chunks is one zlib stream; the inflater asks for the
    // next chunk when it needs more. A bad CRC inside the run is reported,
    // but the run is still decoded.
    const std::vector<uint8_t> first = std::move(chunk_.Data);
    TzalErrorCode runError = EC_OK;
    bool runEnded = cut;
    auto next = [&]() -> const std::vector<uint8_t>* {
        if (runEnded) return nullptr;
        const bool read = ReadChunk();
        if (error_ != EC_OK) runError = error_;
        error_ = EC_OK;
        cut |= chunkTruncated_;
        if (!read || chunk_.ChunkType != "IDAT") {
            runEnded = true;
            return nullptr;
        }
        // What a cut chunk holds is decoded; nothing follows it.
        if (chunkTruncated_) runEnded = true;
        return &chunk_.Data;
    };
    png::Inflater inflater(first.data(), first.size(), next);
    if (inflater.Start() == EC_OK) {
        if (interlaced_)
            DecodePasses(inflater);
        else
            DecodeRows(inflater);
    } else {
        error_ = inflater.Error();
    }
    if (error_ == EC_OK) error_ = inflater.Finish();
    if (error_ == EC_OK) error_ = runError;
    // Whatever the inflater made of the missing rest, the data ended early.
    if (cut && error_ != EC_OK) error_ = EC_ENDOFDATA;
    // The chunk loop goes on with the current chunk: the one that ended
    // the run, or the last IDAT (which it then passes over).
}

// A row's buffer holds its filter type at [0] and its bytes after it. It
// grows with the data that reach it, so a header that declares rows of a
// gigabyte costs memory only as far as the file's data go.
bool TzalPNGImage::ReadRow(png::Inflater& inflater, std::vector<uint8_t>& row, size_t rowBytes) {
    constexpr size_t kFirstPiece = size_t(64) << 10;
    const size_t total = rowBytes + 1;
    for (size_t have = 0; have < total;) {
        const size_t want = row.size() >= total ? total : std::min(total, std::max(2 * have, kFirstPiece));
        if (row.size() < want) row.resize(want);
        if (!inflater.Read(row.data() + have, want - have)) {
            error_ = inflater.Error();
            return false;
        }
        have = want;
    }
    return true;
}

bool TzalPNGImage::UnfilterRow(uint8_t* row, const uint8_t* prev, size_t rowBytes) {
    if (png::Unfilter(row[-1], row, prev, rowBytes, bytesPerPixel_)) return true;
    error_ = EC_DECOMPRESSION;
    return false;
}

// The row above the first of an image or pass is all zero; it is made
// once the first row's data have arrived.
static uint8_t* ZeroRow(std::vector<uint8_t>& buffer, size_t rowBytes) {
    buffer.assign(rowBytes + 1, 0);
    return buffer.data() + 1;
}

void TzalPNGImage::DecodeRows(png::Inflater& inflater) {
    const size_t n = size_t(rowBytes_);
    std::vector<uint8_t> prev, cur, next;
    // A Paeth row of 3- or 4-byte pixels is read with the row after it:
    // when that one is Paeth too, the two are undone together.
    const bool pairs = bytesPerPixel_ >= 3;
    bool pending = false;  // cur holds the next row, read but not undone
    for (uint32_t y = 0; y < header_.Height;) {
        if (!pending && !ReadRow(inflater, cur, n)) return;
        pending = false;
        if (y == 0) ZeroRow(prev, n);
        if (pairs && cur[0] == png::kFilterPaeth && y + 1 < header_.Height) {
            if (!ReadRow(inflater, next, n)) {
                // The data ended inside the second row: the first is whole.
                const TzalErrorCode readError = error_;
                if (UnfilterRow(cur.data() + 1, prev.data() + 1, n)) StoreRow(cur.data() + 1, y);
                error_ = readError;
                return;
            }
            if (next[0] == png::kFilterPaeth) {
                png::UnPaethTwoRows(cur.data() + 1, next.data() + 1, prev.data() + 1, n, bytesPerPixel_);
                StoreRow(cur.data() + 1, y);
                StoreRow(next.data() + 1, y + 1);
                y += 2;
                std::swap(prev, next);
                continue;
            }
            pending = true;
        }
        if (!UnfilterRow(cur.data() + 1, prev.data() + 1, n)) return;
        StoreRow(cur.data() + 1, y++);
        std::swap(prev, cur);
        if (pending) std::swap(cur, next);
    }
}

void TzalPNGImage::DecodePasses(png::Inflater& inflater) {
    const uint32_t depth = header_.BitDepth;
    std::vector<uint8_t> cur, prev;
    for (const Pass& pass : kAdam7) {
        if (pass.firstRow >= header_.Height || pass.firstColumn >= header_.Width) continue;
        const uint32_t pixels = (header_.Width + pass.columnStep - pass.firstColumn - 1) / pass.columnStep;
        const size_t n = header_.ColorType == 0 || header_.ColorType == 3 ? (uint64_t(pixels) * depth + 7) / 8
                                                                          : size_t(pixels) * bytesPerPixel_;
        for (uint32_t y = pass.firstRow; y < header_.Height; y += pass.rowStep) {
            if (!ReadRow(inflater, cur, n)) return;
            if (y == pass.firstRow) ZeroRow(prev, n);
            if (!UnfilterRow(cur.data() + 1, prev.data() + 1, n)) return;
            StorePassRow(cur.data() + 1, y, pass.firstColumn, pass.columnStep, pixels);
            std::swap(cur, prev);
        }
    }
}

void TzalPNGImage::StoreRow(const uint8_t* row, uint32_t y) {
    uint8_t* out = ScanLine(int32_t(y));
    const uint32_t w = header_.Width;
    switch (header_.ColorType) {
    case 0:
    case 3:
        if (header_.BitDepth == 2) {
            // Each 2-bit value becomes a nibble, high nibble first.
            for (uint32_t x = 0; x < w; x += 2) {
                const uint8_t hi = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
                const uint8_t lo = x + 1 < w ? (row[(x + 1) / 4] >> (6 - 2 * ((x + 1) % 4))) & 3 : 0;
                out[x / 2] = uint8_t(hi << 4 | lo);
            }
        } else {
            std::memcpy(out, row, size_t(rowBytes_));
        }
        break;
    case 2: SwapRedBlueRow(row, out, int32_t(w)); break;  // RGB samples to the section's BGR order
    case 4:
        for (uint32_t x = 0; x < w; ++x, row += 2) out[x] = Blend(row[0], row[1], background_[3]);
        break;
    default:
        for (uint32_t x = 0; x < w; ++x, row += 4, out += 4) {
            out[0] = Blend(row[2], row[3], background_[2]);
            out[1] = Blend(row[1], row[3], background_[1]);
            out[2] = Blend(row[0], row[3], background_[0]);
            out[3] = 0;
        }
        break;
    }
}

void TzalPNGImage::StorePassRow(const uint8_t* row, uint32_t y, uint32_t firstColumn, uint32_t columnStep,
                                uint32_t pixels) {
    uint8_t* out = ScanLine(int32_t(y));
    const uint32_t depth = header_.BitDepth;
    const uint8_t type = header_.ColorType;
    for (uint32_t k = 0; k < pixels; ++k) {
        const size_t x = firstColumn + size_t(k) * columnStep;
        if (type == 0 || type == 3) {
            if (depth == 8) {
                out[x] = row[k];
                continue;
            }
            const uint64_t bit = uint64_t(k) * depth;
            const uint8_t v = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
            // Depth 2 goes into nibbles of the 4-bit section.
            const uint32_t outDepth = depth == 2 ? 4 : depth;
            const uint64_t outBit = uint64_t(x) * outDepth;
            out[outBit / 8] |= uint8_t(v << (8 - outDepth - outBit % 8));
        } else if (type == 2) {
            const uint8_t* p = row + 3 * size_t(k);
            out[3 * x] = p[2];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[0];
        } else if (type == 4) {
            out[x] = Blend(row[2 * k], row[2 * k + 1], background_[3]);
        } else {
            const uint8_t* p = row + 4 * size_t(k);
            out[4 * x] = Blend(p[2], p[3], background_[2]);
            out[4 * x + 1] = Blend(p[1], p[3], background_[1]);
            out[4 * x + 2] = Blend(p[0], p[3], background_[0]);
            out[4 * x + 3] = 0;
        }
    }
}
