/*
 * Reads the first image of a Windows icon file into a DIB section. CheckSignature checks the
 * six-byte directory header. LoadFromStream then runs ReadFirstImage, which decodes the first
 * 16-byte directory entry and seeks to that entry's data. It refuses PNG-coded data, reads the
 * 40-byte bitmap header and palette, creates the section and reads the colour rows into it. Every
 * multi-byte field is little-endian and is decoded byte by byte, so the packed structs are filled
 * field by field. Saving only checks its stream and bitmap before refusing.
 */
#include "imaging/formats/icon_image.h"

#include "imaging/formats/format_factories.h"
#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstring>
#include <exception>

using namespace platform;

namespace {

// Little-endian: p[0] is the low byte.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

std::unique_ptr<TzalImageFile> NewICONImage() { return std::make_unique<TzalICONImage>(); }

TzalErrorCode TzalICONImage::CheckSignature(TStream* stream) {
    // The base records startOffset_ and sets EC_FILEFORMAT; any other result, such as a missing
    // stream, is returned unchanged.
    if (TzalImageFile::CheckSignature(stream) != EC_FILEFORMAT) return error_;
    try {
        uint8_t b[6];
        SeekFromStart(0);
        // A file shorter than six bytes keeps EC_FILEFORMAT.
        if (bufferStream_.Read(b, 6) < 6) return error_;
        iconDir_ = TzalIconDir{Le16(b), Le16(b + 2), Le16(b + 4)};
        // Reserved 0, Type 1, Count 3 is accepted; any other Type or a zero Count stays
        // EC_FILEFORMAT.
        if (iconDir_.Reserved == 0 && iconDir_.Type == 1 && iconDir_.Count > 0) error_ = EC_OK;
    } catch (...) {
        error_ = CaughtErrorCode(EC_READFILE);
    }
    return error_;
}

void TzalICONImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    try {
        if (CheckSignature(stream) != EC_OK) return;
        ReadFirstImage();
    } catch (...) {
        error_ = CaughtErrorCode(EC_READFILE);
    }
    // Leaves the caller's stream just past the bytes consumed, whether the read succeeded or not.
    if (stream->Position() != bufferStream_.Position()) stream->SetPosition(bufferStream_.Position());
}

void TzalICONImage::ReadFirstImage() {
    // Every early return below that sets no code of its own reports EC_READFILE.
    error_ = EC_READFILE;
    // Only the first image is read.
    iconDir_.Count = 1;
    entries_.clear();
    uint8_t e[16];
    SeekFromStart(6);
    if (bufferStream_.Read(e, 16) < 16) return;
    TzalIconDirEntry entry;
    entry.Width = e[0];
    entry.Height = e[1];
    entry.ColorCount = e[2];
    entry.Reserved = e[3];
    entry.Planes = Le16(e + 4);
    entry.BitCount = Le16(e + 6);
    entry.BytesInRes = Le32(e + 8);
    entry.ImageOffset = Le32(e + 12);
    entries_.push_back(entry);

    // ImageOffset counts from where the icon starts in the stream, not from the stream's start.
    const int64_t at = startOffset_ + int64_t(entry.ImageOffset);
    if (at + 40 > bufferStream_.Size()) return;
    bufferStream_.SetPosition(at);
    uint8_t b[40];
    if (bufferStream_.Read(b, 40) < 40) return;
    if (std::memcmp(b, kPngSignature, 8) == 0) {
        error_ = EC_NOTSUPPORTED;
        return;
    }
    // The first four bytes hold the header size; only the 40-byte form is parsed.
    if (Le32(b) != 40) {
        error_ = EC_FILEFORMAT;
        return;
    }
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    h = BITMAPINFOHEADER{};
    h.biWidth = int32_t(Le32(b + 4));
    // The stored height counts the colour bitmap and the mask together.
    h.biHeight = int32_t(Le32(b + 8)) / 2;
    h.biBitCount = Le16(b + 14);
    h.biCompression = Le32(b + 16);
    h.biClrUsed = Le32(b + 32);
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error_ = EC_BITDEPTH;
        return;
    }
    if (h.biCompression != BI_RGB) {
        error_ = EC_DECOMPRESSION;
        return;
    }
    if (h.biWidth <= 0 || h.biHeight <= 0) {
        error_ = EC_FILEFORMAT;
        return;
    }
    std::fill(std::begin(bitmapInfo_.bmiColors), std::end(bitmapInfo_.bmiColors), RGBQUAD{});
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        // Palette length is biClrUsed when between 1 and 2^bits-1, else the full 2^bits. Example:
        // 4 bits with biClrUsed 0 or 20 gives 16 entries (64 bytes); biClrUsed 5 gives 5.
        const uint32_t n = h.biClrUsed > 0 && h.biClrUsed < full ? h.biClrUsed : full;
        if (bufferStream_.Read(bitmapInfo_.bmiColors, int64_t(n) * 4) < int64_t(n) * 4) return;
        // The fourth palette byte is zeroed, whatever the file held.
        for (uint32_t i = 0; i < n; ++i) bitmapInfo_.bmiColors[i].rgbReserved = 0;
    }
    h.biClrUsed = 0;
    if (!CreateDIB()) return;
    // Set before the pixel read, so short data can lower it to EC_ENDOFFILE while the pixels
    // already read stay in the section.
    error_ = EC_OK;
    // Reads only the colour rows, so the mask that follows them stays unread.
    const int64_t size = int64_t(longWidth_) * Height();
    ReadBlock(bufferStream_.Stream(), bits_, size);
    if (LastBlockCount() < size) error_ = EC_ENDOFFILE;
}

// There is no icon writer: refusing leaves no file behind, where writing
// nothing would report an empty file as a saved image.
void TzalICONImage::SaveToStream(TStream* stream) {
    if (!stream) {
        error_ = EC_FILENOTOPEN;
        return;
    }
    if (!GetDIBInfo()) {
        if (error_ == EC_OK) error_ = EC_INVALIDHANDLE;
        return;
    }
    error_ = EC_NOTSUPPORTED;
}
