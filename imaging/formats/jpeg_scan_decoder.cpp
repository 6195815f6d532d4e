// The entropy-coded data of TzalJPEGImage's scans: sequential blocks
// (decoded and transformed at once) and the four kinds of progressive
// scans (collected in the coefficient grids), then the conversion of the
// planes into the section.
#include "imaging/formats/jpeg_bit_reader.h"
#include "imaging/formats/jpeg_color.h"
#include "imaging/formats/jpeg_image.h"

#include "platform/rounding.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sizes above these exceed what 8-bit samples give; they are still decoded
// (a code's size takes four bits), as the reference decoder does, so the
// window is topped up for them.
constexpr int kMaxDcSize = 11;  // DC differences of 8-bit samples
constexpr int kSymbolBits = 16 + kMaxDcSize;  // longest code and its usual extra bits

// A run past the end of the band or block puts its coefficient at the last
// zigzag position the natural-order table has, as the reference decoder's
// table padded with that position does.
inline int Clamp63(int k) { return k < 63 ? k : 63; }

// Corrupt entropy-coded data: the scan ends with EC_EXCEPTION.
struct CorruptData {};

inline int32_t WrapDC(int32_t v) { return int32_t(int16_t(uint16_t(uint32_t(v)))); }

// Plain vector stores, written out: a memset of this size (or a loop the
// compiler takes for one) may become a string instruction whose start-up
// costs more than the stores.
inline void ClearBlock(int16_t* blk) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto* p = reinterpret_cast<__m128i*>(blk);
    _mm_storeu_si128(p, zero);
    _mm_storeu_si128(p + 1, zero);
    _mm_storeu_si128(p + 2, zero);
    _mm_storeu_si128(p + 3, zero);
    _mm_storeu_si128(p + 4, zero);
    _mm_storeu_si128(p + 5, zero);
    _mm_storeu_si128(p + 6, zero);
    _mm_storeu_si128(p + 7, zero);
#else
    std::memset(blk, 0, 64 * sizeof(int16_t));
#endif
}

// Corrupt data inside a block: the reader takes back the window first, so
// that the scan's error and its end are judged as for any other stop.
[[noreturn]] __attribute__((noinline, cold)) void CorruptIn(JpegBitReader& in, JpegBitReader::Window w) {
    in.Put(w);
    throw CorruptData{};
}

// The next DC difference added to the component's last DC value.
__attribute__((always_inline)) inline void DecodeDc(JpegBitReader& in, JpegBitReader::Window& w,
                                                    TzalJPEGComponent& c) {
    using Bits = JpegBitReader;
    if (w.nbits < kSymbolBits) in.Fill(w);
    // A short DC code and its extra bits usually resolve in one lookup,
    // as an AC entry of run 0 does (a zero difference included).
    const uint32_t peek = Bits::Peek(w, JpegHuffmanLookup::kLookBits);
    const int32_t dc = c.DCLookup->FastAC(peek);
    if (dc != 0 && (dc & 0xF00) == 0) {
        Bits::Skip(w, dc & 0xFF);
        c.LastDC = WrapDC(c.LastDC + (dc >> 16));
    } else {
        const int s = Bits::Decode(w, *c.DCLookup, peek);
        if (s < 0 || s > 15) CorruptIn(in, w);
        if (w.nbits < s) in.Fill(w);
        c.LastDC = WrapDC(c.LastDC + (s == 0 ? 0 : Bits::Receive(w, s)));
    }
}

// Sequential block: DC difference and the 63 AC coefficients, stored at
// order[zigzag position] (natural or transposed order). Each symbol starts
// by making sure that the window holds enough bits for the longest code
// and its extra bits together (16 + 11). Returns the zigzag position the
// block ended at: 1 for a block without AC coefficients.
__attribute__((always_inline)) inline int DecodeSequentialBlockBody(JpegBitReader& in, TzalJPEGComponent& c,
                                                                    int16_t* blk, const uint8_t* order) {
    using Bits = JpegBitReader;
    constexpr int kLook = JpegHuffmanLookup::kLookBits;
    ClearBlock(blk);
    JpegBitReader::Window w = in.Take();
    DecodeDc(in, w, c);
    blk[0] = int16_t(c.LastDC);
    const JpegHuffmanLookup& ac = *c.ACLookup;
    int k = 1;
    while (k < 64) {
        if (w.nbits < kSymbolBits) in.Fill(w);
        const uint32_t peek = Bits::Peek(w, kLook);
        const int32_t e = ac.FastAC(peek);
        if (e != 0) {
            // Symbol and extra bits resolved by one lookup; the end of the
            // block's run takes k past 63 like a corrupt run does.
            const int run = (e >> 8) & 0xFF;
            k += run;
            Bits::Skip(w, e & 0xFF);
            if (k > 63) {
                if (run == JpegHuffmanLookup::kEndRun) {
                    k -= run;
                } else {
                    blk[order[63]] = int16_t(e >> 16);
                    k = 64;
                }
                break;
            }
            blk[order[k]] = int16_t(e >> 16);
            ++k;
            continue;
        }
        const int rs = Bits::Decode(w, ac, peek);
        if (rs < 0) CorruptIn(in, w);
        const int r = rs >> 4, size = rs & 15;
        if (size != 0) {
            k += r;
            if (w.nbits < size) in.Fill(w);
            blk[order[Clamp63(k)]] = int16_t(Bits::Receive(w, size));
            ++k;
        } else {
            if (r != 15) break;  // end of block
            k += 16;
        }
    }
    in.Put(w);
    return k;
}

// Shifts by a variable count are on the chain from one symbol to the next;
// with BMI2 they take one plain instruction instead of a shift through CL.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("bmi2"))) int DecodeSequentialBlockBmi2(JpegBitReader& in, TzalJPEGComponent& c, int16_t* blk,
                                                              const uint8_t* order) {
    return DecodeSequentialBlockBody(in, c, blk, order);
}
bool HaveBmi2() {
    __builtin_cpu_init();  // this runs before main, maybe before the CPU model is known
    return __builtin_cpu_supports("bmi2");
}
const bool g_haveBmi2 = HaveBmi2();
#endif

int DecodeSequentialBlock(JpegBitReader& in, TzalJPEGComponent& c, int16_t* blk, const uint8_t* order) {
#if defined(__x86_64__) || defined(__i386__)
    if (g_haveBmi2) return DecodeSequentialBlockBmi2(in, c, blk, order);
#endif
    return DecodeSequentialBlockBody(in, c, blk, order);
}

// The DC scans of a progressive frame write the component's DC plane.
void DecodeDcFirst(JpegBitReader& in, TzalJPEGComponent& c, int16_t* dc) {
    JpegBitReader::Window w = in.Take();
    DecodeDc(in, w, c);
    in.Put(w);
    *dc = int16_t(uint32_t(c.LastDC) << c.Al);
}

void DecodeDcRefine(JpegBitReader& in, TzalJPEGComponent& c, int16_t* dc) {
    JpegBitReader::Window w = in.Take();
    if (w.nbits < 1) in.Fill(w);
    // Without a branch: the bit is as likely 0 as 1.
    *dc = int16_t(*dc | int(uint32_t(w.acc >> 63) << c.Al));
    JpegBitReader::Skip(w, 1);
    in.Put(w);
}

// The EOBRUN of an end-of-band symbol with r extra bits (r = 0..14), the
// current band included.
inline int32_t EndOfBandRun(JpegBitReader& in, JpegBitReader::Window& w, int r) {
    if (r == 0) return 1;
    if (w.nbits < r) in.Fill(w);
    const int32_t extra = int32_t(JpegBitReader::Peek(w, r));
    JpegBitReader::Skip(w, r);
    return int32_t(1u << r) + extra;
}

void DecodeAcFirst(JpegBitReader& in, TzalJPEGComponent& c, int16_t* blk) {
    if (c.EOBRun > 0) {
        --c.EOBRun;
        return;
    }
    using Bits = JpegBitReader;
    constexpr int kLook = JpegHuffmanLookup::kLookBits;
    const JpegHuffmanLookup& ac = *c.ACLookup;
    const int se = c.Se, al = c.Al;
    JpegBitReader::Window w = in.Take();
    for (int k = c.Ss; k <= se; ++k) {
        if (w.nbits < kSymbolBits) in.Fill(w);
        const uint32_t peek = Bits::Peek(w, kLook);
        const int32_t e = ac.FastAC(peek);
        if (e != 0) {
            // A coefficient and its extra bits by one lookup, or the end
            // of this band alone (EOBRUN 1).
            const int run = (e >> 8) & 0xFF;
            Bits::Skip(w, e & 0xFF);
            if (run == JpegHuffmanLookup::kEndRun) break;
            k += run;
            blk[kJpegZigzagToNatural[Clamp63(k)]] = int16_t(uint32_t(e >> 16) << al);
            continue;
        }
        const int rs = Bits::Decode(w, ac, peek);
        if (rs < 0) CorruptIn(in, w);
        const int r = rs >> 4, s = rs & 15;
        if (s != 0) {
            k += r;
            if (w.nbits < s) in.Fill(w);
            blk[kJpegZigzagToNatural[Clamp63(k)]] = int16_t(uint32_t(Bits::Receive(w, s)) << al);
        } else if (r == 15) {
            k += 15;
        } else {
            c.EOBRun = EndOfBandRun(in, w, r) - 1;
            break;
        }
    }
    in.Put(w);
}

// of[r][m]: the zigzag bits of the coefficients of natural row r whose
// columns are set in m.
struct ZigzagRowMasks {
    uint64_t of[8][256];
    // Built from the constant-initialised table: this object is itself
    // built before main, when tables computed at start-up may not be.
    ZigzagRowMasks() {
        for (int r = 0; r < 8; ++r)
            for (int m = 0; m < 256; ++m) {
                uint64_t bits = 0;
                for (int z = 0; z < 64; ++z) {
                    const int n = kJpegZigzagToNatural[z];
                    if (n / 8 == r && (m & (1 << (n % 8)))) bits |= uint64_t(1) << z;
                }
                of[r][m] = bits;
            }
    }
};
const ZigzagRowMasks kZigzagRowMasks;

// Bit z set for each non-zero coefficient, z its zigzag position.
uint64_t NonZeroZigzag(const int16_t* blk) {
    uint64_t natural = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; r += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + r * 8));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + r * 8 + 8));
        const __m128i isZero = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        natural |= uint64_t(~unsigned(_mm_movemask_epi8(isZero)) & 0xFFFF) << (r * 8);
    }
#else
    for (int n = 0; n < 64; ++n)
        if (blk[n] != 0) natural |= uint64_t(1) << n;
#endif
    uint64_t zigzag = 0;
    for (int r = 0; r < 8; ++r) zigzag |= kZigzagRowMasks.of[r][(natural >> (8 * r)) & 0xFF];
    return zigzag;
}

// Bits first..last.
inline uint64_t BandMask(int first, int last) {
    if (first > last) return 0;
    const uint64_t upTo = last >= 63 ? ~uint64_t(0) : (uint64_t(1) << (last + 1)) - 1;
    return upTo & ~((uint64_t(1) << first) - 1);
}

// Successive approximation of AC coefficients: new coefficients of
// magnitude 1 << Al, one correction bit for each coefficient that was
// already non-zero and lies in the band passed over.
void DecodeAcRefine(JpegBitReader& in, TzalJPEGComponent& c, int16_t* blk) {
    using Bits = JpegBitReader;
    const int p1 = 1 << c.Al, m1 = -p1;
    const int se = c.Se;
    JpegBitReader::Window w = in.Take();
    auto bit = [&]() {
        if (w.nbits < 1) in.Fill(w);
        const bool one = (w.acc >> 63) != 0;
        Bits::Skip(w, 1);
        return one;
    };
    // Without a branch: the bit is as likely 0 as 1. The step moves the
    // value away from zero (p1 for a positive one, m1 for a negative one),
    // and only where the bit is 1 and the value's own bit is still clear.
    auto correct = [&](int16_t& coef) {
        const int v = coef;
        const int sign = v >> 15;  // 0 or -1
        const int step = (p1 ^ sign) - sign;
        const int take = -(int(bit()) & int((v & p1) == 0));
        coef = int16_t(v + (step & take));
    };
    int k = c.Ss;
    // Zigzag positions that already have a value: those take a correction
    // bit when passed, the others count towards a run.
    uint64_t history = NonZeroZigzag(blk);
    if (c.EOBRun == 0) {
        const JpegHuffmanLookup& ac = *c.ACLookup;
        for (; k <= se; ++k) {
            if (w.nbits < 16) in.Fill(w);
            const int rs = Bits::Decode(w, ac, Bits::Peek(w, JpegHuffmanLookup::kLookBits));
            if (rs < 0) CorruptIn(in, w);
            int r = rs >> 4;
            const int s = rs & 15;
            int value = 0;
            if (s != 0) {
                if (s != 1) CorruptIn(in, w);
                value = bit() ? p1 : m1;
            } else if (r != 15) {
                c.EOBRun = EndOfBandRun(in, w, r);
                break;
            }
            // Pass r zero-history coefficients, correcting the others: the
            // walk stops at the (r + 1)-th position without a value.
            uint64_t free = ~history & BandMask(k, se);
            for (; r > 0 && free != 0; --r) free &= free - 1;
            const int stop = free != 0 ? __builtin_ctzll(free) : se + 1;
            for (uint64_t left = history & BandMask(k, stop - 1); left != 0; left &= left - 1)
                correct(blk[kJpegZigzagToNatural[__builtin_ctzll(left)]]);
            k = stop;
            if (value != 0) {
                // Past the band only when the data run out of positions.
                blk[kJpegZigzagToNatural[Clamp63(k)]] = int16_t(value);
                if (k <= 63) history |= uint64_t(1) << k;
            }
        }
    }
    if (c.EOBRun > 0) {
        // Only the coefficients that already have a value take a bit: the
        // walk goes straight from one to the next, in zigzag order.
        for (uint64_t left = history & BandMask(k, se); left != 0; left &= left - 1)
            correct(blk[kJpegZigzagToNatural[__builtin_ctzll(left)]]);
        --c.EOBRun;
    }
    in.Put(w);
}

}  // namespace

bool TzalJPEGImage::ReportProgress(int row, int rows) {
    if (!OnProgress) return true;
    bool cancel = false;
    OnProgress(this, rows > 0 ? int(int64_t(row) * 100 / rows) : 0, cancel);
    if (cancel) error_ = EC_CANCELED;
    return !cancel;
}

bool TzalJPEGImage::Restart(JpegBitReader& in) {
    if (restartInterval_ == 0 || mcuCounter_ != restartInterval_) return true;
    for (int i = 0; i < componentCount_; ++i) {
        frameComponents_[i]->LastDC = 0;
        frameComponents_[i]->EOBRun = 0;
    }
    if (!in.ConsumeRestart(nextRestart_)) {
        error_ = EC_DECOMPRESSION;
        return false;
    }
    nextRestart_ = (nextRestart_ + 1) & 7;
    mcuCounter_ = 0;
    return true;
}

// Walks the scan's blocks in coding order: whole MCUs for a scan of
// several components, the component's own blocks for a scan of one. With
// streamOut each finished MCU row goes to the section.
template <typename BlockFn>
bool TzalJPEGImage::WalkScan(JpegBitReader& in, BlockFn&& block, bool streamOut) {
    if (scanComponentCount_ > 1) {
        for (int my = 0; my < mcusDown_; ++my) {
            if (!ReportProgress(my, mcusDown_)) return false;
            for (int mx = 0; mx < mcusAcross_; ++mx) {
                if (restartInterval_ != 0 && !Restart(in)) return false;
                for (int i = 0; i < scanComponentCount_; ++i) {
                    TzalJPEGComponent& c = *scanComponents_[i];
                    for (int v = 0; v < c.V; ++v)
                        for (int h = 0; h < c.H; ++h) block(c, my * c.V + v, mx * c.H + h, v);
                }
                ++mcuCounter_;
                if (in.PastData()) {
                    error_ = EC_READFILE;  // the rest would be decoded from nothing
                    return false;
                }
            }
            if (streamOut) EmitMCURows(my, 1, false);
        }
        return true;
    }
    TzalJPEGComponent& c = *scanComponents_[0];
    for (int row = 0; row < c.CompBlocksDown; ++row) {
        if (!ReportProgress(row, c.CompBlocksDown)) return false;
        for (int col = 0; col < c.CompBlocksAcross; ++col) {
            if (restartInterval_ != 0 && !Restart(in)) return false;
            block(c, row, col, 0);
            ++mcuCounter_;
            if (in.PastData()) {
                error_ = EC_READFILE;
                return false;
            }
        }
        if (streamOut) EmitMCURows(row, 1, false);
    }
    return true;
}

void TzalJPEGImage::DecodeScan() {
    JpegBitReader in(bufferStream_);
    // A component read at one sample a block takes only the DC terms: its
    // AC scans (one component each) are passed over.
    if (progressive_ && ss_ != 0 && scanComponents_[0]->BlockSize == 1) {
        in.SkipScan();
        return;
    }
    for (int i = 0; i < componentCount_; ++i) {
        frameComponents_[i]->LastDC = 0;
        frameComponents_[i]->EOBRun = 0;
    }
    mcuCounter_ = 0;
    nextRestart_ = 0;
    try {
        if (!gridMode_) {
            WalkScan(
                in,
                [&](TzalJPEGComponent& c, int, int col, int v) {
                    int16_t* blk = c.ScratchBlock();
                    uint8_t* out = c.Plane() + (size_t(v) * c.PlaneStride() + size_t(col)) * c.BlockSize;
                    if (c.BlockSize == 8) {
                        // Stored transposed, as the transform's first pass
                        // wants it.
                        const int end = DecodeSequentialBlock(in, c, blk, kJpegZigzagToTransposed.data());
                        c.DCT().InverseTransposedTo(blk, out, c.PlaneStride(), end == 1);
                    } else {
                        DecodeSequentialBlock(in, c, blk, kJpegZigzagToNatural.data());
                        c.InverseBlock(blk, out);
                    }
                },
                true);
        } else if (!progressive_) {
            WalkScan(
                in, [&](TzalJPEGComponent& c, int row, int col, int) {
                    DecodeSequentialBlock(in, c, c.GridBlock(row, col), kJpegZigzagToNatural.data());
                },
                false);
        } else if (ss_ == 0) {
            if (ah_ == 0)
                WalkScan(
                    in, [&](TzalJPEGComponent& c, int row, int col, int) { DecodeDcFirst(in, c, c.DcCell(row, col)); },
                    false);
            else
                WalkScan(
                    in, [&](TzalJPEGComponent& c, int row, int col, int) { DecodeDcRefine(in, c, c.DcCell(row, col)); },
                    false);
        } else {
            if (ah_ == 0)
                WalkScan(
                    in, [&](TzalJPEGComponent& c, int row, int col, int) { DecodeAcFirst(in, c, c.GridBlock(row, col)); },
                    false);
            else
                WalkScan(
                    in, [&](TzalJPEGComponent& c, int row, int col, int) { DecodeAcRefine(in, c, c.GridBlock(row, col)); },
                    false);
        }
    } catch (const CorruptData&) {
        error_ = in.PastData() ? EC_READFILE : EC_EXCEPTION;
    }
    in.Finish();
}

// MCU rows [mcuRow, mcuRow + count) from the planes (or first from the
// grids) into the section, chroma repeated to full resolution.
void TzalJPEGImage::EmitMCURows(int mcuRow, int count, bool fromGrid) {
    if (!bits_) return;
    std::vector<uint8_t> lines[kMaxComponents];
    for (int m = mcuRow; m < mcuRow + count; ++m) {
        for (int i = 0; i < componentCount_; ++i) {
            TzalJPEGComponent& c = *frameComponents_[i];
            if (fromGrid) c.InverseRows(m * c.V, c.V, true);
        }
        const int blockSize = 8 / scaleDenominator_;
        const int y0 = m * vMax_ * blockSize;
        const int y1 = std::min<int>(y0 + vMax_ * blockSize, outHeight_);
        int termsLine = -1;  // chroma line whose terms are in chromaTerms_
        for (int y = y0; y < y1; ++y) {
            uint8_t* out = ScanLine(y);
            const uint8_t* src[kMaxComponents];
            for (int i = 0; i < componentCount_; ++i) {
                TzalJPEGComponent& c = *frameComponents_[i];
                const int line = (y - y0) / c.VFactor;
                src[i] = c.Plane() + size_t(line) * c.PlaneStride();
            }
            if (componentCount_ == 1) {
                std::memcpy(out, src[0], outWidth_);
                continue;
            }
            TzalJPEGComponent& yc = *frameComponents_[0];
            TzalJPEGComponent& cb = *frameComponents_[1];
            TzalJPEGComponent& cr = *frameComponents_[2];
            if (rgb_) {
                // Red, green and blue as they are, each at full resolution.
                for (int i = 0; i < 3; ++i) {
                    TzalJPEGComponent& c = *frameComponents_[i];
                    lines[i].resize(size_t(c.HFactor) * c.PlaneStride());
                    c.UpsampleLine((y - y0) / c.VFactor, lines[i].data(), outWidth_);
                }
                for (int x = 0; x < outWidth_; ++x) {
                    out[3 * x] = lines[2][size_t(x)];
                    out[3 * x + 1] = lines[1][size_t(x)];
                    out[3 * x + 2] = lines[0][size_t(x)];
                }
                continue;
            }
            if (yc.HFactor == 1 && cb.HFactor == cr.HFactor && cb.VFactor == cr.VFactor) {
                // The chroma terms of a line serve every row it covers.
                const int count = (outWidth_ + cb.HFactor - 1) / cb.HFactor;
                const int line = (y - y0) / cb.VFactor;
                if (chromaTerms_.size() < 3 * size_t(count)) chromaTerms_.resize(3 * size_t(count));
                int16_t* t = chromaTerms_.data();
                if (line != termsLine) {
                    ChromaTerms(src[1], src[2], count, t, t + count, t + 2 * count);
                    termsLine = line;
                }
                TermsRowToBgr(src[0], t, t + count, t + 2 * count, cb.HFactor, out, outWidth_);
                continue;
            }
            // Unusual sampling: bring every component to full resolution.
            for (int i = 0; i < 3; ++i) {
                TzalJPEGComponent& c = *frameComponents_[i];
                lines[i].resize(size_t(c.HFactor) * c.PlaneStride());
                c.UpsampleLine((y - y0) / c.VFactor, lines[i].data(), outWidth_);
            }
            YccRowToBgr(lines[0].data(), lines[1].data(), lines[2].data(), 1, out, outWidth_);
        }
    }
}

void TzalJPEGImage::FinishImage() {
    if (haveFrame_ && progressive_ && !bits_) {
        for (int i = 0; i < componentCount_; ++i) frameComponents_[i]->FoldDcPlane();
        if (!CreateDIB()) return;
    }
    if (haveFrame_ && gridMode_ && bits_) {
        for (int i = 0; i < componentCount_; ++i) {
            TzalJPEGComponent& c = *frameComponents_[i];
            // A read stopped early (out of memory, say) may have left a
            // component without its grid or its plane.
            if ((!c.HasGrid() || !c.Plane()) && c.AllocateBuffers(false, true) != EC_OK) {
                if (error_ == EC_OK) error_ = EC_MEMORY;
                return;
            }
        }
        for (int m = 0; m < mcusDown_; ++m) EmitMCURows(m, 1, true);
    }
    if (imageInfo_ && haveFrame_) {
        imageInfo_->SetUnits(UN_METER);
        bitmapInfo_.bmiHeader.biXPelsPerMeter = int32_t(platform::Round(imageInfo_->XResolution()));
        bitmapInfo_.bmiHeader.biYPelsPerMeter = int32_t(platform::Round(imageInfo_->YResolution()));
    }
}
