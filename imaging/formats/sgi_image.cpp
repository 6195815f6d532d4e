/*
 * Reads and writes SGI image files through the bitmap section held by TzalImageFile. Loading runs
 * CheckSignature, then ReadHeader, which turns the 512-byte big-endian header into header_ and the
 * bitmap info, then CreateDIB, then ReadVerbatim or ReadCoded; ReadCoded hands each table entry's
 * bytes to a TzalImageSGIRLE placed by SetRowChannel. Saving checks the depth in WriteHeader and,
 * when grey indices or a fourth byte need translating, swaps in a copy of the section. It then
 * writes the planes verbatim or coded. Both directions store one channel plane after another, each
 * plane's rows bottom up.
 */
#include "imaging/formats/sgi_image.h"

#include "imaging/formats/alpha_byte.h"
#include "imaging/formats/byte_copy.h"
#include "imaging/formats/format_factories.h"
#include "imaging/formats/sgi_rle_codec.h"
#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

// Big-endian helpers; the Put forms keep only the low 16 or 32 bits of v.
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1] << 16 | p[2] << 8 | p[3]); }
void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}

// Red, green, blue and alpha of the file lie at these bytes of a DIB pixel.
constexpr int kChannelBytes[4] = {2, 1, 0, 3};

}  // namespace

std::unique_ptr<TzalImageFile> NewSGIImage() { return std::make_unique<TzalSGIImage>(); }

TzalSGIImage::TzalSGIImage() { bufferStream_.SetBigEndian(true); }

// An 8-bit image keeps its single channel in the pixel byte itself. Deeper images map file channel
// c through kChannelBytes, so green (c = 1) lands on DIB byte 1 and alpha (c = 3) on byte 3.
int TzalSGIImage::ChannelOffset(int c) const { return bitCount_ == 8 ? 0 : kChannelBytes[c]; }

TzalErrorCode TzalSGIImage::CheckSignature(TStream* stream) {
    if (TzalImageFile::CheckSignature(stream) == EC_FILENOTOPEN) return error_;
    try {
        SeekFromStart(0);
        uint8_t magic[2] = {};
        // error_ becomes EC_OK only when the first two bytes, read big-endian, equal kMagic;
        // otherwise it keeps whatever the base check left.
        if (bufferStream_.Read(magic, 2) == 2 && Be16(magic) == kMagic) error_ = EC_OK;
    } catch (...) {
        error_ = CaughtErrorCode(EC_READFILE);
    }
    return error_;
}

bool TzalSGIImage::ReadHeader() {
    if (CheckSignature(bufferStream_.Stream()) != EC_OK) return false;
    uint8_t b[kHeaderSize];
    SeekFromStart(0);
    if (bufferStream_.Read(b, kHeaderSize) < kHeaderSize) {
        error_ = EC_READFILE;
        return false;
    }
    Header& h = header_;
    // Bytes 2 and 3 are the storage flag and bytes per channel, 4 to 10 the four 16-bit sizes, and
    // 104 the 32-bit colour map field.
    h = Header{b[2], b[3], Be16(b + 4), Be16(b + 6), Be16(b + 8), Be16(b + 10), Be32(b + 104)};
    // A two-dimensional image has one channel, whatever ZSIZE says.
    if (h.dimension == 2) h.zSize = 1;
    // The checks run in this order; the last that fails gives the code.
    if (h.bytesPerChannel != 1) error_ = EC_BITDEPTH;
    if (h.dimension < 2) error_ = EC_NOTSUPPORTED;
    if (h.zSize != 1 && h.zSize != 3 && h.zSize != 4) error_ = EC_NOTSUPPORTED;
    if (h.colorMap != 0) error_ = EC_NOTSUPPORTED;
    // A zero width or height is reported only when no earlier check has set an error code.
    if (error_ == EC_OK && (h.xSize == 0 || h.ySize == 0)) error_ = EC_READFILE;
    if (error_ != EC_OK) return false;

    BITMAPINFOHEADER& bh = bitmapInfo_.bmiHeader;
    bh = BITMAPINFOHEADER{};
    bh.biWidth = h.xSize;
    bh.biHeight = h.ySize;
    bh.biPlanes = 1;
    // ZSIZE 1, 3 or 4 gives an 8-, 24- or 32-bit section; any nonzero storage byte selects the
    // run-length path.
    bh.biBitCount = uint16_t(8 * h.zSize);
    compression_ = h.storage != 0 ? CP_SGI_RLE : CP_NONE;
    if (h.zSize == 1) MakeGreyPalette(CC_GREY);
    return true;
}

void TzalSGIImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    try {
        if (ReadHeader() && CreateDIB()) {
            if (compression_ == CP_SGI_RLE)
                ReadCoded();
            else
                ReadVerbatim();
        }
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    // The caller's stream is left where the buffered reading stopped, also after a failure.
    stream->SetPosition(bufferStream_.Position());
}

bool TzalSGIImage::ReadVerbatim() {
    const int channels = header_.zSize;
    // Bytes per pixel: one file channel fills every step-th byte of a section row from
    // ChannelOffset on, e.g. red of a 24-bit image goes to bytes 2, 5, 8 and so on.
    const int step = bitCount_ / 8;
    std::vector<uint8_t> line(Width());
    SeekFromStart(kHeaderSize);
    for (int c = 0; c < channels; ++c) {
        for (int32_t r = 0; r < Height(); ++r) {
            const int64_t got = bufferStream_.Read(line.data(), int64_t(line.size()));
            // Rows run bottom up, as in the section's memory.
            uint8_t* row = bits_ + size_t(r) * size_t(longWidth_) + ChannelOffset(c);
            for (int64_t x = 0; x < got; ++x) row[size_t(x) * step] = line[size_t(x)];
            // The bytes that did arrive are already placed before the short read is reported.
            if (got < int64_t(line.size())) {
                error_ = EC_ENDOFFILE;
                return false;
            }
        }
    }
    return true;
}

bool TzalSGIImage::ReadCoded() {
    // The table holds all offsets, then all lengths, four big-endian bytes each, one pair per row
    // of each channel: 100 rows of 3 channels give 300 lines and 2400 bytes, with the lengths
    // starting at byte 1200.
    const size_t lines = size_t(header_.ySize) * header_.zSize;
    std::vector<uint8_t> tables(lines * 8);
    SeekFromStart(kHeaderSize);
    if (bufferStream_.Read(tables.data(), int64_t(tables.size())) < int64_t(tables.size())) {
        error_ = EC_ENDOFDATA;
        return false;
    }
    // Table offsets count from the image's start, so the file end is measured from there too.
    const int64_t end = bufferStream_.Size() - startOffset_;
    // No row can need more than a packet of two bytes a pixel and the
    // closing count; longer lengths are not followed.
    const int64_t longest = 2 * int64_t(Width()) + 2;
    TzalImageSGIRLE codec;
    codec.SetImage(dibHandle_);
    std::vector<uint8_t> data;
    for (size_t i = 0; i < lines; ++i) {
        const int64_t offset = Be32(&tables[4 * i]);
        const int64_t declared = Be32(&tables[4 * (lines + i)]);
        // A row that lies outside the file is not read: the file is cut short
        // (or its table is damaged), and the rows before it stay.
        if (offset < kHeaderSize || offset + declared > end) {
            error_ = EC_ENDOFDATA;
            return false;
        }
        // For Width 100 at most 202 bytes are read, however long the table says the row is.
        const int64_t length = std::min(declared, longest);
        data.resize(size_t(length));
        SeekFromStart(offset);
        bufferStream_.Read(data.data(), length);
        // Entry i is row i % ySize of channel i / ySize: with 100 rows, entry 250 is row 50 of
        // channel 2, blue.
        codec.SetRowChannel(int32_t(i % header_.ySize), int(i / header_.ySize));
        // count is the number of bytes read into data; Decompress stops at the row's 0 count byte
        // or at the end of those bytes.
        uint32_t count = uint32_t(length), bytes = uint32_t(Width());
        const TzalErrorCode rc = codec.Decompress(data.data(), count, bytes);
        if (rc != EC_OK) {
            error_ = rc;
            return false;
        }
    }
    return true;
}

bool TzalSGIImage::WriteHeader() {
    const TzalColorClass colorClass = GetColorClass();
    // At 8 bits only a section whose colour class is grey or inverted grey is accepted; 24 and 32
    // bits pass as they are.
    const bool grey = bitCount_ == 8 && (colorClass == CC_INVERTED_GREY || colorClass == CC_GREY);
    if (!grey && bitCount_ != 24 && bitCount_ != 32) {
        error_ = EC_COLORDEPTH;
        return false;
    }
    // Width and height have to fit the header's 16-bit fields.
    if (Width() > 0xFFFF || Height() > 0xFFFF) {
        error_ = EC_NOTSUPPORTED;
        return false;
    }
    uint8_t b[kHeaderSize] = {};
    PutBe16(b, kMagic);
    // Storage flag, one byte a channel, three dimensions, the sizes, ZSIZE from the bit count, and
    // 255 as the largest sample value at byte 16.
    b[2] = compression_ == CP_SGI_RLE ? 1 : 0;
    b[3] = 1;
    PutBe16(b + 4, 3);
    PutBe16(b + 6, uint32_t(Width()));
    PutBe16(b + 8, uint32_t(Height()));
    PutBe16(b + 10, uint32_t(bitCount_ / 8));
    PutBe32(b + 16, 255);
    WriteBlock(nullptr, b, kHeaderSize);
    return true;
}

void TzalSGIImage::SaveToStream(TStream* stream) {
    if (!BeginWrite(stream)) return;
    try {
        if (!WriteHeader()) return;
        // Grey samples are the table's grey levels, not the indices; a
        // fourth channel without alpha is written opaque, not invisible.
        const bool greyLevels = bitCount_ == 8 && !IsPlainGreyRamp(bitmapInfo_.bmiColors, 8);
        const bool opaque = bitCount_ == 32 && !FourthByteIsAlpha(dibSection_);
        UniqueSection copy;  // what is written instead of the caller's section
        HBITMAP source = dibHandle_;
        const uint8_t* bits = bits_;
        if (greyLevels || opaque) {
            uint8_t map[256];
            // The red of entry i becomes the value written for index i: in an inverted grey table
            // index 0 has red 255, so its pixels are stored as 255.
            for (int i = 0; i < 256; ++i) map[i] = bitmapInfo_.bmiColors[i].rgbRed;
            copy = greyLevels ? ByteCopy(dibHandle_, map) : OpaqueCopy(dibHandle_);
            if (!copy) {
                error_ = EC_MEMORY;
                return;
            }
            source = copy.Get();
            bits = copy.Bits();
        }
        if (compression_ == CP_SGI_RLE)
            WriteCoded(source);
        else
            WriteVerbatim(bits);
        // The buffer is flushed here only after a write that left no error.
        if (error_ == EC_OK) bufferStream_.Flush();
    } catch (...) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    }
}

void TzalSGIImage::WriteVerbatim(const uint8_t* bits) {
    const int channels = bitCount_ / 8;
    std::vector<uint8_t> line(static_cast<size_t>(Width()));
    for (int c = 0; c < channels; ++c) {
        for (int32_t r = 0; r < Height(); ++r) {
            const uint8_t* row = bits + size_t(r) * size_t(longWidth_) + ChannelOffset(c);
            for (int32_t x = 0; x < Width(); ++x) line[size_t(x)] = row[size_t(x) * channels];
            WriteBlock(nullptr, line.data(), int64_t(line.size()));
        }
    }
}

void TzalSGIImage::WriteCoded(HBITMAP source) {
    const size_t lines = size_t(Height()) * size_t(bitCount_ / 8);
    std::vector<uint8_t> tables(lines * 8, 0);
    // The offset and length tables are written zeroed to reserve their room; the real values are
    // known only once each row is coded.
    WriteBlock(nullptr, tables.data(), int64_t(tables.size()));  // filled in below
    TzalImageSGIRLE codec;
    codec.SetImage(source);
    for (size_t i = 0; i < lines; ++i) {
        uint8_t* out = nullptr;
        // The codec steps through rows bottom up and through channels in file order by itself, the
        // order of table entries that ReadCoded expects.
        uint32_t count = 0, bytes = uint32_t(Width());
        if (codec.Compress(out, count, bytes) != EC_OK) {
            error_ = codec.Error();
            return;
        }
        // Offsets are relative to the image's start in the stream, the base ReadCoded measures
        // from.
        PutBe32(&tables[4 * i], uint32_t(bufferStream_.Position() - startOffset_));
        PutBe32(&tables[4 * (lines + i)], count);
        WriteBlock(nullptr, out, count);
    }
    const int64_t end = bufferStream_.Position();
    // Goes back to just after the header to write the filled tables, then returns to the end so
    // later writes follow the pixel data.
    bufferStream_.SetPosition(startOffset_ + kHeaderSize);
    WriteBlock(nullptr, tables.data(), int64_t(tables.size()));
    bufferStream_.SetPosition(end);
}
