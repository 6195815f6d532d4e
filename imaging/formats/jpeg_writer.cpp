// The writing half of TzalJPEGImage: quantisation tables scaled by
// quality, the image brought into YCbCr planes, the forward transform, and
// every scan coded twice, once to count its symbols for optimised Huffman
// tables and once to write them.
#include "imaging/formats/jpeg_bit_writer.h"
#include "imaging/formats/jpeg_color.h"
#include "imaging/formats/jpeg_image.h"
#include "imaging/model/caught_error.h"

#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace platform;

namespace {

// ISO/IEC 10918-1 Annex K, natural order.
constexpr uint16_t kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint16_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// An inconsistent coder state: the write ends with EC_COMPRESSERROR.
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline int BitLength(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// The symbol handlers of one pass: counting symbols or emitting codes.
// SymbolBits is a symbol followed by n extra bits (n <= 16), in one go.
struct CountingSink {
    uint32_t (*freq)[257];
    void Symbol(int table, int symbol) { ++freq[table][symbol]; }
    void SymbolBits(int table, int symbol, uint32_t, int) { ++freq[table][symbol]; }
    void Bits(uint32_t, int) {}
    void Raw(uint32_t, int) {}
};

// Gathers bits in its own word and hands the writer 32 at a time; a block
// coder works on a copy of it (see SequentialBlock), so the pending bits
// stay in registers instead of going through the writer's memory for every
// code.
struct EmittingSink {
    JpegBitWriter* out;
    const uint32_t (*code)[256];
    const uint8_t (*size)[256];
    uint64_t acc = 0;
    int nbits = 0;

    // value holds no bits above the low n (n <= 32).
    void Put(uint64_t value, int n) {
        acc = (acc << n) | value;
        nbits += n;
        if (nbits >= 32) {
            nbits -= 32;
            out->PutWord(uint32_t(acc >> nbits));
        }
    }
    void Symbol(int table, int symbol) {
        const int n = size[table][symbol];
        if (n == 0) throw EncodeError("JPEG Encoding, Missing Huffman code!");
        Put(code[table][symbol], n);
    }
    void SymbolBits(int table, int symbol, uint32_t v, int bits) {
        const int n = size[table][symbol];
        if (n == 0) throw EncodeError("JPEG Encoding, Missing Huffman code!");
        const uint64_t extra = v & ((uint32_t(1) << bits) - 1);
        Put((uint64_t(code[table][symbol]) << bits) | extra, n + bits);
    }
    void Bits(uint32_t v, int n) { Put(v & ((uint64_t(1) << n) - 1), n); }
    void Raw(uint32_t v, int n) { Bits(v, n); }
    // Hands the bits still pending to the writer, at the end of a scan.
    void Finish() {
        if (nbits > 0) out->Put(acc & ((uint64_t(1) << nbits) - 1), nbits);
        nbits = 0;
    }
};

// A mask of a zigzag-ordered block with bit k set where zz[k] (k >= 1) is
// not zero, so that the coders jump from one non-zero coefficient to the
// next.
inline uint64_t NonZeroAc(const int16_t* zz) {
#if defined(__SSE2__)
    uint64_t mask = 0;
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zz + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zz + 16 * i + 8));
        const __m128i isZero = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        mask |= uint64_t(uint16_t(~_mm_movemask_epi8(isZero))) << (16 * i);
    }
    return mask & ~uint64_t(1);
#else
    uint64_t mask = 0;
    for (int k = 1; k < 64; ++k) mask |= uint64_t(zz[k] != 0) << k;
    return mask;
#endif
}

// Per scan component: Huffman table slots (0..3: DC 0, DC 1, AC 0, AC 1).
struct ScanCoder {
    TzalJPEGComponent* comp;
    int dc, ac;
};

template <typename Sink>
void EncodeDC(Sink& sink, int table, int32_t diff) {
    const uint32_t mag = uint32_t(diff < 0 ? -diff : diff);
    const int n = BitLength(mag);
    sink.SymbolBits(table, n, uint32_t(diff < 0 ? diff - 1 : diff), n);
}

template <typename Sink>
void SequentialBlock(Sink& shared, const ScanCoder& s, const int16_t* zz) {
    Sink sink = shared;  // a copy the compiler can keep in registers
    uint64_t mask = NonZeroAc(zz);
    const int32_t dc = zz[0];
    EncodeDC(sink, s.dc, dc - s.comp->LastDC);
    s.comp->LastDC = dc;
    int last = 0;  // zigzag index of the last coefficient coded
    while (mask != 0) {
        const int k = __builtin_ctzll(mask);
        mask &= mask - 1;
        int r = k - last - 1;
        for (; r > 15; r -= 16) sink.Symbol(s.ac, 0xF0);
        const int32_t c = zz[k];
        const uint32_t mag = uint32_t(c < 0 ? -c : c);
        const int n = BitLength(mag);
        sink.SymbolBits(s.ac, (r << 4) | n, uint32_t(c < 0 ? c - 1 : c), n);
        last = k;
    }
    if (last < 63) sink.Symbol(s.ac, 0x00);
    shared = sink;
}

template <typename Sink>
void DcFirstBlock(Sink& sink, const ScanCoder& s, const int16_t* blk, int al) {
    const int32_t v = int32_t(blk[0]) >> al;  // arithmetic: towards minus infinity
    EncodeDC(sink, s.dc, v - s.comp->LastDC);
    s.comp->LastDC = v;
}

template <typename Sink>
void DcRefineBlock(Sink& sink, const int16_t* blk, int al) {
    sink.Raw(uint32_t(int32_t(blk[0]) >> al) & 1, 1);
}

// End-of-band runs of the progressive AC scans, with the correction bits
// that wait for the run's symbol.
struct EobState {
    uint32_t run = 0;
    std::vector<uint8_t> pending;  // correction bits of the run's blocks
};

template <typename Sink>
void EmitEobRun(Sink& sink, int table, EobState& e) {
    if (e.run == 0) return;
    const int n = BitLength(e.run) - 1;
    sink.Symbol(table, n << 4);
    sink.Bits(e.run, n);
    for (uint8_t b : e.pending) sink.Raw(b, 1);
    e.run = 0;
    e.pending.clear();
}

// The magnitudes |zz[k]| >> al of a progressive band (k in ss..se) and
// masks of where they are not zero and where they are 1, so the band coders
// jump from one coefficient that matters to the next.
struct BandMagnitudes {
    alignas(16) uint16_t mag[64];
    uint64_t nonZero, ones;

    BandMagnitudes(const int16_t* zz, int ss, int se, int al) {
        uint64_t nz = 0, one = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), unit = _mm_set1_epi16(1);
        const __m128i shift = _mm_cvtsi32_si128(al);
        auto magnitudes = [&](int at) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zz + at));
            // max(x, -x) is |x| read unsigned, -32768 included.
            const __m128i m = _mm_srl_epi16(_mm_max_epi16(x, _mm_sub_epi16(zero, x)), shift);
            _mm_store_si128(reinterpret_cast<__m128i*>(mag + at), m);
            return m;
        };
        for (int i = 0; i < 4; ++i) {
            const __m128i a = magnitudes(16 * i), b = magnitudes(16 * i + 8);
            const int isZero = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)));
            const int isOne = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, unit), _mm_cmpeq_epi16(b, unit)));
            nz |= uint64_t(uint16_t(~isZero)) << (16 * i);
            one |= uint64_t(uint16_t(isOne)) << (16 * i);
        }
#else
        for (int k = 0; k < 64; ++k) {
            mag[k] = uint16_t(uint32_t(zz[k] < 0 ? -zz[k] : zz[k]) >> al);
            nz |= uint64_t(mag[k] != 0) << k;
            one |= uint64_t(mag[k] == 1) << k;
        }
#endif
        const uint64_t band = (~uint64_t(0) >> (63 - se)) & (~uint64_t(0) << ss);
        nonZero = nz & band;
        ones = one & band;
    }
};

template <typename Sink>
void AcFirstBlock(Sink& shared, const ScanCoder& s, const int16_t* blk, int ss, int se, int al, EobState& e) {
    Sink sink = shared;  // a copy the compiler can keep in registers
    const BandMagnitudes band(blk, ss, se, al);
    int last = ss - 1;  // the last coefficient coded
    for (uint64_t mask = band.nonZero; mask != 0; mask &= mask - 1) {
        const int k = __builtin_ctzll(mask);
        EmitEobRun(sink, s.ac, e);
        int r = k - last - 1;
        for (; r > 15; r -= 16) sink.Symbol(s.ac, 0xF0);
        const uint32_t mag = band.mag[k];
        const int n = BitLength(mag);
        sink.Symbol(s.ac, (r << 4) | n);
        sink.Bits(blk[k] < 0 ? ~mag : mag, n);
        last = k;
    }
    if (last < se) {  // zeros up to the end of the band
        ++e.run;
        if (e.run == 0x7FFF) EmitEobRun(sink, s.ac, e);
    }
    shared = sink;
}

template <typename Sink>
void AcRefineBlock(Sink& shared, const ScanCoder& s, const int16_t* blk, int ss, int se, int al, EobState& e) {
    Sink sink = shared;  // a copy the compiler can keep in registers
    const BandMagnitudes band(blk, ss, se, al);
    // The last coefficient that becomes significant in this scan.
    const int eob = band.ones ? 63 - __builtin_clzll(band.ones) : -1;
    uint8_t corrections[64];
    int br = 0;
    int r = 0;          // zeros since the last coefficient coded
    int prev = ss - 1;  // the last coefficient looked at
    for (uint64_t mask = band.nonZero; mask != 0; mask &= mask - 1) {
        const int k = __builtin_ctzll(mask);
        r += k - prev - 1;
        prev = k;
        // Zero runs of 16 are written only where a new coefficient follows;
        // otherwise they fold into the end of band.
        while (r > 15 && k <= eob) {
            EmitEobRun(sink, s.ac, e);
            sink.Symbol(s.ac, 0xF0);
            r -= 16;
            for (int i = 0; i < br; ++i) sink.Raw(corrections[i], 1);
            br = 0;
        }
        const uint32_t v = band.mag[k];
        if (v > 1) {
            corrections[br++] = uint8_t(v & 1);
            continue;
        }
        EmitEobRun(sink, s.ac, e);
        sink.Symbol(s.ac, (r << 4) | 1);
        sink.Raw(blk[k] < 0 ? 0 : 1, 1);
        for (int i = 0; i < br; ++i) sink.Raw(corrections[i], 1);
        br = 0;
        r = 0;
    }
    r += se - prev;
    if (r > 0 || br > 0) {
        ++e.run;
        e.pending.insert(e.pending.end(), corrections, corrections + br);
        if (e.run == 0x7FFF) EmitEobRun(sink, s.ac, e);
    }
    shared = sink;
}

}  // namespace

TzalJPEGImage::~TzalJPEGImage() = default;

void TzalJPEGImage::MakeQuantTables() {
    const int q = quality_;
    const double s = q <= 0 ? 1.0 : (q >= 100 ? 0.0001 : 10.0 - 4.958675 * std::log10(double(q)));
    for (int t = 0; t < (componentCount_ > 1 ? 2 : 1); ++t) {
        const uint16_t* base = t == 0 ? kLuminance : kChrominance;
        QuantTable& table = quant_[t];
        table.PqTq = uint8_t(t);
        table.Defined = true;
        for (int k = 0; k < 64; ++k) {
            int64_t v = Round(base[kJpegZigzagToNatural[k]] * s);
            table.Entries[k] = uint16_t(std::clamp<int64_t>(v, 1, 255));
        }
    }
}

void TzalJPEGImage::WriteQuantTables() {
    for (int t = 0; t < (componentCount_ > 1 ? 2 : 1); ++t) {
        uint8_t seg[69] = {0xFF, 0xDB, 0, 67, uint8_t(t)};
        for (int k = 0; k < 64; ++k) seg[5 + k] = uint8_t(quant_[t].Entries[k]);
        bufferStream_.Write(seg, sizeof seg);
    }
}

void TzalJPEGImage::WriteHeaders() {
    const uint8_t soi[2] = {0xFF, 0xD8};
    bufferStream_.Write(soi, 2);

    uint8_t units = 0;
    uint16_t xd = 1, yd = 1;
    if (imageInfo_) {
        TzalImageInfo& info = *imageInfo_;
        if (info.XResolution() == 0 || info.YResolution() == 0) info.SetUnits(UN_NONE);
        if (info.Units() != UN_INCH && info.Units() != UN_CENTIMETER && info.Units() != UN_NONE)
            info.SetUnits(UN_INCH);
        auto density = [](double v) { return uint16_t(std::clamp<int64_t>(Round(v), 1, 65535)); };
        if (info.Units() == UN_NONE) {
            xd = density(info.PixelWidth());
            yd = density(info.PixelHeight());
        } else {
            units = info.Units() == UN_INCH ? 1 : 2;
            xd = density(info.XResolution());
            yd = density(info.YResolution());
        }
    }
    const uint8_t app0[18] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, units,
                              uint8_t(xd >> 8), uint8_t(xd), uint8_t(yd >> 8), uint8_t(yd), 0, 0};
    bufferStream_.Write(app0, sizeof app0);
    std::memcpy(jfif_.Identifier, "JFIF", 5);
    jfif_.VersionMajor = jfif_.VersionMinor = 1;
    jfif_.Units = units;
    jfif_.XDensity = xd;
    jfif_.YDensity = yd;

    if (imageInfo_ && !imageInfo_->Description().empty()) {
        // One segment holds at most 65532 bytes of text and its zero byte.
        const std::string& text = imageInfo_->Description();
        const size_t n = std::min<size_t>(text.size(), 65532);
        const uint16_t length = uint16_t(n + 3);
        const uint8_t head[4] = {0xFF, 0xFE, uint8_t(length >> 8), uint8_t(length)};
        bufferStream_.Write(head, 4);
        bufferStream_.Write(text.data(), int64_t(n));
        const uint8_t zero = 0;
        bufferStream_.Write(&zero, 1);
    }

    const uint16_t sofLength = uint16_t(3 * componentCount_ + 8);
    uint8_t sof[19] = {0xFF,
                       uint8_t(progressive_ ? 0xC2 : 0xC0),
                       uint8_t(sofLength >> 8),
                       uint8_t(sofLength),
                       8,
                       uint8_t(height_ >> 8),
                       uint8_t(height_),
                       uint8_t(width_ >> 8),
                       uint8_t(width_),
                       componentCount_};
    for (int i = 0; i < componentCount_; ++i) {
        const TzalJPEGComponent& c = *frameComponents_[i];
        sof[10 + 3 * i] = c.Id();
        sof[11 + 3 * i] = uint8_t(c.H * 16 + c.V);
        sof[12 + 3 * i] = c.Tq;
    }
    bufferStream_.Write(sof, 2 + sofLength);
    WriteQuantTables();
}

// Full-resolution lines of strip `strip` (VMax * 8 image lines) into the
// components' planes. Columns past the width repeat the last column and
// lines past the height the last line, so averaging never mixes in black;
// the last line is always in the last strip.
void TzalJPEGImage::ConvertStrip(int strip) {
    const int lines = vMax_ * 8;
    const int y0 = strip * lines;
    uint8_t* planes[kMaxComponents];
    for (int i = 0; i < componentCount_; ++i) planes[i] = frameComponents_[i]->Plane();
    const int stride = frameComponents_[0]->PlaneStride();
    for (int line = 0; line < lines; ++line) {
        const int y = y0 + line;
        const size_t at = size_t(line) * stride;
        if (y >= height_) {
            const size_t last = size_t(height_ - 1 - y0) * stride;
            for (int i = 0; i < componentCount_; ++i) std::memcpy(planes[i] + at, planes[i] + last, size_t(stride));
            continue;
        }
        const uint8_t* in = ScanLine(y);
        if (componentCount_ == 1) {
            // The grey value comes through the colour table, so inverted and
            // any other grey ramps are written as seen.
            for (int x = 0; x < width_; ++x) planes[0][at + x] = greyLevel_[in[x]];
        } else if (bitCount_ <= 8) {
            for (int x = 0; x < width_; ++x) {
                planes[0][at + x] = palY_[in[x]];
                planes[1][at + x] = palCb_[in[x]];
                planes[2][at + x] = palCr_[in[x]];
            }
        } else {
            ConvertRow(in, y + 1 < height_ ? ScanLine(y + 1) : nullptr, planes[0] + at, planes[1] + at, planes[2] + at);
        }
        for (int i = 0; i < componentCount_; ++i)
            std::memset(planes[i] + at + width_, planes[i][at + width_ - 1], size_t(stride - width_));
    }
}

// The rows of a bottom-up bitmap lie at falling addresses, so the
// processor's own prefetching starts afresh in every row and the
// conversion waits on memory; the next row is asked for piece by piece
// while this one is converted.
void TzalJPEGImage::ConvertRow(const uint8_t* in, const uint8_t* next, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    constexpr int kPiece = 256;
    constexpr int kLineBytes = 64;
    const int pixelBytes = bitCount_ / 8;
    for (int x = 0; x < width_; x += kPiece) {
        const int n = std::min(kPiece, width_ - x);
        const size_t from = size_t(x) * pixelBytes;
        if (next)
            for (size_t b = 0; b < size_t(n) * pixelBytes; b += kLineBytes) __builtin_prefetch(next + from + b);
        BgrRowToYcc(in + from, pixelBytes, n, y + x, cb + x, cr + x);
    }
}

// The colour table as grey levels (grey images) or as Y, Cb and Cr values.
void TzalJPEGImage::PrepareTables() {
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = i < numColors_ ? bitmapInfo_.bmiColors[i] : RGBQUAD{};
        greyLevel_[i] = i < numColors_ ? q.rgbRed : uint8_t(i);
        if (componentCount_ == 3 && bitCount_ <= 8) BgrToYcc(q.rgbBlue, q.rgbGreen, q.rgbRed, palY_[i], palCb_[i], palCr_[i]);
    }
}

void TzalJPEGImage::WriteHuffmanTables(bool dc, bool ac, int scanCount) {
    // Tables of the first two scan components: number min(id - 1, 1).
    std::vector<uint8_t> seg = {0xFF, 0xC4, 0, 0};
    const int n = std::min(scanCount, 2);
    for (int i = 0; i < n; ++i) {
        const int number = std::min(scanComponents_[i]->Id() - 1, 1);
        for (int cls = 0; cls < 2; ++cls) {
            if ((cls == 0 && !dc) || (cls == 1 && !ac)) continue;
            TzalHuffmanJPEG& t = *huffman_[cls * 4 + number].Table;
            seg.push_back(uint8_t(cls << 4 | number));
            int count = 0;
            for (int b = 0; b < 16; ++b) {
                const int bits = t.GetBits(b);
                seg.push_back(uint8_t(bits));
                count += bits;
            }
            for (int v = 0; v < count; ++v) seg.push_back(uint8_t(t.Value(v)));
        }
    }
    const size_t length = seg.size() - 2;
    seg[2] = uint8_t(length >> 8);
    seg[3] = uint8_t(length);
    bufferStream_.Write(seg.data(), int64_t(seg.size()));
}

void TzalJPEGImage::WriteScanHeader(const ScanSpec& scan, bool dcTables, bool acTables) {
    std::vector<uint8_t> seg = {0xFF, 0xDA, 0, uint8_t(2 * scanComponentCount_ + 6), scanComponentCount_};
    for (int i = 0; i < scanComponentCount_; ++i) {
        const int number = std::min(scanComponents_[i]->Id() - 1, 1);
        seg.push_back(scanComponents_[i]->Id());
        seg.push_back(dcTables || acTables ? uint8_t(number << 4 | number) : 0);
    }
    seg.push_back(scan.Ss);
    seg.push_back(scan.Se);
    seg.push_back(uint8_t(scan.Ah << 4 | scan.Al));
    bufferStream_.Write(seg.data(), int64_t(seg.size()));
}

// Codes one scan: a counting pass, the DHT segment of the tables it built
// (none for a DC refinement), the SOS segment and the emitting pass.
void TzalJPEGImage::EncodeScan(JpegBitWriter& out, const ScanSpec& scan) {
    scanComponentCount_ = 0;
    for (int i = 0; i < componentCount_; ++i)
        if (scan.Mask & (1 << i)) scanComponents_[scanComponentCount_++] = frameComponents_[i];
    const bool dcScan = scan.Ss == 0;
    if (dcScan && scan.Se != 0 && progressive_) throw EncodeError("DC scan with AC");
    if (!dcScan && scanComponentCount_ > 1) throw EncodeError("AC scan of several components");
    const bool sequential = !progressive_;
    const bool refineDC = progressive_ && dcScan && scan.Ah != 0;
    const bool useDC = sequential || (dcScan && !refineDC);
    const bool useAC = sequential || !dcScan;

    ScanCoder coders[kMaxComponents];
    for (int i = 0; i < scanComponentCount_; ++i) {
        const int number = std::min(scanComponents_[i]->Id() - 1, 1);
        coders[i] = ScanCoder{scanComponents_[i], number, 2 + number};
    }

    auto walk = [&](auto& sink) {
        for (int i = 0; i < componentCount_; ++i) frameComponents_[i]->LastDC = 0;
        EobState eob;
        auto block = [&](const ScanCoder& s, const int16_t* blk) {
            if (sequential) SequentialBlock(sink, s, blk);
            else if (dcScan && !refineDC) DcFirstBlock(sink, s, blk, scan.Al);
            else if (dcScan) DcRefineBlock(sink, blk, scan.Al);
            else if (scan.Ah == 0) AcFirstBlock(sink, s, blk, scan.Ss, scan.Se, scan.Al, eob);
            else AcRefineBlock(sink, s, blk, scan.Ss, scan.Se, scan.Al, eob);
        };
        if (scanComponentCount_ > 1) {
            for (int my = 0; my < mcusDown_; ++my)
                for (int mx = 0; mx < mcusAcross_; ++mx)
                    for (int i = 0; i < scanComponentCount_; ++i) {
                        TzalJPEGComponent& c = *coders[i].comp;
                        for (int v = 0; v < c.V; ++v)
                            for (int h = 0; h < c.H; ++h) block(coders[i], c.GridBlock(my * c.V + v, mx * c.H + h));
                    }
        } else {
            TzalJPEGComponent& c = *coders[0].comp;
            for (int row = 0; row < c.CompBlocksDown; ++row)
                for (int col = 0; col < c.CompBlocksAcross; ++col) block(coders[0], c.GridBlock(row, col));
        }
        if (!dcScan) EmitEobRun(sink, coders[0].ac, eob);
    };

    EncoderTables& t = *tables_;
    if (useDC || useAC) {
        std::memset(t.freq, 0, sizeof t.freq);
        CountingSink counter{t.freq};
        walk(counter);
        for (int i = 0; i < std::min<int>(scanComponentCount_, 2); ++i) {
            for (int slot : {coders[i].dc, coders[i].ac}) {
                const bool isDC = slot < 2;
                if ((isDC && !useDC) || (!isDC && !useAC)) continue;
                TzalHuffmanJPEG& h = *huffman_[(isDC ? 0 : 4) + (slot & 1)].Table;
                h.Clear();
                for (int sym = 0; sym < 256; ++sym) h.SetFrequency(sym, t.freq[slot][sym]);
                const TzalErrorCode built = h.BuildCodes();
                if (built == EC_MEMORY) throw std::bad_alloc();  // the one code that is not the data's
                if (built != EC_OK) throw EncodeError("Huffman codes");
                for (int sym = 0; sym < 256; ++sym) {
                    uint32_t code = 0;
                    int length = 0;
                    h.GetCode(sym, code, length);
                    t.code[slot][sym] = code;
                    t.size[slot][sym] = uint8_t(length);
                }
            }
        }
        WriteHuffmanTables(useDC, useAC, scanComponentCount_);
    }
    WriteScanHeader(scan, useDC, useAC);
    EmittingSink emitter{&out, t.code, t.size};
    walk(emitter);
    emitter.Finish();
    out.FlushBits();
}

void TzalJPEGImage::EncodeSequential(JpegBitWriter& out) {
    EncodeScan(out, ScanSpec{uint16_t(componentCount_ == 1 ? 1 : 7), 0, 0, 0, 63});
}

void TzalJPEGImage::EncodeProgressive(JpegBitWriter& out) {
    if (componentCount_ == 1) {
        for (const ScanSpec& s : {ScanSpec{1, 0, 0, 0, 0}, ScanSpec{1, 0, 0, 1, 5}, ScanSpec{1, 0, 0, 6, 63}})
            EncodeScan(out, s);
        return;
    }
    const ScanSpec script[] = {
        {7, 1, 0, 0, 0},  {1, 1, 0, 1, 63}, {2, 1, 0, 1, 63}, {4, 1, 0, 1, 63},
        {7, 0, 1, 0, 0},  {1, 0, 1, 1, 63}, {2, 0, 1, 1, 63}, {4, 0, 1, 1, 63},
    };
    for (const ScanSpec& s : script) EncodeScan(out, s);
}

void TzalJPEGImage::SaveToStream(TStream* stream) {
    if (!BeginWrite(stream)) return;
    bufferStream_.SetBigEndian(true);
    interlaced_ = compression_ != CP_JPEG_PROGRESSIVE;
    progressive_ = !interlaced_;
    switch (GetColorClass()) {
    case CC_INVERTED_GREY:
    case CC_GREY:
        componentCount_ = 1;
        break;
    case CC_RGB:
    case CC_PALETTE:
    case CC_RGB32:
        componentCount_ = 3;
        break;
    case CC_RGB16:
        componentCount_ = 0;
        error_ = EC_BITDEPTH;
        return;
    }
    if (bitCount_ != 8 && bitCount_ != 24 && bitCount_ != 32) {
        error_ = EC_BITDEPTH;
        return;
    }
    if (Width() > 65535 || Height() > 65535 || Width() <= 0 || Height() <= 0) {
        error_ = EC_COMPRESSERROR;  // a frame header holds 16-bit sizes
        return;
    }
    interleaved3_ = componentCount_ == 3;
    restartInterval_ = 0;
    precision_ = 8;
    width_ = uint16_t(Width());
    height_ = uint16_t(Height());
    try {
        tables_ = std::make_unique<EncoderTables>();
        MakeQuantTables();
        for (int slot : {0, 1, 4, 5}) {
            huffman_[slot].Table = std::make_unique<TzalHuffmanJPEG>();
        }
        // Sampling (H x V) of Y, Cb, Cr by the sampling choice and quality.
        struct Sampling {
            uint8_t h[3], v[3];
        };
        Sampling sampling{{1, 1, 1}, {1, 1, 1}};
        if (componentCount_ == 3) {
            switch (jpegSampling_) {
            case 0:
                if (quality_ < 25) sampling = {{2, 1, 1}, {2, 1, 1}};
                else if (quality_ < 50) sampling = {{2, 1, 2}, {2, 1, 1}};
                else if (quality_ < 75) sampling = {{2, 2, 2}, {2, 1, 2}};
                break;
            case 1:
                sampling = {{2, 1, 1}, {2, 1, 1}};
                break;
            case 2:
                sampling = {{2, 2, 2}, {2, 1, 1}};
                break;
            default:
                break;
            }
        }
        hMax_ = vMax_ = 1;
        for (int i = 0; i < componentCount_; ++i) {
            components_[i] = std::make_unique<TzalJPEGComponent>(uint8_t(i + 1), &bufferStream_);
            TzalJPEGComponent& c = *components_[i];
            frameComponents_[i] = &c;
            c.H = sampling.h[i];
            c.V = sampling.v[i];
            c.Tq = uint8_t(i == 0 ? 0 : 1);
            c.SetForwardQuantTable(quant_[c.Tq].Entries.data());
            hMax_ = std::max(hMax_, c.H);
            vMax_ = std::max(vMax_, c.V);
        }
        mcusAcross_ = (width_ + 8 * hMax_ - 1) / (8 * hMax_);
        mcusDown_ = (height_ + 8 * vMax_ - 1) / (8 * vMax_);
        for (int i = 0; i < componentCount_; ++i) {
            frameComponents_[i]->SetGeometry(hMax_, vMax_, mcusAcross_, mcusDown_, width_, height_);
            if ((error_ = frameComponents_[i]->AllocateEncoderBuffers()) != EC_OK) return;
        }
        WriteHeaders();
        PrepareTables();
        for (int m = 0; m < mcusDown_; ++m) {
            ConvertStrip(m);
            for (int i = 0; i < componentCount_; ++i) {
                TzalJPEGComponent& c = *frameComponents_[i];
                c.DownsampleStrip();
                c.ForwardStrip(m * c.V);
            }
        }
        JpegBitWriter out(bufferStream_);
        if (progressive_) EncodeProgressive(out);
        else EncodeSequential(out);
        const uint8_t eoi[2] = {0xFF, 0xD9};
        bufferStream_.Write(eoi, 2);
        bufferStream_.Flush();
    } catch (const EWriteError&) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    } catch (...) {
        error_ = CaughtErrorCode(EC_COMPRESSERROR);
    }
    tables_.reset();
}
