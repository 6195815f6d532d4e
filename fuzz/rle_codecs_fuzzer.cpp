// The run-length codecs on their own. The first bytes choose the codec, the
// bit count, the size and the direction; the rest is used twice: decoded as
// hostile coded data (fed the way the formats feed it), and taken as pixels
// that must survive Compress and Decompress unchanged.
#include "imaging/formats/bmp_rle_codecs.h"
#include "imaging/formats/packbits_codec.h"
#include "imaging/formats/pcx_rle_codec.h"
#include "imaging/formats/sgi_rle_codec.h"
#include "imaging/formats/targa_rle_codec.h"
#include "platform/dib_section.h"
#include "platform/unique_section.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Owns a section made from a bare BITMAPINFO and records its geometry. longWidth is the row stride
// that DibRowBytes reports, rowBytes is the bytes the pixels need rounded up to whole bytes, and
// size covers all rows including padding.
struct Section {
    platform::UniqueSection owner;
    platform::HBITMAP handle;
    uint8_t* bits = nullptr;
    uint32_t size = 0, longWidth = 0, rowBytes = 0;
    int width, height, bitCount;

    Section(int w, int h, int b) : width(w), height(h), bitCount(b) {
        platform::BITMAPINFO info{};
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = uint16_t(b);
        owner = platform::UniqueSection::Create(&info);
        handle = owner.Get();
        bits = owner.Bits();
        longWidth = uint32_t(platform::DibRowBytes(w, b));
        // Width 5 at 4 bits uses 20 bits, so (20 + 7) / 8 gives 3 bytes.
        rowBytes = uint32_t((int64_t(w) * b + 7) / 8);
        size = longWidth * uint32_t(h);
    }

    // Pixels from the bytes; padding and the unused bits of a row stay 0.
    void Fill(const uint8_t* data, size_t n) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = bits + size_t(y) * longWidth;
            // The data repeat cyclically across rows: with rowBytes 3 and n 4, row 1 byte 0 takes
            // data[3] and byte 1 takes data[0]. With n 0 every byte is 0.
            for (uint32_t x = 0; x < rowBytes; ++x) row[x] = n ? data[(size_t(y) * rowBytes + x) % n] : 0;
            const int64_t used = int64_t(width) * bitCount;
            // Clears the bits past the last pixel. For 20 used bits, 20 % 8 = 4 and uint8_t(0xFF
            // << 4) = 0xF0 keeps only the high nibble, so the round trip compares no bits that the
            // codec does not carry.
            if (used % 8) row[rowBytes - 1] &= uint8_t(0xFF << (8 - used % 8));
        }
    }
};

// kKinds counts the codecs and serves as the modulus for the first input byte.
enum Kind { kRLE8, kRLE4, kPackBits, kTarga, kSGI, kPCX, kKinds };

// RLE8 and RLE4 have fixed depths; each other codec picks from its table by choice modulo the
// table size, and PackBits uses the full list. For example, SGI with choice 7 gives 7 % 3 = 1,
// which is 24 bits.
int BitCountFor(Kind kind, uint8_t choice) {
    static const int any[] = {1, 4, 8, 16, 24, 32};
    static const int targa[] = {8, 16, 24, 32};
    static const int sgi[] = {8, 24, 32};
    static const int pcx[] = {1, 4, 8, 24};
    switch (kind) {
    case kRLE8: return 8;
    case kRLE4: return 4;
    case kTarga: return targa[choice % 4];
    case kSGI: return sgi[choice % 3];
    case kPCX: return pcx[choice % 4];
    default: return any[choice % 6];
    }
}

std::unique_ptr<TzalImageCompress> Make(Kind kind) {
    switch (kind) {
    case kRLE8: return std::make_unique<TzalImageRLE8>();
    case kRLE4: return std::make_unique<TzalImageRLE4>();
    case kPackBits: return std::make_unique<TzalImagePackBits>();
    case kTarga: return std::make_unique<TzalImageTargaRLE>();
    case kSGI: return std::make_unique<TzalImageSGIRLE>();
    default: return std::make_unique<TzalImagePCXRLE>();
    }
}

// A row outside 0..Height-1 at either end counts as finished.
bool Done(TzalImageCompress& c) {
    return c.Row() < 0 || c.Row() >= c.Height();
}

// Decodes `coded` the way the format of the codec hands over its data.
void Decode(Kind kind, TzalImageCompress& codec, const uint8_t* coded, size_t n, uint32_t rowBytesForSgi) {
    if (kind == kTarga || kind == kPCX) {
        // Blocks of 8 rows; unconsumed bytes come again.
        const size_t block = 8 * size_t(codec.LongWidth());
        size_t pos = 0;
        while (pos < n) {
            const size_t take = std::min(block, n - pos);
            uint32_t count = uint32_t(take), imageBytes = 0;
            if (codec.Decompress(coded + pos, count, imageBytes) != EC_OK) return;
            if (count > take) std::abort();
            // count comes back as the bytes not consumed, so an unchanged count means no progress
            // and the loop would never end.
            if (count == take) return;  // waits for data that will not come
            // Taking 64 with 10 left advances pos by 54, so those 10 bytes lead the next block.
            pos += take - count;
            if (Done(codec)) return;
        }
        return;
    }
    if (kind == kSGI) {
        // One channel row per call; each call gets the rest of the data.
        size_t pos = 0;
        // Allows at most four channel rows per image row. The start then moves 1 to 7 bytes per
        // call in a repeating cycle (i 6 gives 7, i 7 gives 1), so rows begin at shifting offsets.
        // Only EC_DECOMPRESSERROR stops the loop.
        for (int i = 0; i < 4 * codec.Height() && pos <= n; ++i) {
            uint32_t count = uint32_t(n - pos), imageBytes = rowBytesForSgi;
            if (codec.Decompress(coded + pos, count, imageBytes) == EC_DECOMPRESSERROR) return;
            pos += std::min<size_t>(n - pos, 1 + i % 7);
        }
        return;
    }
    // Every other codec gets all data in one call, and its result is ignored.
    uint32_t count = uint32_t(n), imageBytes = 0;
    codec.Decompress(coded, count, imageBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const Kind kind = Kind(data[0] % kKinds);
    const int bits = BitCountFor(kind, data[1]);
    // Width is 1..70 and height is 1..12, which keeps each run small.
    const int width = 1 + data[2] % 70, height = 1 + data[3] % 12;
    const bool topDown = data[4] & 1;
    // The upper seven bits give 0..127; 0 leaves the PCX codec's own line length in place.
    const uint32_t bytesPerLine = data[4] >> 1;
    const uint8_t* rest = data + 5;
    const size_t n = size - 5;

    {
        // Hostile coded data stay inside the section.
        Section s(width, height, bits);
        std::unique_ptr<TzalImageCompress> codec = Make(kind);
        codec->SetImage(s.handle);
        if (kind == kTarga) codec->SetTopDown(topDown);
        if (kind == kPCX && bytesPerLine) static_cast<TzalImagePCXRLE&>(*codec).SetBytesPerLine(bytesPerLine);
        // An SGI channel row is one byte per pixel, so width is its byte count.
        Decode(kind, *codec, rest, n, uint32_t(width));
    }
    {
        // Pixels survive a round trip.
        Section s(width, height, bits), back(width, height, bits);
        s.Fill(rest, n);
        // The encoder and decoder each get their own section, so the decoded pixels can be
        // compared with the source.
        std::unique_ptr<TzalImageCompress> enc = Make(kind), dec = Make(kind);
        enc->SetImage(s.handle);
        dec->SetImage(back.handle);
        if (kind == kTarga) {
            enc->SetTopDown(topDown);
            dec->SetTopDown(topDown);
        }
        std::vector<uint8_t> coded;
        // SGI codes one channel row per call, so 24 bits and height 3 give 9 calls; every other
        // codec codes the whole image in one call.
        const int calls = kind == kSGI ? height * (bits / 8) : 1;
        for (int i = 0; i < calls; ++i) {
            uint8_t* buffer = nullptr;
            uint32_t count = 0, imageBytes = kind == kSGI ? uint32_t(width) : s.size;
            if (enc->Compress(buffer, count, imageBytes) != EC_OK) std::abort();
            if (kind == kSGI) {
                uint32_t c = count, ib = uint32_t(width);
                // Each coded SGI row goes straight to the decoder as one whole call, before the
                // next Compress.
                if (dec->Decompress(buffer, c, ib) != EC_OK) std::abort();
            } else {
                // With one call this keeps the only output.
                coded.assign(buffer, buffer + count);
            }
        }
        if (kind != kSGI) {
            if (kind == kTarga || kind == kPCX) {
                // Coded Targa and PCX data go through the same block feeder as the hostile data,
                // and that feeder must then reach the end of the image.
                Decode(kind, *dec, coded.data(), coded.size(), 0);
                if (!Done(*dec)) std::abort();
            } else {
                uint32_t count = uint32_t(coded.size()), imageBytes = 0;
                if (dec->Decompress(coded.data(), count, imageBytes) != EC_OK) std::abort();
            }
        }
        // Compares whole sections, padding included.
        if (std::memcmp(s.bits, back.bits, s.size) != 0) std::abort();
    }
    return 0;
}
