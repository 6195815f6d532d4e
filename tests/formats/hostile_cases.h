#pragma once
// The hostile-file cases shared by the reader test and its benchmark: for
// every reader (and every coding variant a reader has), a small valid file
// made with our own writers or by hand, and hand-made headers that declare
// far more than a section may hold. Header-only, without GoogleTest, so
// the benchmark program can run the very same cases. Every format whose
// table row names a fuzz target has cases here (a test checks).
#include "imaging/formats/format_factories.h"
#include "imaging/formats/format_table.h"
#include "imaging/formats/png_checksums.h"
#include "platform/dib_section.h"
#include "platform/unique_section.h"
#include "platform/streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<uint8_t>;
using Factory = std::function<std::unique_ptr<TzalImageFile>()>;

// The reader of a format, made as the file manager makes it.
inline Factory Of(TzalFileFormat format) {
    return [format] { return MakeFormatObject(format); };
}

// What a reader left: its code, and the section when it made one.
struct ReadOutcome {
    TzalErrorCode error = EC_OK;
    platform::UniqueSection section;
};

// Reads bytes from memory with a fresh object of the reader.
inline ReadOutcome ReadBytes(const Factory& factory, const Bytes& bytes) {
    std::unique_ptr<TzalImageFile> reader = factory();
    platform::TMemoryStream stream(bytes);
    reader->LoadFromStream(&stream);
    return {reader->Error(), reader->TakeSection()};
}

// The pixel bytes of a section with its header fields that matter, for
// comparing a partial read with the whole one.
inline Bytes Picture(platform::HBITMAP h) {
    platform::DIBSECTION ds;
    if (!platform::GetDIBSection(h, &ds)) return {};
    Bytes out(reinterpret_cast<const uint8_t*>(&ds.dsBmih.biWidth),
              reinterpret_cast<const uint8_t*>(&ds.dsBmih.biWidth) + 8);
    out.push_back(uint8_t(ds.dsBmih.biBitCount));
    const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    out.insert(out.end(), bits, bits + ds.dsBmih.biSizeImage);
    std::vector<platform::RGBQUAD> table(256);
    const int n = platform::GetDIBColorTable(h, 0, 256, table.data());
    const auto* t = reinterpret_cast<const uint8_t*>(table.data());
    out.insert(out.end(), t, t + 4 * n);
    return out;
}

// ---- valid files -----------------------------------------------------

// A section with runs and noise (so run-length coders meet both), a
// colour table of distinct entries, and a last pixel whose last sample is
// a single digit (so a text file cut inside it is visibly short).
inline platform::UniqueSection PatternSection(int w, int h, int bits, bool grey = false) {
    platform::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = uint16_t(bits);
    if (bits <= 8) {
        const int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            const uint8_t v = uint8_t(n == 1 ? 0 : i * 255 / (n - 1));
            info.bmiColors[i] = grey ? platform::RGBQUAD{v, v, v, 0}
                                     : platform::RGBQUAD{uint8_t(i * 37 + 11), uint8_t(255 - v), v, 0};
        }
    }
    platform::UniqueSection s = platform::UniqueSection::Create(&info);
    uint8_t* bitsPtr = s.Bits();
    const int64_t stride = platform::DibRowBytes(w, bits);
    const int64_t used = (int64_t(w) * bits + 7) / 8;
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitsPtr + y * stride;
        for (int64_t x = 0; x < used; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool run = (x / 6 + y) % 3 == 0;
            row[x] = run ? uint8_t(y * 40) : uint8_t(seed >> 16);
        }
        if (bits == 16)
            for (int64_t x = 1; x < used; x += 2) row[x] &= 0x7F;
        if (bits == 32)
            for (int64_t x = 3; x < used; x += 4) row[x] = 0;
    }
    // Row 0 in memory is the bottom row; its last pixel ends text files.
    if (bits == 8) bitsPtr[w - 1] = 7;
    if (bits == 24) bitsPtr[3 * (w - 1)] = 7;  // blue, written last
    return s;
}

// Our writer of a format saving a section into a stream, as SaveToFile
// would; the writer's code.
inline TzalErrorCode SaveWith(TzalImageFile& writer, platform::HBITMAP section, TzalCompress compression,
                              platform::TStream& stream, bool interlaced = false) {
    writer.SetCompression(compression);
    writer.SetInterlaced(interlaced);
    writer.SetQuality(90);
    // SaveToFile hands the section over as DibHandle; a write to a stream
    // does the same (a pointer to the protected member, formed through a
    // derived class, is an ordinary pointer to a member of the base).
    struct Access : TzalImageFile {
        static platform::HBITMAP TzalImageFile::*Handle() { return &Access::dibHandle_; }
    };
    writer.*Access::Handle() = section;
    writer.SaveToStream(&stream);
    return writer.Error();
}

// What our writer of a format makes of a section.
inline Bytes WriteWith(std::unique_ptr<TzalImageFile> writer, platform::HBITMAP section, TzalCompress compression,
                       bool interlaced = false) {
    platform::TMemoryStream stream;
    if (SaveWith(*writer, section, compression, stream, interlaced) != EC_OK) return {};
    return stream.Bytes();
}

inline Bytes Written(std::unique_ptr<TzalImageFile> writer, int w, int h, int bits, TzalCompress compression,
                     bool interlaced = false, bool grey = false) {
    const platform::UniqueSection s = PatternSection(w, h, bits, grey);
    return WriteWith(std::move(writer), s.Get(), compression, interlaced);
}

inline void PutLe16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void PutLe32(Bytes& b, size_t at, uint32_t v) {
    PutLe16(b, at, v);
    PutLe16(b, at + 2, v >> 16);
}
inline void PutBe16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void PutBe32(Bytes& b, size_t at, uint32_t v) {
    PutBe16(b, at, v >> 16);
    PutBe16(b, at + 2, v);
}

// An icon of one 4-bit 13 x 9 image with its mask, built by hand (there is
// no icon writer).
inline Bytes SmallIcon() {
    const int w = 13, h = 9;
    const int colourRow = 8, maskRow = 4;  // padded to 4 bytes
    Bytes b(6 + 16 + 40 + 64 + colourRow * h + maskRow * h, 0);
    PutLe16(b, 2, 1);
    PutLe16(b, 4, 1);
    b[6] = w;
    b[7] = h;
    b[8] = 16;
    PutLe16(b, 10, 1);
    PutLe16(b, 12, 4);
    PutLe32(b, 14, uint32_t(b.size() - 22));
    PutLe32(b, 18, 22);
    PutLe32(b, 22, 40);
    PutLe32(b, 26, w);
    PutLe32(b, 30, 2 * h);
    PutLe16(b, 34, 1);
    PutLe16(b, 36, 4);
    for (int i = 0; i < 16; ++i) {
        b[62 + 4 * i] = uint8_t(i * 16);
        b[63 + 4 * i] = uint8_t(255 - i * 16);
        b[64 + 4 * i] = uint8_t(i * 7);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < colourRow; ++x) b[126 + y * colourRow + x] = uint8_t(x < 7 ? (x * 0x11 + y) : 0);
    return b;
}

// ---- headers declaring 100000 x 100000 pixels (or the format's largest)

inline Bytes HugeBmp() {
    Bytes b(54 + 64, 0x5A);
    b[0] = 'B';
    b[1] = 'M';
    PutLe32(b, 2, uint32_t(b.size()));
    PutLe32(b, 6, 0);
    PutLe32(b, 10, 54);
    PutLe32(b, 14, 40);
    PutLe32(b, 18, 100000);
    PutLe32(b, 22, 100000);
    PutLe16(b, 26, 1);
    PutLe16(b, 28, 24);
    for (size_t i = 30; i < 54; ++i) b[i] = 0;
    return b;
}

inline Bytes HugeIcon() {
    Bytes b = SmallIcon();
    PutLe32(b, 26, 100000);
    PutLe32(b, 30, 200000);
    return b;
}

// A little-endian TIFF directory of SHORT/LONG entries, values in the entry.
struct TiffEntry {
    uint16_t tag, type;
    uint32_t count, value;
};
inline Bytes TiffWith(const std::vector<TiffEntry>& entries, size_t tail = 64) {
    Bytes b(8 + 2 + 12 * entries.size() + 4 + tail, 0x33);
    b[0] = b[1] = 'I';
    PutLe16(b, 2, 42);
    PutLe32(b, 4, 8);
    PutLe16(b, 8, uint32_t(entries.size()));
    size_t at = 10;
    for (const TiffEntry& e : entries) {
        PutLe16(b, at, e.tag);
        PutLe16(b, at + 2, e.type);
        PutLe32(b, at + 4, e.count);
        if (e.type == 3 && e.count == 1)
            PutLe32(b, at + 8, e.value & 0xFFFF);
        else
            PutLe32(b, at + 8, e.value);
        at += 12;
    }
    PutLe32(b, at, 0);
    return b;
}

inline Bytes HugeTiff(uint16_t compression = 1, uint16_t bits = 8) {
    const uint32_t data = 8 + 2 + 12 * 10 + 4;
    return TiffWith({{256, 4, 1, 100000},
                     {257, 4, 1, 100000},
                     {258, 3, 1, bits},
                     {259, 3, 1, compression},
                     {262, 3, 1, 1},
                     {273, 4, 1, data},
                     {277, 3, 1, 1},
                     {278, 4, 1, 100000},
                     {279, 4, 1, 64},
                     {284, 3, 1, 1}});
}

// SOI, one frame header and EOI: a JPEG frame can declare 65535 x 65535 at most.
inline Bytes JpegFrame(uint8_t sof, int w, int h, int components) {
    Bytes b = {0xFF, 0xD8, 0xFF, sof, 0, uint8_t(8 + 3 * components), 8, 0, 0, 0, 0, uint8_t(components)};
    PutBe16(b, 7, uint32_t(h));
    PutBe16(b, 9, uint32_t(w));
    for (int i = 0; i < components; ++i) {
        b.push_back(uint8_t(i + 1));
        b.push_back(i == 0 && components == 3 ? 0x22 : 0x11);
        b.push_back(0);
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

inline Bytes HugeJpeg() { return JpegFrame(0xC0, 65535, 65535, 3); }

// ---- progressive JPEG files of many scans ------------------------------

// One scan of a progressive file: the component it codes (-1: the DC scan
// of all components together), its band and its bit positions.
struct JpegScan {
    int component;
    uint8_t ss, se, ah, al;
};

// The scans of a legal file that codes every coefficient on its own, one
// bit at a time: the DC scan, then for each bit from the top one (levels
// - 1) down to 0 a scan per component and coefficient. A grey file of 14
// levels has 883 scans and visits each block 882 times.
inline std::vector<JpegScan> BitByBitScans(int components, int levels) {
    std::vector<JpegScan> scans = {{-1, 0, 0, 0, 0}};
    for (int al = levels - 1; al >= 0; --al)
        for (int c = 0; c < components; ++c)
            for (int k = 1; k < 64; ++k)
                scans.push_back({c, uint8_t(k), uint8_t(k), uint8_t(al == levels - 1 ? 0 : al + 1), uint8_t(al)});
    return scans;
}

// The DC scan and then the same whole-band AC scan of the first component
// `repeats` times: well formed, but no encoder would write it.
inline std::vector<JpegScan> RepeatedScans(int repeats) {
    std::vector<JpegScan> scans = {{-1, 0, 0, 0, 0}};
    for (int i = 0; i < repeats; ++i) scans.push_back({0, 1, 63, 0, 0});
    return scans;
}

// Entropy-coded bits, most significant first, with a zero byte stuffed
// after every 0xFF and the last byte filled with ones.
class JpegBits {
public:
    explicit JpegBits(Bytes& out) : out_(out) {}
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = uint8_t(acc_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    void Finish() {
        while (used_ != 0) Put(1, 1);
    }

private:
    void Flush() {
        out_.push_back(acc_);
        if (acc_ == 0xFF) out_.push_back(0);
        acc_ = 0;
        used_ = 0;
    }
    Bytes& out_;
    uint8_t acc_ = 0;
    int used_ = 0;
};

// A progressive file over a w x h frame (grey, or colour at 4:2:0) with
// the given scans, whose data say nothing but "all zero": DC differences
// of 0, and end-of-band runs as long as the code allows (32767 blocks per
// symbol), so that a few bytes make a scan walk a whole component.
inline Bytes ManyScanJpeg(int w, int h, int components, const std::vector<JpegScan>& scans) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0x00};
    b.insert(b.end(), 64, 1);
    const Bytes frame = JpegFrame(0xC2, w, h, components);
    b.insert(b.end(), frame.begin() + 2, frame.end() - 2);
    // DC table 0: the one code "0" for a difference of 0. AC table 0: 4-bit
    // codes for the end-of-band runs of 2^r blocks and more, r = 0..14.
    Bytes dht = {0xFF, 0xC4, 0, 52, 0x00, 1};
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0);
    dht.insert(dht.end(), {0x10, 0, 0, 0, 15});
    dht.insert(dht.end(), 12, 0);
    for (int r = 0; r < 15; ++r) dht.push_back(uint8_t(r << 4));
    b.insert(b.end(), dht.begin(), dht.end());
    const bool colour = components == 3;
    const int64_t mcus = int64_t((w + 15) / 16) * ((h + 15) / 16);
    auto blocks = [&](int c) {
        const int f = colour && c > 0 ? 16 : 8;
        return int64_t((w + f - 1) / f) * ((h + f - 1) / f);
    };
    for (const JpegScan& s : scans) {
        const int ns = s.component < 0 ? components : 1;
        b.insert(b.end(), {0xFF, 0xDA, 0, uint8_t(6 + 2 * ns), uint8_t(ns)});
        for (int i = 0; i < ns; ++i) b.insert(b.end(), {uint8_t((s.component < 0 ? i : s.component) + 1), 0x00});
        b.insert(b.end(), {s.ss, s.se, uint8_t(s.ah << 4 | s.al)});
        JpegBits bits(b);
        if (s.ss == 0) {
            // A first DC scan codes a zero difference per block; a
            // refinement a zero bit.
            const int64_t n = s.component >= 0 ? blocks(s.component) : colour ? 6 * mcus : blocks(0);
            for (int64_t i = 0; i < n; ++i) bits.Put(0, 1);
        } else {
            for (int64_t left = blocks(s.component); left > 0;) {
                const int64_t run = std::min<int64_t>(left, 32767);
                int r = 0;
                while ((int64_t(2) << r) <= run) ++r;
                bits.Put(uint32_t(r), 4);
                bits.Put(uint32_t(run - (int64_t(1) << r)), r);
                left -= run;
            }
        }
        bits.Finish();
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

inline Bytes HugePnm(char digit) {
    const std::string h = std::string("P") + digit + "\n100000 100000\n" + (digit == '1' || digit == '4' ? "" : "255\n");
    Bytes b(h.begin(), h.end());
    b.insert(b.end(), 64, digit <= '3' ? '1' : 0x41);
    if (digit <= '3')
        for (size_t i = h.size() + 1; i < b.size(); i += 2) b[i] = ' ';
    return b;
}

inline void PngChunk(Bytes& out, const char* type, const Bytes& data) {
    const size_t at = out.size();
    out.resize(at + 4);
    PutBe32(out, at, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = png::UpdateCRC(0, out.data() + at + 4, data.size() + 4);
    const size_t c = out.size();
    out.resize(c + 4);
    PutBe32(out, c, crc);
}

inline Bytes PngWith(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, const Bytes& idat, uint8_t interlace = 0) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr(13, 0);
    PutBe32(ihdr, 0, w);
    PutBe32(ihdr, 4, h);
    ihdr[8] = depth;
    ihdr[9] = type;
    ihdr[12] = interlace;
    PngChunk(b, "IHDR", ihdr);
    PngChunk(b, "IDAT", idat);
    PngChunk(b, "IEND", {});
    return b;
}

// A zlib stream of stored blocks holding n zero bytes.
inline Bytes StoredZeros(size_t n) {
    Bytes z = {0x78, 0x01};
    size_t left = n;
    do {
        const size_t piece = std::min<size_t>(left, 65535);
        left -= piece;
        z.push_back(left == 0 ? 1 : 0);
        z.push_back(uint8_t(piece));
        z.push_back(uint8_t(piece >> 8));
        z.push_back(uint8_t(~piece));
        z.push_back(uint8_t(~piece >> 8));
        z.insert(z.end(), piece, 0);
    } while (left > 0);
    const uint32_t adler = png::UpdateAdler(1, Bytes(n, 0).data(), n);
    const size_t at = z.size();
    z.resize(at + 4);
    PutBe32(z, at, adler);
    return z;
}

inline Bytes HugePng() { return PngWith(100000, 100000, 8, 2, StoredZeros(64)); }

inline Bytes SgiHeader(int storage, int w, int h, int channels) {
    Bytes b(512, 0);
    PutBe16(b, 0, 474);
    b[2] = uint8_t(storage);
    b[3] = 1;
    PutBe16(b, 4, 3);
    PutBe16(b, 6, uint32_t(w));
    PutBe16(b, 8, uint32_t(h));
    PutBe16(b, 10, uint32_t(channels));
    PutBe32(b, 16, 255);
    return b;
}

inline Bytes HugeSgi() {
    Bytes b = SgiHeader(0, 65535, 65535, 4);
    b.insert(b.end(), 64, 0x11);
    return b;
}

inline Bytes TargaHeader(int type, int w, int h, int depth) {
    Bytes b(18, 0);
    b[2] = uint8_t(type);
    PutLe16(b, 12, uint32_t(w));
    PutLe16(b, 14, uint32_t(h));
    b[16] = uint8_t(depth);
    return b;
}

inline Bytes HugeTarga() {
    Bytes b = TargaHeader(2, 65535, 65535, 32);
    b.insert(b.end(), 64, 0x22);
    return b;
}

inline Bytes PcxHeader(int w, int h, int bitsPerPlane, int planes) {
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = uint8_t(bitsPerPlane);
    PutLe16(b, 8, uint32_t(w - 1));
    PutLe16(b, 10, uint32_t(h - 1));
    PutLe16(b, 12, 72);
    PutLe16(b, 14, 72);
    b[65] = uint8_t(planes);
    PutLe16(b, 66, uint32_t(((w * bitsPerPlane + 15) / 16) * 2));
    PutLe16(b, 68, 1);
    return b;
}

// The widest picture whose even line length still fits the header's
// 16-bit field.
inline Bytes HugePcx() {
    Bytes b = PcxHeader(65534, 65535, 8, 3);
    b.insert(b.end(), 64, 0x01);
    return b;
}

// ---- small pictures in front of gigabytes (files made sparse) -------------

constexpr int64_t kHugeFile = int64_t(3) << 30;

// A 4 x 4 run-length BMP; the rest of the file is zero bytes.
inline Bytes BigBmpRle() {
    Bytes b(54 + 1024, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe32(b, 10, 54 + 1024);
    PutLe32(b, 14, 40);
    PutLe32(b, 18, 4);
    PutLe32(b, 22, 4);
    PutLe16(b, 26, 1);
    PutLe16(b, 28, 8);
    PutLe32(b, 30, 1);  // RLE8
    return b;
}

// A G4 page of 64 x 1 whose one strip has the byte count given (0: the
// rest of the file).
inline Bytes BigTiffStrip(uint32_t count) {
    return TiffWith({{256, 4, 1, 64},
                     {257, 4, 1, 1},
                     {258, 3, 1, 1},
                     {259, 3, 1, 4},
                     {262, 3, 1, 0},
                     {273, 4, 1, 200},
                     {279, 4, 1, count}},
                    200);
}

// An 8 x 1 grey page whose StripOffsets claim 700 million strips.
inline Bytes BigTiffOffsets() {
    Bytes b = TiffWith({{256, 4, 1, 8},
                        {257, 4, 1, 1},
                        {258, 3, 1, 8},
                        {259, 3, 1, 1},
                        {262, 3, 1, 1},
                        {273, 4, 700000000, 256},
                        {278, 4, 1, 1}},
                       1024);
    PutLe32(b, 256, 512);  // the first offset: eight grey bytes
    for (int i = 0; i < 8; ++i) b[512 + i] = uint8_t(i * 30);
    return b;
}

struct BigFileCase {
    std::string name;
    Factory factory;
    Bytes bytes;
    int64_t size;
};

inline std::vector<BigFileCase> BigFileCases() {
    const Factory tiff = Of(FF_TIFF);
    return {{"BigBmpRle", Of(FF_BMP), BigBmpRle(), kHugeFile},
            {"BigTiffStripRest", tiff, BigTiffStrip(0), kHugeFile},
            {"BigTiffStripCount", tiff, BigTiffStrip(0xC0000000u), kHugeFile},
            {"BigTiffOffsets", tiff, BigTiffOffsets(), kHugeFile}};
}

// ---- pictures of extreme shape -------------------------------------------

// A header declaring a picture of one row as wide as a section under the
// cap may be, or of one column as tall, followed by a few bytes of data.
// The picture fits, so the reader may make its section; what else it takes
// must follow the data that arrive (a 74-byte file must not cost a
// gigabyte of row buffers), so every such file is answered quickly and
// within the section plus a few rows. Of that memory, it may touch only
// what the file's bytes can fill: a section or row buffer is free until
// written, and clearing a whole one costs every page.
struct ShapeCase {
    std::string name;
    Factory factory;
    Bytes file;
    int64_t width, height;
    int sectionBits;  // the section's bit count
    // The most bytes of picture one byte of the file can fill once decoded,
    // by the format's densest code (a run, a deflate copy, a fax row).
    int64_t fillPerByte;
};

// The memory a reader may touch reading a shape's file, besides its fixed
// working memory: what the file's bytes can fill, once in a row buffer and
// again in the section, and never more than two rows.
inline int64_t FillableBytes(const ShapeCase& c, int64_t rowBytes) {
    return std::min(2 * rowBytes, 2 * int64_t(c.file.size()) * c.fillPerByte);
}

// The widest row of bits-per-pixel pixels that a section under cap holds,
// at most limit pixels.
inline uint32_t WidestRow(uint64_t cap, int bits, uint64_t limit) {
    return uint32_t(std::min<uint64_t>(limit, (cap / 4 * 4) * 8 / uint64_t(bits) - 32));
}

// The tallest column: every row takes 4 bytes.
inline uint32_t TallestColumn(uint64_t cap, uint64_t limit) { return uint32_t(std::min<uint64_t>(limit, cap / 4)); }

inline Bytes BmpShape(uint32_t w, uint32_t h, int bits) {
    Bytes b = HugeBmp();
    PutLe32(b, 18, w);
    PutLe32(b, 22, h);
    PutLe16(b, 28, uint32_t(bits));
    return b;
}

// A run-length BMP (RLE8 or RLE4) with a grey table whose data are one
// run of two pixels and a literal cut short: nearly every pixel is left
// to read as index 0, which costs nothing only if nothing clears it.
inline Bytes BmpRleShape(uint32_t w, uint32_t h, int bits) {
    const uint32_t table = 4u << bits;
    Bytes b(54 + table, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe32(b, 10, 54 + table);
    PutLe32(b, 14, 40);
    PutLe32(b, 18, w);
    PutLe32(b, 22, h);
    PutLe16(b, 26, 1);
    PutLe16(b, 28, uint32_t(bits));
    PutLe32(b, 30, bits == 8 ? 1 : 2);
    for (uint32_t i = 0; i < table / 4; ++i)
        for (int c = 0; c < 3; ++c) b[54 + 4 * i + c] = uint8_t(i * 255 / (table / 4 - 1));
    b.insert(b.end(), {2, 0x11, 0, 8, 0x12});
    PutLe32(b, 2, uint32_t(b.size()));
    return b;
}

inline Bytes IconShape(uint32_t w, uint32_t h) {
    Bytes b = SmallIcon();
    PutLe32(b, 26, w);
    PutLe32(b, 30, 2 * h);
    return b;
}

inline Bytes TiffShape(uint32_t w, uint32_t h, uint16_t compression, uint16_t bits) {
    const uint32_t data = 8 + 2 + 12 * 9 + 4;
    return TiffWith({{256, 4, 1, w},
                     {257, 4, 1, h},
                     {258, 3, 1, bits},
                     {259, 3, 1, compression},
                     {262, 3, 1, bits == 1 ? 0u : 1u},
                     {273, 4, 1, data},
                     {277, 3, 1, 1},
                     {278, 4, 1, h},
                     {279, 4, 1, 64}});
}

inline Bytes PnmShape(char digit, uint32_t w, uint32_t h) {
    const std::string head = std::string("P") + digit + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
                             (digit == '1' || digit == '4' ? "" : "255\n");
    Bytes b(head.begin(), head.end());
    const std::string data = digit <= '3' ? "1 0 1 0 1 0 1 0 " : "ABCDEFGHIJKLMNOP";
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline Bytes SgiShape(int storage, uint32_t w, uint32_t h) {
    Bytes b = SgiHeader(storage, int(w), int(h), 3);
    b.insert(b.end(), 64, 0x11);
    return b;
}

inline Bytes TargaShape(int type, uint32_t w, uint32_t h) {
    Bytes b = TargaHeader(type, int(w), int(h), 24);
    b.insert(b.end(), 64, 0x22);
    return b;
}

inline Bytes PcxShape(uint32_t w, uint32_t h) {
    Bytes b = PcxHeader(int(w), int(h), 8, 3);
    b.insert(b.end(), 64, 0x01);
    return b;
}

// A baseline frame at 4:2:0 and one scan of all components whose data end
// after a few blocks: a reader sets up everything a frame of that size
// needs before it meets the end.
inline Bytes JpegShape(uint32_t w, uint32_t h) {
    Bytes b = ManyScanJpeg(int(w), int(h), 3, {});
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC2) {
            b[i + 1] = 0xC0;
            break;
        }
    b.resize(b.size() - 2);  // the end marker, put back after the scan
    // Every block a zero DC difference ("0") and an end of block ("0000").
    b.insert(b.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
    b.insert(b.end(), 16, 0x00);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

inline std::vector<ShapeCase> ShapeCases(uint64_t cap) {
    constexpr uint64_t kLong = 0x7FFFFFFF, kShort = 0xFFFF, kPcx = 0xFFFE;
    const Factory bmp = Of(FF_BMP), tiff = Of(FF_TIFF), png = Of(FF_PNG), sgi = Of(FF_SGI), tga = Of(FF_TGA),
                  pcx = Of(FF_PCX), jpeg = Of(FF_JPEG);
    const uint32_t tall = TallestColumn(cap, kLong), tallShort = TallestColumn(cap, kShort);
    std::vector<ShapeCase> cases;
    // Bytes of picture one byte of the file fills at most: stored pixels;
    // a BMP run of 255 pixels in two bytes (RLE8, RLE4); a PackBits run of
    // 128 in two; the icon's mask (a bit a pixel of 4 bits); one sample
    // of a 3-byte pixel (SGI verbatim); an SGI run of 127 samples, a Targa
    // run of 128 pixels in four bytes, a PCX run of 63 bytes of one of
    // three planes, each spread over 3-byte pixels; deflate's longest copy
    // (258 bytes in a quarter byte); a JPEG block of DC and end of block in
    // two bits, of 64 pixels of 3 bytes; a fax row in one bit.
    constexpr int64_t kStored = 1, kRle8 = 128, kRle4 = 64, kPackBits = 64, kIconMask = 4, kSgiVerbatim = 3,
                      kSgiRle = 191, kTargaRle = 96, kPcxRle = 95, kDeflate = 1032, kJpeg = 768;
    auto faxRows = [](int64_t width) { return 8 * int64_t(platform::DibRowBytes(int32_t(width), 1)); };
    auto add = [&](std::string name, Factory f, Bytes file, int64_t w, int64_t h, int bits, int64_t fill) {
        cases.push_back({std::move(name), std::move(f), std::move(file), w, h, bits, fill});
    };
    uint32_t w = WidestRow(cap, 24, kLong);
    add("BmpWide", bmp, BmpShape(w, 1, 24), w, 1, 24, kStored);
    add("BmpTall", bmp, BmpShape(1, tall, 24), 1, tall, 24, kStored);
    w = WidestRow(cap, 4, kLong);
    add("BmpRle4Wide", bmp, BmpRleShape(w, 1, 4), w, 1, 4, kRle4);
    add("BmpRle8Tall", bmp, BmpRleShape(1, tall, 8), 1, tall, 8, kRle8);
    w = WidestRow(cap, 4, kLong);
    add("IconWide", Of(FF_ICO), IconShape(w, 1), w, 1, 4, kIconMask);
    add("IconTall", Of(FF_ICO), IconShape(1, tall / 2), 1, tall / 2, 4, kIconMask);
    w = WidestRow(cap, 8, kLong);
    add("TiffWide", tiff, TiffShape(w, 1, 1, 8), w, 1, 8, kStored);
    add("TiffTall", tiff, TiffShape(1, tall, 1, 8), 1, tall, 8, kStored);
    add("TiffPackBitsWide", tiff, TiffShape(w, 1, 32773, 8), w, 1, 8, kPackBits);
    w = WidestRow(cap, 1, kLong);
    add("TiffG4Wide", tiff, TiffShape(w, 1, 4, 1), w, 1, 1, faxRows(w));
    add("TiffG4Tall", tiff, TiffShape(1, tall, 4, 1), 1, tall, 1, faxRows(1));
    add("TiffG3TwoDWide", tiff, TiffShape(w, 1, 3, 1), w, 1, 1, faxRows(w));
    w = WidestRow(cap, 24, kLong);
    add("PpmBinaryWide", Of(FF_PPM), PnmShape('6', w, 1), w, 1, 24, kStored);
    add("PpmAsciiTall", Of(FF_PPM), PnmShape('3', 1, tall), 1, tall, 24, kStored);
    w = WidestRow(cap, 8, kLong);
    add("PgmBinaryWide", Of(FF_PGM), PnmShape('5', w, 1), w, 1, 8, kStored);
    w = WidestRow(cap, 1, kLong);
    add("PbmBinaryWide", Of(FF_PBM), PnmShape('4', w, 1), w, 1, 1, kStored);
    add("PbmAsciiTall", Of(FF_PBM), PnmShape('1', 1, tall), 1, tall, 1, kStored);
    w = WidestRow(cap, 32, kLong);
    add("PngRgbaWide", png, PngWith(w, 1, 8, 6, StoredZeros(64)), w, 1, 32, kDeflate);
    add("PngRgbaTall", png, PngWith(1, tall, 8, 6, StoredZeros(64)), 1, tall, 32, kDeflate);
    w = WidestRow(cap, 1, kLong);
    add("PngGrey1Wide", png, PngWith(w, 1, 1, 0, StoredZeros(64)), w, 1, 1, kDeflate);
    w = WidestRow(cap, 8, kLong);
    add("PngPaletteInterlacedWide", png, PngWith(w, 1, 8, 3, StoredZeros(64), 1), w, 1, 8, kDeflate);
    add("SgiVerbatimWide", sgi, SgiShape(0, kShort, 1), kShort, 1, 24, kSgiVerbatim);
    add("SgiRleTall", sgi, SgiShape(1, 1, tallShort), 1, tallShort, 24, kSgiRle);
    add("TargaWide", tga, TargaShape(2, kShort, 1), kShort, 1, 24, kStored);
    add("TargaRleTall", tga, TargaShape(10, 1, tallShort), 1, tallShort, 24, kTargaRle);
    add("PcxWide", pcx, PcxShape(kPcx, 1), kPcx, 1, 24, kPcxRle);
    add("PcxTall", pcx, PcxShape(2, tallShort), 2, tallShort, 24, kPcxRle);
    add("JpegWide", jpeg, JpegShape(kShort, 8), kShort, 8, 24, kJpeg);
    add("JpegTall", jpeg, JpegShape(8, kShort), 8, kShort, 24, kJpeg);
    return cases;
}

inline void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// ---- files of many small pieces --------------------------------------------

// A small RGB picture whose IDAT follows `chunks` "Comment" text chunks of a
// few bytes each: each must cost the time of its own bytes.
inline Bytes PngManyTexts(int chunks) {
    const Bytes picture = PngWith(1, 1, 8, 2, StoredZeros(4));
    Bytes b(picture.begin(), picture.begin() + 8 + 25);  // signature and IHDR
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a', 'b', 'c'};
    for (int i = 0; i < chunks; ++i) PngChunk(b, "tEXt", text);
    b.insert(b.end(), picture.begin() + 8 + 25, picture.end());
    return b;
}

// ---- the table ---------------------------------------------------------

struct ReaderCase {
    std::string name;
    std::string extension;  // what the file manager knows the format by
    Factory factory;
    std::function<Bytes()> valid;  // a small complete file
    std::function<Bytes()> huge;   // a header declaring a picture no section holds
};

inline std::vector<ReaderCase> ReaderCases() {
    const Factory bmp = Of(FF_BMP);
    const Factory tiff = Of(FF_TIFF);
    const Factory jpeg = Of(FF_JPEG);
    const Factory pbm = Of(FF_PBM);
    const Factory pgm = Of(FF_PGM);
    const Factory ppm = Of(FF_PPM);
    const Factory png = Of(FF_PNG);
    const Factory sgi = Of(FF_SGI);
    const Factory tga = Of(FF_TGA);
    const Factory pcx = Of(FF_PCX);
    auto w = [](Factory f, int wd, int ht, int bits, TzalCompress c, bool interlaced = false, bool grey = false) {
        return [=] { return Written(f(), wd, ht, bits, c, interlaced, grey); };
    };
    auto pnm = [&](char d) { return [d] { return HugePnm(d); }; };
    return {
        {"BmpRgb24", "bmp", bmp, w(bmp, 13, 9, 24, CP_NONE), HugeBmp},
        {"Bmp1", "bmp", bmp, w(bmp, 29, 9, 1, CP_NONE), HugeBmp},
        {"BmpRle8", "bmp", bmp, w(bmp, 23, 11, 8, CP_RLE8), HugeBmp},
        {"BmpRle4", "bmp", bmp, w(bmp, 23, 11, 4, CP_RLE4), HugeBmp},
        {"Icon", "ico", Of(FF_ICO), SmallIcon, HugeIcon},
        {"TiffRgb", "tif", tiff, w(tiff, 13, 9, 24, CP_NONE), [] { return HugeTiff(); }},
        {"TiffPackBits", "tif", tiff, w(tiff, 23, 19, 8, CP_PACKBITS), [] { return HugeTiff(32773); }},
        {"TiffModHuffman", "tif", tiff, w(tiff, 61, 21, 1, CP_MODHUFFMAN), [] { return HugeTiff(2, 1); }},
        {"TiffG3", "tif", tiff, w(tiff, 61, 21, 1, CP_CCITT3_1D), [] { return HugeTiff(3, 1); }},
        {"TiffG3TwoD", "tif", tiff, w(tiff, 61, 21, 1, CP_CCITT3_2D), [] { return HugeTiff(3, 1); }},
        {"TiffG4", "tif", tiff, w(tiff, 61, 21, 1, CP_CCITT4), [] { return HugeTiff(4, 1); }},
        {"JpegBaseline", "jpg", jpeg, w(jpeg, 21, 17, 24, CP_JPEG_STANDARD), HugeJpeg},
        {"JpegProgressive", "jpg", jpeg, w(jpeg, 21, 17, 24, CP_JPEG_PROGRESSIVE), HugeJpeg},
        {"JpegGrey", "jpg", jpeg, w(jpeg, 21, 17, 8, CP_JPEG_STANDARD, false, true),
         [] { return JpegFrame(0xC2, 65535, 65535, 1); }},
        {"PbmAscii", "pbm", pbm, w(pbm, 17, 5, 1, CP_PBM_ASCII, false, true), pnm('1')},
        {"PgmAscii", "pgm", pgm, w(pgm, 9, 5, 8, CP_PGM_ASCII, false, true), pnm('2')},
        {"PpmAscii", "ppm", ppm, w(ppm, 7, 4, 24, CP_PPM_ASCII), pnm('3')},
        {"PbmBinary", "pbm", pbm, w(pbm, 29, 9, 1, CP_PBM_BINARY, false, true), pnm('4')},
        {"PgmBinary", "pgm", pgm, w(pgm, 13, 9, 8, CP_PGM_BINARY, false, true), pnm('5')},
        {"PpmBinary", "ppm", ppm, w(ppm, 13, 9, 24, CP_PPM_BINARY), pnm('6')},
        {"PngRgb", "png", png, w(png, 13, 9, 24, CP_DEFLATE), HugePng},
        {"PngPaletteInterlaced", "png", png, w(png, 13, 9, 8, CP_DEFLATE, true), HugePng},
        {"PngGrey1", "png", png, w(png, 29, 9, 1, CP_DEFLATE, false, true), HugePng},
        {"SgiVerbatim", "sgi", sgi, w(sgi, 13, 9, 24, CP_NONE), HugeSgi},
        {"SgiRle", "sgi", sgi, w(sgi, 13, 9, 32, CP_SGI_RLE), HugeSgi},
        {"TargaRgb", "tga", tga, w(tga, 13, 9, 24, CP_NONE), HugeTarga},
        {"TargaRle", "tga", tga, w(tga, 23, 11, 8, CP_TGA_RLE), HugeTarga},
        {"Pcx24", "pcx", pcx, w(pcx, 13, 9, 24, CP_PCX_RLE), HugePcx},
        {"Pcx8", "pcx", pcx, w(pcx, 13, 9, 8, CP_PCX_RLE), HugePcx},
        {"Pcx1", "pcx", pcx, w(pcx, 29, 9, 1, CP_PCX_RLE), HugePcx},
    };
}

inline void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// The prefixes a truncated copy is cut to: nothing, half, and every 7th
// byte.
inline std::vector<size_t> CutLengths(size_t size) {
    std::vector<size_t> cuts = {0, size / 2};
    for (size_t n = 7; n < size; n += 7) cuts.push_back(n);
    return cuts;
}

}  // namespace hostile
