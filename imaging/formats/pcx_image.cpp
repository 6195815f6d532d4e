/*
 * Reads and writes PC Paintbrush files through the buffered stream of TzalImageFile. Loading
 * checks the signature and turns the 128-byte header into the bitmap info and palette. It then
 * creates the DIB and lets a TzalImagePCXRLE codec fill it block by block through DecodeBlocks;
 * one-plane 8-bit images then look for the 256-colour palette after the data. Saving writes the
 * header first, which records the planes and bytes per line in header_ for the codec. It then
 * pulls coded rows from the codec until the codec is done and, for one-plane images, appends the
 * palette.
 */
#include "imaging/formats/pcx_image.h"

#include "imaging/formats/block_decode.h"
#include "imaging/formats/format_factories.h"
#include "imaging/formats/pcx_rle_codec.h"
#include "imaging/model/caught_error.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

// Header fields are stored little-endian.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool KnownVersion(int v) { return v == 0 || (v >= 2 && v <= 5); }

// The layouts read: (bits per pixel, planes).
bool KnownLayout(int bits, int planes) {
    // Allows 1 bit in one or four planes, 4 bits packed in one plane, and 8 bits in one or three
    // planes.
    return (bits == 1 && (planes == 1 || planes == 4)) || (bits == 4 && planes == 1) ||
           (bits == 8 && (planes == 1 || planes == 3));
}

constexpr double kCmPerInch = 2.54;

}  // namespace

std::unique_ptr<TzalImageFile> NewPCXImage() { return std::make_unique<TzalPCXImage>(); }

TzalErrorCode TzalPCXImage::CheckSignature(TStream* stream) {
    if (TzalImageFile::CheckSignature(stream) == EC_FILENOTOPEN) return error_;
    try {
        SeekFromStart(0);
        uint8_t b[4] = {};
        // Byte 0 is the manufacturer mark 10, byte 1 the version, byte 2 the encoding (1) and byte
        // 3 the bits per plane; anything else leaves error_ unchanged.
        if (bufferStream_.Read(b, 4) == 4 && b[0] == 10 && KnownVersion(b[1]) && b[2] == 1 &&
            (b[3] == 1 || b[3] == 4 || b[3] == 8))
            error_ = EC_OK;
    } catch (...) {
        error_ = CaughtErrorCode(EC_READFILE);
    }
    return error_;
}

bool TzalPCXImage::ReadHeader() {
    if (CheckSignature(bufferStream_.Stream()) != EC_OK) return false;
    uint8_t b[kHeaderSize];
    SeekFromStart(0);
    if (bufferStream_.Read(b, kHeaderSize) < kHeaderSize) {
        error_ = EC_READFILE;
        return false;
    }
    Header& h = header_;
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bitsPerPixel = b[3];
    // Fields sit at fixed offsets: the window at 4 to 11, the resolution at 12 and 14, 16 colours
    // at 16, planes at 65, bytes per line at 66 and the palette kind at 68.
    h.xMin = Get16(b + 4), h.yMin = Get16(b + 6), h.xMax = Get16(b + 8), h.yMax = Get16(b + 10);
    h.hDpi = Get16(b + 12), h.vDpi = Get16(b + 14);
    std::memcpy(h.colorMap, b + 16, 48);
    h.planes = b[65];
    h.bytesPerLine = Get16(b + 66);
    h.paletteInfo = Get16(b + 68);

    if (!KnownLayout(h.bitsPerPixel, h.planes)) {
        error_ = EC_NOTSUPPORTED;
        return false;
    }
    // The window is computed in 32 bits, so xMax below xMin gives a width of zero or less, which
    // is rejected; e.g. xMin 0 and xMax 99 give 100 pixels, which at 1 bit need at least 13 bytes
    // per line.
    const int32_t width = int32_t(h.xMax) - h.xMin + 1;
    const int32_t height = int32_t(h.yMax) - h.yMin + 1;
    // A line shorter than the row's pixels would leave the codec writing
    // rows it cannot fill.
    if (width < 1 || height < 1 || h.bytesPerLine < (int64_t(width) * h.bitsPerPixel + 7) / 8) {
        error_ = EC_READFILE;
        return false;
    }
    BITMAPINFOHEADER& bh = bitmapInfo_.bmiHeader;
    bh = BITMAPINFOHEADER{};
    bh.biWidth = width;
    bh.biHeight = height;
    bh.biPlanes = 1;
    // The planes multiply into the DIB depth: 1 bit by 4 planes gives a 4-bit DIB, and 8 bits by 3
    // planes give a 24-bit DIB.
    bh.biBitCount = uint16_t(h.bitsPerPixel * h.planes);
    // Dots per inch become pixels per metre: 72 dpi gives 7200 / 2.54 = 2834.6, rounded to 2835.
    bh.biXPelsPerMeter = int32_t(Round(h.hDpi * 100 / kCmPerInch));
    bh.biYPelsPerMeter = int32_t(Round(h.vDpi * 100 / kCmPerInch));

    std::fill(std::begin(bitmapInfo_.bmiColors), std::end(bitmapInfo_.bmiColors), RGBQUAD{});
    if (bh.biBitCount <= 8) {
        // Palette kinds 1 and 2 take the 16 header colours, stored red, green, blue, into RGBQUADs
        // in blue, green, red order; for 8-bit images these stand until ReadPalette replaces them.
        if (h.paletteInfo == 1 || h.paletteInfo == 2) {
            for (int i = 0; i < 16; ++i)
                bitmapInfo_.bmiColors[i] = RGBQUAD{h.colorMap[3 * i + 2], h.colorMap[3 * i + 1], h.colorMap[3 * i], 0};
            // Many monochrome writers leave the header's colours empty.
            if (bh.biBitCount == 1 && bitmapInfo_.bmiColors[0] == bitmapInfo_.bmiColors[1]) MakeGreyPalette(CC_GREY);
        } else {
            MakeGreyPalette(CC_GREY);
        }
    }
    // The resolution is passed on in inches, as the file stores it.
    if (imageInfo_) {
        imageInfo_->SetUnits(UN_INCH);
        imageInfo_->SetXResolution(h.hDpi);
        imageInfo_->SetYResolution(h.vDpi);
    }
    compression_ = CP_PCX_RLE;
    return true;
}

void TzalPCXImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    try {
        if (ReadHeader() && CreateDIB()) {
            TzalImagePCXRLE codec;
            codec.SetImage(dibHandle_);
            codec.SetTopDown(true);
            // Rows are filled top first, and the header's bytes per line overrides the codec's own
            // even-rounded length, since the data are laid out by it.
            codec.SetBytesPerLine(header_.bytesPerLine);
            // Four bits in one plane hold packed pixels rather than bit planes.
            if (header_.bitsPerPixel == 4) codec.SetPackedNibbles();
            SeekFromStart(kHeaderSize);
            std::vector<uint8_t> block;
            const TzalErrorCode rc = DecodeBlocks(bufferStream_, codec, block, [&] { return codec.Done(); });
            if (rc != EC_OK) error_ = rc;
            // Only one-plane 8-bit images carry the 256-colour palette, and only a decode without
            // error looks for it.
            if (error_ == EC_OK && header_.bitsPerPixel == 8 && header_.planes == 1) ReadPalette();
        }
    } catch (...) {
        // A failure after the DIB exists is reported as the data ending early.
        error_ = CaughtErrorCode(dibHandle_ ? EC_ENDOFFILE : EC_READFILE);
    }
    // The caller's stream is left where reading stopped, even after a failure.
    stream->SetPosition(bufferStream_.Position());
}

void TzalPCXImage::ReadPalette() {
    const int64_t after = bufferStream_.Position();
    // This is the start of the file's last 769 bytes, which is negative when the file is shorter
    // than that.
    const int64_t last = bufferStream_.Size() - kPaletteSize;
    uint8_t p[kPaletteSize] = {};
    bool found = bufferStream_.Read(p, kPaletteSize) == kPaletteSize && p[0] == kPaletteMarker;
    // The fallback is tried only when those last bytes begin after the header.
    if (!found && last >= startOffset_ + kHeaderSize) {
        // Writers that pad the coded data put the palette at the very end.
        bufferStream_.SetPosition(last);
        found = bufferStream_.Read(p, kPaletteSize) == kPaletteSize && p[0] == kPaletteMarker;
    }
    if (!found) {
        // Older versions have no such palette; version 5 promises one, and
        // a file too short to hold it was cut short.
        if (header_.version == 5) error_ = bufferStream_.Size() - after < kPaletteSize ? EC_READFILE : EC_NOTSUPPORTED;
        // When no palette is found, the 16 header colours stay in use and the position returns to
        // just after the coded data.
        bufferStream_.SetPosition(after);
        return;
    }
    // Entries follow the marker as red, green, blue, with entry i starting at byte 1 + 3i.
    for (int i = 0; i < 256; ++i)
        bitmapInfo_.bmiColors[i] = RGBQUAD{p[1 + 3 * i + 2], p[1 + 3 * i + 1], p[1 + 3 * i], 0};
    // SetDIBColors carries the new colours over to the created DIB.
    SetDIBColors();
}

bool TzalPCXImage::WriteHeader() {
    const TzalColorClass colorClass = GetColorClass();
    // Grey images are marked with palette kind 2 in the header.
    const bool grey = bitCount_ <= 8 && (colorClass == CC_INVERTED_GREY || colorClass == CC_GREY);
    uint8_t b[kHeaderSize] = {};
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    // Planes of 8-bit and 24-bit images hold one byte per pixel.
    int64_t bytesPerLine = Width();
    int paletteInfo = 1;
    switch (bitCount_) {
    // 1- and 4-bit images are written as 1 or 4 bit planes; e.g. 20 pixels give 3 bytes per line
    // in each plane.
    case 1:
    case 4:
        b[3] = 1;
        b[65] = uint8_t(bitCount_);
        bytesPerLine = (int64_t(Width()) + 7) / 8;
        paletteInfo = bitCount_ == 4 && grey ? 2 : 1;
        break;
    case 8:
        b[3] = 8;
        b[65] = 1;
        if (grey) {
            paletteInfo = 2;
            // Grey 8-bit lines are rounded up to an even length, e.g. 101 to 102, and the codec
            // fills the extra byte with zero.
            bytesPerLine += bytesPerLine & 1;
        }
        break;
    case 24:
        b[3] = 8;
        b[65] = 3;
        // Three 8-bit planes are written, with no header colours.
        paletteInfo = 0;
        break;
    default:
        error_ = EC_COLORFORMAT;
        return false;
    }
    // The width, height and line length must each fit a 16-bit field.
    if (Width() > 0xFFFF || Height() > 0xFFFF || bytesPerLine > 0xFFFF) {
        error_ = EC_NOTSUPPORTED;
        return false;
    }
    // xMin and yMin stay 0, so the window's far corner is one less than the size.
    Put16(b + 8, uint32_t(Width() - 1));
    Put16(b + 10, uint32_t(Height() - 1));
    // Pixels per metre go back to dots per inch: 2835 gives 72.009, rounded to 72, and values
    // outside 0 to 65535 are clamped to that range.
    const auto dpi = [](int32_t perMetre) {
        return uint32_t(std::clamp<int64_t>(Round(perMetre * kCmPerInch / 100), 0, 0xFFFF));
    };
    Put16(b + 12, dpi(bitmapInfo_.bmiHeader.biXPelsPerMeter));
    Put16(b + 14, dpi(bitmapInfo_.bmiHeader.biYPelsPerMeter));
    if (paletteInfo != 0) {
        // At most the first 16 colours fit in the header, written red, green, blue.
        for (int i = 0; i < 16 && i < numColors_; ++i) {
            const RGBQUAD& q = bitmapInfo_.bmiColors[i];
            b[16 + 3 * i] = q.rgbRed;
            b[17 + 3 * i] = q.rgbGreen;
            b[18 + 3 * i] = q.rgbBlue;
        }
    }
    Put16(b + 66, uint32_t(bytesPerLine));
    Put16(b + 68, uint32_t(paletteInfo));
    // SaveToStream sets the codec up from these two values.
    header_.planes = b[65];
    header_.bytesPerLine = uint16_t(bytesPerLine);
    WriteBlock(nullptr, b, kHeaderSize);
    return true;
}

void TzalPCXImage::WritePalette() {
    uint8_t p[kPaletteSize] = {};
    // Entries past numColors_ stay zero.
    p[0] = kPaletteMarker;
    for (int i = 0; i < 256 && i < numColors_; ++i) {
        const RGBQUAD& q = bitmapInfo_.bmiColors[i];
        p[1 + 3 * i] = q.rgbRed;
        p[2 + 3 * i] = q.rgbGreen;
        p[3 + 3 * i] = q.rgbBlue;
    }
    WriteBlock(nullptr, p, kPaletteSize);
}

void TzalPCXImage::SaveToStream(TStream* stream) {
    if (!BeginWrite(stream)) return;
    try {
        // WriteHeader sets error_ itself when it refuses an image.
        if (!WriteHeader()) return;
        // Always run-length coded, whatever compression was asked for.
        TzalImagePCXRLE codec;
        codec.SetImage(dibHandle_);
        codec.SetTopDown(true);
        codec.SetBytesPerLine(header_.bytesPerLine);
        // Each call asks for the whole image; a call that codes no rows ends the loop with an
        // error rather than repeating.
        while (!codec.Done()) {
            uint8_t* out = nullptr;
            uint32_t count = 0;
            uint32_t bytes = codec.ImageSize();
            if (codec.Compress(out, count, bytes) != EC_OK || bytes == 0) {
                error_ = codec.Error() != EC_OK ? codec.Error() : EC_COMPRESSERROR;
                return;
            }
            WriteBlock(nullptr, out, count);
        }
        // One-plane images, both 1-bit and 8-bit, get the trailing palette.
        if (header_.planes == 1) WritePalette();
        bufferStream_.Flush();
    } catch (...) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    }
}
