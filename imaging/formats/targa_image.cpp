/*
 * Reads and writes Targa files, whose multi-byte fields are little-endian. CheckSignature parses
 * the fixed header into header_ and accepts only the types and depths listed. ReadHeader then
 * checks the depth against the type and reads the image ID; the colour map and the pixels follow
 * in stream order, raw row by row or through TzalImageTargaRLE. For a file starting at offset 0,
 * the footer and extension area fill imageInfo_. Saving first converts 1-, 4- and alpha-less
 * 32-bit sections, then writes header, ID, colour map, pixel rows bottom up, extension and footer.
 */
#include "imaging/formats/targa_image.h"

#include "imaging/formats/alpha_byte.h"
#include "imaging/formats/block_decode.h"
#include "imaging/formats/byte_copy.h"
#include "imaging/formats/format_factories.h"
#include "imaging/formats/targa_rle_codec.h"
#include "imaging/model/caught_error.h"
#include "platform/date_time.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

constexpr char kSignature[] = "TRUEVISION-XFILE.";  // with its NUL: 18 bytes
// Descriptor bit 5 marks the top row as first; bit 4 marks pixels running right to left.
constexpr uint8_t kTopDown = 0x20;
constexpr uint8_t kRightToLeft = 0x10;

// Texts of the extension area and their room (NUL included).
constexpr int kAuthorAt = 2, kAuthorRoom = 41;
constexpr int kCommentsAt = 43, kCommentsRoom = 324;
constexpr int kStampAt = 367;
constexpr int kSoftwareAt = 426, kSoftwareRoom = 41;
constexpr int kVersionAt = 467;
constexpr int kAspectAt = 474;
constexpr int kAttributesAt = 494;
// The alpha of a 32-bit pixel: its bit count in the descriptor, and the
// extension area's attributes type for "useful alpha".
constexpr uint8_t kAlphaBits = 8;
constexpr uint8_t kAlphaPresent = 3;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Types 1 and 9 hold colour map indices, 3 and 11 grey levels, 2 and 10 true colour; 9 to 11 are
// the coded forms.
bool IsMapped(int type) { return type == 1 || type == 9; }
bool IsGrey(int type) { return type == 3 || type == 11; }
bool IsCoded(int type) { return type >= 9; }

// Stops at the first NUL or after room bytes, so an unterminated field gives room characters.
std::string FieldText(const uint8_t* p, size_t room) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), room));
}

// Copies at most room - 1 bytes into a zeroed area, leaving a NUL: a 50-character artist keeps 40.
void PutText(uint8_t* p, const std::string& text, size_t room) {
    std::memcpy(p, text.data(), std::min(text.size(), room - 1));
}

bool ValidStamp(int year, int month, int day, int hour, int minute, int second) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    // A year divisible by 100 is leap only when it is also divisible by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = kDays[month - 1] + (month == 2 && leap);
    return day <= days && hour < 24 && minute < 60 && second < 60;
}

// A zero term reads as 1, and values above 32767 are held there, as the result is signed.
int16_t AspectTerm(uint16_t v) { return v == 0 ? 1 : int16_t(std::min<int>(v, INT16_MAX)); }

// Which pixel depths each image type may have.
bool DepthFitsType(int type, int depth) {
    if (IsMapped(type) || IsGrey(type)) return depth == 8;
    if (type == 2 || type == 10) return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    // Type 0 has no pixels, so any of these depths passes.
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;  // type 0: no pixels
}

}  // namespace

std::unique_ptr<TzalImageFile> NewTargaImage() { return std::make_unique<TzalTargaImage>(); }

TzalErrorCode TzalTargaImage::CheckSignature(TStream* stream) {
    if (TzalImageFile::CheckSignature(stream) == EC_FILENOTOPEN) return error_;
    try {
        SeekFromStart(0);
        uint8_t b[kHeaderSize];
        if (bufferStream_.Read(b, kHeaderSize) < kHeaderSize) return error_;
        Header& h = header_;
        h = Header{b[0], b[1], b[2], Get16(b + 3), Get16(b + 5), b[7], Get16(b + 8), Get16(b + 10),
                   Get16(b + 12), Get16(b + 14), b[16], b[17]};
        const int type = h.imageType;
        // Known types are 0 to 3 and 9 to 11; the colour map type has to be 0 or 1.
        const bool knownType = type <= 3 || (type >= 9 && type <= 11);
        const int d = h.pixelDepth;
        const bool knownDepth = d == 1 || d == 4 || d == 8 || d == 15 || d == 16 || d == 24 || d == 32;
        // An image of indices needs its colour map: without one the header
        // is no Targa header (an icon directory looks much like it).
        if (knownType && h.colorMapType <= 1 && knownDepth && !(IsMapped(type) && h.colorMapType == 0))
            error_ = EC_OK;
    } catch (...) {
        error_ = CaughtErrorCode(EC_READFILE);
    }
    return error_;
}

bool TzalTargaImage::ReadHeader() {
    if (CheckSignature(bufferStream_.Stream()) != EC_OK) return false;
    const Header& h = header_;
    const int e = h.colorMapEntrySize;
    // Depths the format does not have (1 and 4 bits) or that the type does
    // not allow, and colour maps of entries we cannot take apart, are refused.
    if (!DepthFitsType(h.imageType, h.pixelDepth) ||
        (h.colorMapType == 1 && e != 15 && e != 16 && e != 24 && e != 32)) {
        error_ = EC_BITDEPTH;
        return false;
    }
    if (h.width == 0 || h.height == 0) {
        error_ = EC_READFILE;
        return false;
    }
    // CheckSignature left the stream just past the header, so the ID is read from there;
    // ReadPalette and the pixel readers continue where it ends.
    imageId_.assign(h.idLength, '\0');
    if (bufferStream_.Read(imageId_.data(), h.idLength) < h.idLength) {
        error_ = EC_READFILE;
        return false;
    }
    BITMAPINFOHEADER& bh = bitmapInfo_.bmiHeader;
    bh = BITMAPINFOHEADER{};
    bh.biWidth = h.width;
    bh.biHeight = h.height;
    bh.biPlanes = 1;
    bh.biBitCount = uint16_t(h.pixelDepth == 15 ? 16 : h.pixelDepth);
    compression_ = IsCoded(h.imageType) ? CP_TGA_RLE : CP_NONE;
    return true;
}

bool TzalTargaImage::ReadPalette() {
    const Header& h = header_;
    // 15- and 16-bit entries take 2 bytes, 24-bit ones 3, 32-bit ones 4.
    const int entryBytes = (h.colorMapEntrySize + 7) / 8;
    std::vector<uint8_t> map(size_t(h.colorMapLength) * size_t(entryBytes));
    if (bufferStream_.Read(map.data(), int64_t(map.size())) < int64_t(map.size())) {
        error_ = EC_READFILE;
        return false;
    }
    // A grey image's samples are grey levels whatever map it carries.
    if (IsGrey(h.imageType) || !IsMapped(h.imageType)) return true;
    // Entries past index 255 are dropped: a first entry of 250 with length 10 stores only 6.
    for (int k = 0; k < h.colorMapLength && h.colorMapFirst + k < 256; ++k) {
        const uint8_t* p = map.data() + size_t(k) * size_t(entryBytes);
        RGBQUAD& q = bitmapInfo_.bmiColors[h.colorMapFirst + k];
        if (entryBytes == 2) {
            const uint16_t v = Get16(p);
            // Five bits each of blue (lowest), green and red, scaled by 8, so 31 becomes 248.
            q = RGBQUAD{uint8_t((v & 31) * 8), uint8_t((v >> 5 & 31) * 8), uint8_t((v >> 10 & 31) * 8), 0};
        } else {
            // Entry bytes are blue, green, red; the fourth byte of a 32-bit entry is not used.
            q = RGBQUAD{p[0], p[1], p[2], 0};
        }
    }
    return true;
}

void TzalTargaImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    try {
        // Entries the map does not reach stay black.
        std::fill(std::begin(bitmapInfo_.bmiColors), std::end(bitmapInfo_.bmiColors), RGBQUAD{});
        if (ReadHeader()) {
            if (header_.colorMapType == 0 && IsGrey(header_.imageType)) MakeGreyPalette(CC_GREY);
            // A grey image's map is still read, to move past it, before the grey palette is made.
            if (header_.colorMapType == 1 && ReadPalette() && IsGrey(header_.imageType)) MakeGreyPalette(CC_GREY);
        }
        if (error_ == EC_OK && CreateDIB()) {
            const int type = header_.imageType;
            // Type 0 carries no pixels, so nothing is read for it.
            if (type >= 1 && type <= 3) ReadRawRows();
            if (IsCoded(type)) ReadCodedRows();
            // The swap width is the bytes of one pixel: in a 24-bit row of 5 pixels, pixels 0 and
            // 4, then 1 and 3 change places, and 2 stays.
            if (header_.descriptor & kRightToLeft) {
                // Rows stored right to left: turn them round.
                const int bytes = (bitCount_ + 7) / 8;
                for (int32_t y = 0; y < Height(); ++y) {
                    uint8_t* row = ScanLine(y);
                    for (int32_t l = 0, r = Width() - 1; l < r; ++l, --r)
                        std::swap_ranges(row + l * bytes, row + (l + 1) * bytes, row + r * bytes);
                }
            }
            if (error_ == EC_OK) ReadFooter();
        }
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    stream->SetPosition(bufferStream_.Position());
}

bool TzalTargaImage::ReadRawRows() {
    // With bit 5 clear, the file's first row goes to ScanLine(Height() - 1) and its last to
    // ScanLine(0).
    const bool topDown = header_.descriptor & kTopDown;
    // Row bytes come from the stored depth: a 15-bit row of 100 pixels is 200 bytes.
    const int64_t rowBytes = int64_t(Width()) * ((header_.pixelDepth + 7) / 8);
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* row = ScanLine(topDown ? y : Height() - 1 - y);
        ReadBlock(nullptr, row, rowBytes);
        if (LastBlockCount() < rowBytes) {
            error_ = EC_ENDOFFILE;
            return false;
        }
    }
    return true;
}

bool TzalTargaImage::ReadCodedRows() {
    TzalImageTargaRLE codec;
    codec.SetImage(dibHandle_);
    codec.SetTopDown(header_.descriptor & kTopDown);
    std::vector<uint8_t> block;
    // DecodeBlocks feeds the stream to the codec in blocks until codec.Done() is true; a failing
    // result becomes error_.
    const TzalErrorCode rc = DecodeBlocks(bufferStream_, codec, block, [&] { return codec.Done(); });
    if (rc != EC_OK) error_ = rc;
    return rc == EC_OK;
}

void TzalTargaImage::ReadFooter() {
    // The footer ends the file; an image inside another stream has none.
    if (startOffset_ != 0) return;
    const int64_t back = bufferStream_.Position();
    const int64_t size = bufferStream_.Size();
    // A stream too small for both header and footer is taken to have no footer.
    if (size < kHeaderSize + kFooterSize) return;
    uint8_t f[kFooterSize];
    bufferStream_.SetPosition(size - kFooterSize);
    const bool whole = bufferStream_.Read(f, kFooterSize) == kFooterSize;
    // The signature is compared with its NUL, 18 bytes from byte 8 of the footer; bytes 0 to 3
    // give the extension area's offset.
    if (whole && std::memcmp(f + 8, kSignature, sizeof kSignature) == 0) {
        const int64_t offset = Get32(f);
        // An area that does not lie between the header and the footer is
        // ignored rather than read from wherever it points.
        if (offset >= kHeaderSize && offset + kExtensionSize <= size - kFooterSize) ReadExtension(offset);
    }
    // Restores the position so the caller's stream ends after the pixel data, not at the footer.
    bufferStream_.SetPosition(back);
}

void TzalTargaImage::ReadExtension(int64_t offset) {
    if (!imageInfo_) return;
    uint8_t e[kExtensionSize];
    bufferStream_.SetPosition(offset);
    if (bufferStream_.Read(e, kExtensionSize) < kExtensionSize) {
        error_ = EC_ENDOFFILE;
        return;
    }
    // The area's first field gives its own size; an area claiming less is ignored.
    if (Get16(e) < kExtensionSize) return;  // not an extension area of this version
    imageInfo_->SetArtist(FieldText(e + kAuthorAt, kAuthorRoom));
    imageInfo_->SetDescription(FieldText(e + kCommentsAt, kCommentsRoom));
    const uint8_t* t = e + kStampAt;
    const int month = Get16(t), day = Get16(t + 2), year = Get16(t + 4);
    const int hour = Get16(t + 6), minute = Get16(t + 8), second = Get16(t + 10);
    // Zero fields mean no stamp; an impossible date or time is skipped as well.
    if (month && day && year && ValidStamp(year, month, day, hour, minute, second))
        imageInfo_->SetDateTime(EncodeDateTime(year, month, day, hour, minute, second));
    imageInfo_->SetSoftware(FieldText(e + kSoftwareAt, kSoftwareRoom));
    // The version is stored times 100: 255 reads as 2.55.
    imageInfo_->SetVersion(Get16(e + kVersionAt) / 100.0);
    imageInfo_->SetPixelWidth(AspectTerm(Get16(e + kAspectAt)));
    imageInfo_->SetPixelHeight(AspectTerm(Get16(e + kAspectAt + 2)));
}

void TzalTargaImage::SaveToStream(TStream* stream) {
    if (!BeginWrite(stream)) return;
    try {
        if (compression_ != CP_NONE && compression_ != CP_TGA_RLE) {
            error_ = EC_COMPRESSION;
            return;
        }
        // Width, height and position go into 16-bit fields.
        if (Width() > 0xFFFF || Height() > 0xFFFF) {
            error_ = EC_NOTSUPPORTED;
            return;
        }
        // 1- and 4-bit pixels become 8-bit indices of the same table.
        UniqueSection bytes;
        HBITMAP source = dibHandle_;
        int bits = bitCount_;
        if (bits == 1 || bits == 4) {
            bytes = ByteCopy(dibHandle_);
            if (!bytes) {
                error_ = EC_MEMORY;
                return;
            }
            source = bytes.Get();
            bits = 8;
        }
        // 15-bit sections are written as 16-bit pixels.
        if (bits == 15) bits = 16;
        // A fourth byte without alpha is written opaque; real alpha is
        // declared as such, in the descriptor and the extension area.
        const bool alpha = FourthByteIsAlpha(dibSection_);
        if (bits == 32 && !alpha) {
            bytes = OpaqueCopy(dibHandle_);
            if (!bytes) {
                error_ = EC_MEMORY;
                return;
            }
            source = bytes.Get();
        }
        // An 8-bit plain grey ramp is written as a grey image with no map. Otherwise the map
        // length follows the section's own depth: a 4-bit image writes 16 entries, an 8-bit one
        // 256, while the pixels are 8-bit indices either way.
        const bool mapped = bits == 8 && !IsPlainGreyRamp(bitmapInfo_.bmiColors, 8);
        const int mapEntries = mapped ? 1 << bitCount_ : 0;
        // Stream order: header and ID, colour map, pixels, then extension area and footer.
        WriteHeader(bits, mapped, mapEntries, alpha);
        if (mapped) WritePalette(mapEntries);
        WritePixels(source, bits);
        if (error_ != EC_OK) return;
        // Extension and footer are written only for an image that starts the stream, as ReadFooter
        // expects; without imageInfo_ the footer's offset is 0.
        if (startOffset_ == 0) {
            uint32_t extension = 0;
            if (imageInfo_) {
                extension = uint32_t(bufferStream_.Position());
                WriteExtension(alpha);
            }
            WriteFooter(extension);
        }
        bufferStream_.Flush();
    } catch (...) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    }
}

void TzalTargaImage::WriteHeader(int bitCount, bool mapped, int mapEntries, bool alpha) {
    const bool coded = compression_ == CP_TGA_RLE;
    // Types 1, 3 and 2 for mapped, grey and true colour; coding adds 8, giving 9, 11 and 10.
    const int type = mapped ? 1 : bitCount == 8 ? 3 : 2;
    std::string id;
    uint32_t x = 0, y = 0;
    if (imageInfo_) {
        // The ID field holds the software text, cut to 255 bytes because its length is one byte.
        id = imageInfo_->Software().substr(0, 255);
        // The position in pixels.
        const auto pixels = [](double v) { return uint32_t(std::clamp<int64_t>(Round(v), 0, 0xFFFF)); };
        x = pixels(imageInfo_->XResolution() * imageInfo_->XPosition());
        y = pixels(imageInfo_->YResolution() * imageInfo_->YPosition());
    }
    uint8_t b[kHeaderSize] = {};
    b[0] = uint8_t(id.size());
    b[1] = mapped ? 1 : 0;
    b[2] = uint8_t(coded ? type + 8 : type);
    if (mapped) {
        Put16(b + 5, uint32_t(mapEntries));
        // Map entries are 24-bit, the three bytes that WritePalette writes for each.
        b[7] = 24;
    }
    Put16(b + 8, x);
    Put16(b + 10, y);
    Put16(b + 12, uint32_t(Width()));
    Put16(b + 14, uint32_t(Height()));
    b[16] = uint8_t(bitCount);
    b[17] = alpha ? kAlphaBits : 0;  // bottom row first: bit 5 clear
    WriteBlock(nullptr, b, kHeaderSize);
    WriteBlock(nullptr, id.data(), int64_t(id.size()));
}

void TzalTargaImage::WritePalette(int entries) {
    std::vector<uint8_t> map;
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD& q = bitmapInfo_.bmiColors[i];
        map.insert(map.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
    }
    WriteBlock(nullptr, map.data(), int64_t(map.size()));
}

void TzalTargaImage::WritePixels(HBITMAP source, int bitCount) {
    DIBSECTION ds;
    GetDIBSection(source, &ds);
    const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    // Section rows lie stride bytes apart, but only Width times the pixel bytes of each is
    // written, so row padding stays out of the file.
    const size_t stride = size_t(DibRowBytes(Width(), bitCount));
    if (compression_ == CP_NONE) {
        // Bottom row first, as the descriptor (bit 5 clear) says.
        const int64_t rowBytes = int64_t(Width()) * (bitCount / 8);
        // The section's rows go out in memory order, which the descriptor declares as bottom row
        // first.
        for (int32_t y = 0; y < Height(); ++y) WriteBlock(nullptr, bits + size_t(y) * stride, rowBytes);
        return;
    }
    TzalImageTargaRLE codec;
    codec.SetImage(source);
    codec.SetTopDown(false);
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* out = nullptr;
        uint32_t count = 0;
        uint32_t rowBytes = uint32_t(stride);
        // A zero rowBytes also counts as failure; when the codec names no error, EC_COMPRESSERROR
        // is used.
        if (codec.Compress(out, count, rowBytes) != EC_OK || rowBytes == 0) {
            error_ = codec.Error() != EC_OK ? codec.Error() : EC_COMPRESSERROR;
            return;
        }
        WriteBlock(nullptr, out, count);
    }
}

void TzalTargaImage::WriteExtension(bool alpha) {
    uint8_t e[kExtensionSize] = {};
    Put16(e, kExtensionSize);
    PutText(e + kAuthorAt, imageInfo_->Artist(), kAuthorRoom);
    PutText(e + kCommentsAt, imageInfo_->Description(), kCommentsRoom);
    int year, month, day, hour, minute, second, msec;
    // Without a time, or with a year below 1, the stamp stays zero, which ReadExtension reads as
    // none.
    if (imageInfo_->DateTime() != 0 &&
        DecodeDateTime(imageInfo_->DateTime(), year, month, day, hour, minute, second, msec) && year >= 1) {
        const int stamp[] = {month, day, year, hour, minute, second};
        for (int i = 0; i < 6; ++i) Put16(e + kStampAt + 2 * i, uint32_t(stamp[i]));
    }
    PutText(e + kSoftwareAt, imageInfo_->Software(), kSoftwareRoom);
    // Rounded, not truncated: 2.55 x 100 is 254.99... in binary.
    Put16(e + kVersionAt, uint32_t(std::clamp<int64_t>(Round(imageInfo_->Version() * 100), 0, 0xFFFF)));
    // Negative pixel sizes are written as 0, which AspectTerm reads back as 1.
    Put16(e + kAspectAt, uint32_t(std::max<int>(imageInfo_->PixelWidth(), 0)));
    Put16(e + kAspectAt + 2, uint32_t(std::max<int>(imageInfo_->PixelHeight(), 0)));
    if (alpha) e[kAttributesAt] = kAlphaPresent;
    WriteBlock(nullptr, e, kExtensionSize);
}

void TzalTargaImage::WriteFooter(uint32_t extensionOffset) {
    uint8_t f[kFooterSize] = {};
    // An offset of 0 declares that there is no extension area.
    Put32(f, extensionOffset);
    std::memcpy(f + 8, kSignature, sizeof kSignature);
    WriteBlock(nullptr, f, kFooterSize);
}
