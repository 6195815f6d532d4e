/*
 * Reads and writes BMP files on top of TzalImageFile. A load runs CheckSignature, ReadInfoHeader
 * and ReadColorTable in that order, and each fills fields the next one needs: the header size, the
 * mask bytes and the table length fix where the table and the pixels begin. The load then creates
 * the section and hands the pixels to one of three row readers. A save codes any RLE data into
 * coded_ first, because the file header states their size, then writes the headers, the colour
 * table and the pixels. Failures are kept in error_ and returned rather than thrown.
 */
#include "imaging/formats/bmp_image.h"

#include "imaging/formats/bmp_rle_codecs.h"
#include "imaging/formats/format_factories.h"
#include "imaging/model/caught_error.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

using namespace platform;

namespace {

// Little-endian readers and writers; the Put forms advance the pointer so a header can be written
// field by field in file order.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe16(uint8_t*& p, uint16_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
}
void PutLe32(uint8_t*& p, uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
}

// These are the info header sizes ReadInfoHeader can parse; a file with any other size is refused
// as not a bitmap.
bool KnownHeaderSize(uint32_t size) {
    switch (size) {
    case 12:   // OS/2 1.x
    case 16:   // OS/2 2.x, short
    case 40:   // the information header
    case 52:   // with the colour masks
    case 56:   // with the alpha mask too
    case 64:   // OS/2 2.x
    case 108:  // with colour space
    case 124:  // with colour profile
        return true;
    default: return false;
    }
}

// These two sizes are the OS/2 2.x headers, for which ReadInfoHeader refuses compression codes of
// 3 and above.
bool IsOs2v2(uint32_t size) { return size == 16 || size == 64; }

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // shift is the mask's lowest set bit and max the channel's largest value, so 0x07E0 (6-bit
    // green) gives shift 5 and max 63. A zero mask leaves max at 0, and the channel then reads 0.
    explicit Channel(uint32_t m) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // Rounds to the nearest value: a 5-bit 16 with max 31 gives (16*255+15)/31 = 132, and 31 gives
    // 255. The 64-bit product keeps a full 32-bit mask from overflowing.
    uint8_t Get(uint32_t pixel) const {
        if (!max) return 0;
        const uint64_t v = (pixel & mask) >> shift;
        return uint8_t((v * 255 + max / 2) / max);
    }
};

}  // namespace

std::unique_ptr<TzalImageFile> NewBmpImage() { return std::make_unique<TzalBmpImage>(); }

// Reads 18 bytes: the 14-byte file header plus the size field of the info header. error_ becomes
// EC_OK only when the type is "BM" and that size is known.
TzalErrorCode TzalBmpImage::CheckSignature(TStream* stream) {
    // The bitmap check goes on only when the base check gives EC_FILEFORMAT; any other result ends
    // it with error_ as it stands.
    if (TzalImageFile::CheckSignature(stream) != EC_FILEFORMAT) return error_;
    try {
        uint8_t b[18] = {};
        SeekFromStart(0);
        // A file too short for the two headers is simply not a bitmap.
        if (bufferStream_.Read(b, 18) < 18) return error_;
        fileHeader_.bfType = Le16(b);
        fileHeader_.bfSize = Le32(b + 2);
        fileHeader_.bfReserved1 = Le16(b + 6);
        fileHeader_.bfReserved2 = Le16(b + 8);
        fileHeader_.bfOffBits = Le32(b + 10);
        if (fileHeader_.bfType != kSignature) return error_;
        if (KnownHeaderSize(Le32(b + 14))) error_ = EC_OK;
    } catch (const EStreamError&) {
        error_ = EC_READFILE;
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    return error_;
}

TzalErrorCode TzalBmpImage::ReadInfoHeader() {
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    // Clears what an earlier read left so the same object can load another file; error_ starts as
    // EC_READFILE, which each short read below returns.
    h = BITMAPINFOHEADER{};
    coreHeader_ = false;
    layout_ = PixelLayout::Plain;
    maskBytes_ = 0;
    std::fill(std::begin(masks_), std::end(masks_), 0u);
    error_ = EC_READFILE;

    uint8_t b[124] = {};
    SeekFromStart(14);
    if (bufferStream_.Read(b, 4) < 4) return error_;
    headerSize_ = Le32(b);
    if (!KnownHeaderSize(headerSize_)) return error_ = EC_FILEFORMAT;
    // headerSize_ is at most 124, the size of b, because KnownHeaderSize was checked above.
    if (bufferStream_.Read(b + 4, headerSize_ - 4) < int64_t(headerSize_ - 4)) return error_;

    // The OS/2 1.x core header has 16-bit width and height and no compression field, so
    // biCompression stays 0 (BI_RGB).
    if (headerSize_ == 12) {
        coreHeader_ = true;
        h.biWidth = Le16(b + 4);
        h.biHeight = int16_t(Le16(b + 6));
        h.biBitCount = Le16(b + 10);
    } else {
        h.biWidth = int32_t(Le32(b + 4));
        h.biHeight = int32_t(Le32(b + 8));
        h.biBitCount = Le16(b + 14);
        if (headerSize_ >= 40) {
            h.biCompression = Le32(b + 16);
            h.biSizeImage = Le32(b + 20);
            h.biXPelsPerMeter = int32_t(Le32(b + 24));
            h.biYPelsPerMeter = int32_t(Le32(b + 28));
            h.biClrUsed = Le32(b + 32);
            h.biClrImportant = Le32(b + 36);
        }
    }
    // The section is built from a 40-byte header whatever the file's header size. The file's
    // compression and bit count are kept apart because LoadFromStream may still change biBitCount
    // (15 to 16, masks to 24).
    h.biSize = 40;
    h.biPlanes = 1;
    fileCompression_ = h.biCompression;
    fileBitCount_ = h.biBitCount;

    // What the pixels are coded with decides whether the bit count matters.
    const uint32_t c = h.biCompression;
    const bool os2v2 = IsOs2v2(headerSize_);
    if (c == BI_JPEG || c == BI_PNG || c > 6 || (os2v2 && c >= 3)) return error_ = EC_DECOMPRESSION;
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return error_ = EC_BITDEPTH;
    if ((c == BI_RLE8 && bits != 8) || (c == BI_RLE4 && bits != 4)) return error_ = EC_DECOMPRESSION;
    if ((c == BI_BITFIELDS || c == 6) && bits != 16 && bits != 32) return error_ = EC_DECOMPRESSION;
    // INT32_MIN is refused because its row count has no positive int32_t value; any other negative
    // height marks top-down rows.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return error_ = EC_FILEFORMAT;

    topDown_ = h.biHeight < 0;
    // Bit-field pixels count as uncompressed here; layout_ is what tells them apart.
    compression_ = c == BI_RLE8 ? CP_RLE8 : c == BI_RLE4 ? CP_RLE4 : CP_NONE;

    if (c == BI_BITFIELDS || c == 6) {
        // The masks follow a 40-byte header, or lie inside a longer one.
        uint8_t m[12] = {};
        if (headerSize_ >= 52) {
            std::memcpy(m, b + 40, 12);
        } else {
            // Compression 6 stores a fourth (alpha) mask after the three colour masks. maskBytes_
            // counts it so that the colour table is looked for past it, but only the three colour
            // masks are read.
            maskBytes_ = c == 6 ? 16 : 12;
            if (bufferStream_.Read(m, 12) < 12) return error_ = EC_READFILE;
        }
        for (int i = 0; i < 3; ++i) masks_[i] = Le32(m + 4 * i);
        // Masks that match the section's own 16-bit 5-5-5 or 32-bit 8-8-8 layout let the rows be
        // copied as they are.
        const bool plain555 = bits == 16 && masks_[0] == 0x7C00 && masks_[1] == 0x03E0 && masks_[2] == 0x001F;
        const bool plain888 = bits == 32 && masks_[0] == 0xFF0000 && masks_[1] == 0xFF00 && masks_[2] == 0xFF;
        if (!plain555 && !plain888) layout_ = PixelLayout::Masks;
    }

    if (imageInfo_) {
        imageInfo_->SetUnits(UN_METER);
        // Negative resolutions are read as 0.
        imageInfo_->SetXResolution(std::max(h.biXPelsPerMeter, 0));
        imageInfo_->SetYResolution(std::max(h.biYPelsPerMeter, 0));
        imageInfo_->SetXPosition(0);
        imageInfo_->SetYPosition(0);
    }
    return error_ = EC_OK;
}

bool TzalBmpImage::ReadColorTable() {
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    tableEntries_ = 0;
    std::fill(std::begin(bitmapInfo_.bmiColors), std::end(bitmapInfo_.bmiColors), RGBQUAD{});
    if (h.biBitCount > 8) return true;  // a table beside true colour is only a hint
    // full is 2, 16 or 256 for the 1-, 4- and 8-bit depths that reach this point. For example, an
    // 8-bit file with biClrUsed 16 reads 16 entries, while biClrUsed 0 or 300 reads all 256.
    const uint32_t full = 1u << h.biBitCount;
    // biClrUsed entries are stored when it says fewer than the full table.
    tableEntries_ = h.biClrUsed > 0 && h.biClrUsed < full ? h.biClrUsed : full;
    // The table starts after the file header, the info header and any masks stored after that
    // header; core headers store 3-byte entries, the others 4.
    SeekFromStart(14 + int64_t(headerSize_) + maskBytes_);
    const int entryBytes = coreHeader_ ? 3 : 4;
    std::vector<uint8_t> table(size_t(tableEntries_) * entryBytes);
    if (bufferStream_.Read(table.data(), int64_t(table.size())) < int64_t(table.size())) {
        error_ = EC_READFILE;
        return false;
    }
    for (uint32_t i = 0; i < tableEntries_; ++i) {
        const uint8_t* e = table.data() + size_t(i) * entryBytes;
        bitmapInfo_.bmiColors[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    // The section gets the full table; entries the file lacks stay black.
    h.biClrUsed = 0;
    return true;
}

// bfOffBits when it points past the headers; writers that leave it 0 or
// point into the headers get the place right after the colour table.
int64_t TzalBmpImage::PixelDataStart() const {
    const int64_t entryBytes = coreHeader_ ? 3 : 4;
    // Example: a 40-byte header and 256 four-byte entries with bfOffBits 0 give 14+40+1024 = 1078.
    const int64_t headersEnd = 14 + int64_t(headerSize_) + maskBytes_;
    if (fileHeader_.bfOffBits >= headersEnd) return fileHeader_.bfOffBits;
    return headersEnd + entryBytes * tableEntries_;
}

// The first try covers parsing and creating the section, where a failure falls back to
// EC_READFILE. The second covers the pixels, where a throw gives EC_ENDOFFILE and the rows already
// read stay.
void TzalBmpImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    try {
        if (CheckSignature(stream) != EC_OK) return;
        if (ReadInfoHeader() != EC_OK) return;
        if (!ReadColorTable()) return;
        // startOffset_ is added because offsets inside the file count from the start of the
        // bitmap, not from the start of the stream.
        const int64_t start = startOffset_ + PixelDataStart();
        if (start > bufferStream_.Size()) {
            error_ = EC_ENDOFFILE;  // no pixel data at all
            return;
        }
        BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
        if (h.biBitCount == 15) h.biBitCount = 16;  // 5-5-5 in 16-bit words
        // ReadMaskedRows writes three bytes a pixel, so converted bit fields need a 24-bit
        // section.
        if (layout_ == PixelLayout::Masks) h.biBitCount = 24;
        bufferStream_.SetPosition(start);
        // The bit count is settled before CreateDIB because the section takes its depth from this
        // header.
        if (!CreateDIB()) return;
    } catch (...) {
        error_ = CaughtErrorCode(EC_READFILE);
        return;
    }
    try {
        error_ = EC_OK;
        if (compression_ == CP_RLE4 || compression_ == CP_RLE8)
            ReadRunLengthData();
        else if (layout_ == PixelLayout::Masks)
            ReadMaskedRows();
        else
            ReadPlainRows();
    } catch (...) {
        error_ = CaughtErrorCode(EC_ENDOFFILE);
    }
    codec_.reset();
    // The caller's stream is moved to where the buffered reading stopped, just past the pixel data
    // consumed.
    if (stream->Position() != bufferStream_.Position()) stream->SetPosition(bufferStream_.Position());
}

// A bottom-up file has the section's own row order and row size, so all its rows come in one read.
// Top-down rows go one by one into ScanLine(y), which counts from the top.
void TzalBmpImage::ReadPlainRows() {
    const int64_t size = int64_t(longWidth_) * Height();
    if (!topDown_) {
        ReadBlock(bufferStream_.Stream(), bits_, size);
        if (LastBlockCount() < size) error_ = EC_ENDOFFILE;
        return;
    }
    for (int32_t y = 0; y < Height(); ++y) {
        ReadBlock(bufferStream_.Stream(), ScanLine(y), longWidth_);
        if (LastBlockCount() < longWidth_) {
            error_ = EC_ENDOFFILE;
            return;
        }
    }
}

void TzalBmpImage::ReadMaskedRows() {
    // File rows are read at the file's depth of 16 or 32 bits with DIB row padding, and each pixel
    // is written as 24-bit blue, green, red.
    const int64_t fileRow = DibRowBytes(Width(), fileBitCount_);
    std::vector<uint8_t> row(size_t(fileRow), 0);
    const Channel red(masks_[0]), green(masks_[1]), blue(masks_[2]);
    const int pixelBytes = fileBitCount_ / 8;
    for (int32_t i = 0; i < Height(); ++i) {
        ReadBlock(bufferStream_.Stream(), row.data(), fileRow);
        if (LastBlockCount() < fileRow) {
            error_ = EC_ENDOFFILE;
            return;
        }
        // File row i is the top row i for top-down data and the bottom row i otherwise; ScanLine
        // counts from the top.
        uint8_t* out = ScanLine(topDown_ ? i : Height() - 1 - i);
        for (int32_t x = 0; x < Width(); ++x) {
            const uint8_t* p = row.data() + size_t(x) * pixelBytes;
            const uint32_t v = pixelBytes == 2 ? Le16(p) : Le32(p);
            out[3 * x] = blue.Get(v);
            out[3 * x + 1] = green.Get(v);
            out[3 * x + 2] = red.Get(v);
        }
    }
}

void TzalBmpImage::ReadRunLengthData() {
    std::unique_ptr<TzalImageBmpRLE> rle;
    if (compression_ == CP_RLE8)
        rle = std::make_unique<TzalImageRLE8>();
    else
        rle = std::make_unique<TzalImageRLE4>();
    rle->SetImage(dibHandle_);
    rle->SetImageZeroed();  // the section was made for this read
    rle->SetTopDown(topDown_);
    codec_ = std::move(rle);
    // Run-length data never need more than two bytes a pixel and an end of
    // line a row; what lies beyond that bound (a huge file behind a small
    // picture) is not read into memory.
    const int64_t pixels = int64_t(Width()) * Height();
    // Example: a 100 by 100 picture reads at most 4*10000 + 4*100 + 65536 = 105936 bytes. The
    // codec decodes the whole block in one call, and its code becomes error_.
    const int64_t bound = 4 * pixels + 4 * int64_t(Height()) + 65536;
    const int64_t rest = std::clamp<int64_t>(bufferStream_.Size() - bufferStream_.Position(), 0, bound);
    scratchStream_.SetSize(rest);
    ReadBlock(bufferStream_.Stream(), scratchStream_.Memory(), rest);
    // The count is clamped to what the codec's 32-bit count can hold.
    uint32_t count = uint32_t(std::min<int64_t>(LastBlockCount(), UINT32_MAX));
    uint32_t imageBytes = 0;
    error_ = codec_->Decompress(scratchStream_.Memory(), count, imageBytes);
    // The scratch memory is given back once the pixels are decoded.
    scratchStream_.Clear();
}

// RLE8 fits only 8-bit pictures and RLE4 only 4-bit ones; any other compression cannot be saved.
bool TzalBmpImage::SaveCompressionFits() const {
    switch (compression_) {
    case CP_NONE: return true;
    case CP_RLE8: return bitCount_ == 8;
    case CP_RLE4: return bitCount_ == 4;
    default: return false;
    }
}

TzalErrorCode TzalBmpImage::WriteFileHeader() {
    error_ = EC_OK;
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    // 54 is the 14-byte file header plus the 40-byte info header, and four bytes a colour follow
    // them. Example: 256 colours and 10000 uncompressed bytes give offBits 1078 and bfSize 11078.
    const uint32_t offBits = 54 + 4 * uint32_t(numColors_);
    const bool rle = compression_ == CP_RLE4 || compression_ == CP_RLE8;
    // Run-length files state their coded size.
    const uint32_t pixelBytes = rle ? uint32_t(coded_.size()) : h.biSizeImage;
    fileHeader_ = TzalBmpFileHeader{kSignature, offBits + pixelBytes, 0, 0, offBits};
    uint32_t compression = BI_RGB;
    if (compression_ == CP_RLE4)
        compression = BI_RLE4;
    else if (compression_ == CP_RLE8)
        compression = BI_RLE8;
    else if (compression_ != CP_NONE)
        error_ = EC_COMPRESSION;

    uint8_t b[54];
    uint8_t* p = b;
    PutLe16(p, fileHeader_.bfType);
    PutLe32(p, fileHeader_.bfSize);
    PutLe16(p, 0);
    PutLe16(p, 0);
    PutLe32(p, fileHeader_.bfOffBits);
    PutLe32(p, 40);
    PutLe32(p, uint32_t(h.biWidth));
    // The height is written positive, so the file is bottom-up, which is the row order of the
    // section.
    PutLe32(p, uint32_t(Height()));
    PutLe16(p, 1);
    PutLe16(p, uint16_t(bitCount_));
    PutLe32(p, compression);
    PutLe32(p, pixelBytes);
    PutLe32(p, uint32_t(h.biXPelsPerMeter));
    PutLe32(p, uint32_t(h.biYPelsPerMeter));
    PutLe32(p, 0);  // the whole colour table follows
    PutLe32(p, 0);
    try {
        WriteBlock(bufferStream_.Stream(), b, sizeof b);
    } catch (...) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    }
    return error_;
}

void TzalBmpImage::SaveToStream(TStream* stream) {
    if (!BeginWrite(stream)) return;
    // Above 8 bits no colour table is written, and offBits leaves no room for one.
    if (bitCount_ > 8) numColors_ = 0;
    // A compression the format cannot write fails before a byte is written.
    if (!SaveCompressionFits()) {
        error_ = EC_COMPRESSION;
        return;
    }
    coded_.clear();
    // RLE data are coded before the header is written because WriteFileHeader puts their size into
    // bfSize and biSizeImage. They are copied into coded_ before the codec is dropped.
    if (compression_ == CP_RLE4 || compression_ == CP_RLE8) {
        if (compression_ == CP_RLE8)
            codec_ = std::make_unique<TzalImageRLE8>();
        else
            codec_ = std::make_unique<TzalImageRLE4>();
        codec_->SetImage(dibHandle_);
        uint8_t* buffer = nullptr;
        uint32_t count = 0, imageBytes = codec_->ImageSize();
        error_ = codec_->Compress(buffer, count, imageBytes);
        if (error_ == EC_OK) coded_.assign(buffer, buffer + count);
        codec_.reset();
        if (error_ != EC_OK) return;
    }
    if (WriteFileHeader() != EC_OK) return;
    try {
        if (numColors_ > 0) {
            std::vector<RGBQUAD> table(bitmapInfo_.bmiColors, bitmapInfo_.bmiColors + std::min(numColors_, 256));
            // The reserved byte of each entry is written as 0.
            for (RGBQUAD& q : table) q.rgbReserved = 0;
            WriteBlock(stream, table.data(), int64_t(table.size()) * 4);
        }
        // An empty coded_ means an uncompressed save, whose pixels are biSizeImage bytes of the
        // section as they lie in memory.
        if (coded_.empty())
            WriteBlock(stream, bits_, bitmapInfo_.bmiHeader.biSizeImage);
        else
            WriteBlock(stream, coded_.data(), int64_t(coded_.size()));
        bufferStream_.Flush();
    } catch (...) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    }
    // Swapping with an empty vector gives back coded_'s memory, which clear alone would keep.
    std::vector<uint8_t>().swap(coded_);
}
