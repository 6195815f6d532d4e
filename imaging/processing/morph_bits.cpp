// Dilation and erosion of two-valued images, 64 pixels per machine word.
// The rows are packed once (bit set = object), every pass works on whole
// words with bit-sliced neighbour counts, and the last pass is unpacked.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morph {

namespace {

struct Plane {
    size_t words = 0;  // per row
    int32_t height = 0;
    std::unique_ptr<uint64_t[]> bits;
    uint64_t* Row(int32_t y) const { return bits.get() + size_t(y) * words; }
};

Plane NewPlane(size_t words, int32_t height) {
    Plane p;
    p.words = words;
    p.height = height;
    p.bits = processing::NewBuffer<uint64_t>(words * size_t(height));
    return p;
}

// Packs one row; bits past the width take pad. False when a sample is
// neither o nor b.
bool PackRow(const uint8_t* row, int32_t width, uint8_t o, uint8_t b, uint64_t pad, uint64_t* dst) {
    int32_t x = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i vb = _mm_set1_epi8(char(b)), vo = _mm_set1_epi8(char(o));
    for (; x + 64 <= width; x += 64, ++i) {
        uint64_t word = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16 * k));
            const unsigned isB = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vb)));
            const unsigned isO = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vo)));
            if ((isB | isO) != 0xFFFFu) return false;
            word |= uint64_t(~isB & 0xFFFFu) << (16 * k);
        }
        dst[i] = word;
    }
#endif
    for (; x < width; x += 64, ++i) {
        const int32_t n = width - x < 64 ? width - x : 64;
        uint64_t word = n < 64 ? pad & (~uint64_t(0) << n) : 0;
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t s = row[x + k];
            if (s != b && s != o) return false;
            if (s != b) word |= uint64_t(1) << k;
        }
        dst[i] = word;
    }
    return true;
}

// 8 one-bit inputs added per bit position: count = s3 s2 s1 s0.
struct Count {
    uint64_t s0, s1, s2, s3;
};

inline void FullAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& sum, uint64_t& carry) {
    const uint64_t t = a ^ b;
    sum = t ^ c;
    carry = (a & b) | (c & t);
}

inline Count Add8(const uint64_t n[8]) {
    uint64_t sa, ca, sb, cb, b0, c0;
    FullAdd(n[0], n[1], n[2], sa, ca);
    FullAdd(n[3], n[4], n[5], sb, cb);
    const uint64_t sc = n[6] ^ n[7], cc = n[6] & n[7];
    FullAdd(sa, sb, sc, b0, c0);
    uint64_t t, c1;
    FullAdd(ca, cb, cc, t, c1);  // weight 2
    const uint64_t b1 = t ^ c0, c2 = t & c0;
    return {b0, b1, c1 ^ c2, c1 & c2};
}

// Bits where the count is at least t (t 1..8).
inline uint64_t AtLeast(const Count& s, int t) {
    const uint64_t bit[4] = {s.s0, s.s1, s.s2, s.s3};
    uint64_t greater = 0, equal = ~uint64_t(0);
    for (int i = 3; i >= 0; --i) {
        if ((t >> i) & 1) {
            equal &= bit[i];
        } else {
            greater |= equal & bit[i];
            equal &= ~bit[i];
        }
    }
    return greater | equal;
}

class PassRunner {
public:
    PassRunner(size_t words, int32_t width, bool erode)
        : words_(words), erode_(erode), pad_(erode ? ~uint64_t(0) : 0),
          padRow_(processing::NewBuffer<uint64_t>(words)) {
        for (size_t i = 0; i < words; ++i) padRow_[i] = pad_;
        const int tail = int(width - int64_t(words - 1) * 64);
        tailMask_ = tail == 64 ? ~uint64_t(0) : (uint64_t(1) << tail) - 1;
    }

    // One pass from in to out; true when a pixel changed.
    bool Run(const Plane& in, Plane& out, uint8_t c) {
        bool changed = false;
        for (int32_t y = 0; y < in.height; ++y) {
            const uint64_t* up = y > 0 ? in.Row(y - 1) : padRow_.get();
            const uint64_t* mid = in.Row(y);
            const uint64_t* down = y + 1 < in.height ? in.Row(y + 1) : padRow_.get();
            uint64_t* dst = out.Row(y);
            uint64_t diff = 0;
            for (size_t i = 0; i < words_; ++i) {
                uint64_t v = Word(up, mid, down, i, c);
                if (i + 1 == words_) v = erode_ ? v | ~tailMask_ : v & tailMask_;
                diff |= v ^ mid[i];
                dst[i] = v;
            }
            changed |= diff != 0;
        }
        return changed;
    }

private:
    uint64_t West(const uint64_t* r, size_t i) const { return (r[i] << 1) | ((i > 0 ? r[i - 1] : pad_) >> 63); }
    uint64_t East(const uint64_t* r, size_t i) const {
        return (r[i] >> 1) | ((i + 1 < words_ ? r[i + 1] : pad_) << 63);
    }

    uint64_t Word(const uint64_t* up, const uint64_t* mid, const uint64_t* down, size_t i, uint8_t c) const {
        const uint64_t centre = mid[i];
        if (c >= 8) return centre;  // more than 8 neighbours never happens
        if (c == 0) {
            // Any object neighbour grows the object; any background one erodes it.
            const uint64_t rows[3] = {West(up, i), West(mid, i), West(down, i)};
            if (erode_)
                return rows[0] & up[i] & East(up, i) & rows[1] & centre & East(mid, i) & rows[2] & down[i] &
                       East(down, i);
            return rows[0] | up[i] | East(up, i) | rows[1] | centre | East(mid, i) | rows[2] | down[i] |
                   East(down, i);
        }
        const uint64_t n[8] = {West(up, i),  up[i],         East(up, i),   West(mid, i),
                               East(mid, i), West(down, i), down[i],       East(down, i)};
        const Count count = Add8(n);
        // Erosion counts background neighbours: more than c of them is fewer
        // than 8 - c object neighbours.
        if (erode_) return centre & AtLeast(count, 8 - c);
        return centre | AtLeast(count, c + 1);
    }

    size_t words_;
    bool erode_;
    uint64_t pad_;
    uint64_t tailMask_ = 0;
    std::unique_ptr<uint64_t[]> padRow_;
};

void UnpackRow(const uint64_t* src, int32_t width, const uint64_t spread[256], uint8_t o, uint8_t b,
               uint8_t* row) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const unsigned byte = unsigned(src[x >> 6] >> (x & 63)) & 0xFFu;
        std::memcpy(row + x, &spread[byte], 8);
    }
    for (; x < width; ++x) row[x] = (src[x >> 6] >> (x & 63)) & 1 ? o : b;
}

}  // namespace

bool BinaryPasses(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                  uint16_t passes) {
    const int32_t w = in.width, h = in.height;
    const size_t words = (size_t(w) + 63) / 64;
    Plane cur = NewPlane(words, h);
    const uint64_t pad = erode ? ~uint64_t(0) : 0;
    for (int32_t y = 0; y < h; ++y)
        if (!PackRow(in[y], w, o, b, pad, cur.Row(y))) return false;

    Plane next = NewPlane(words, h);
    PassRunner runner(words, w, erode);
    bool lastChanged = true;
    for (uint32_t p = 0; p < passes; ++p) {
        const bool changed = runner.Run(cur, next, coef[p % 2]);
        std::swap(cur, next);
        // Unchanged under both coefficients: every further pass is too.
        if (!changed && !lastChanged) break;
        lastChanged = changed;
    }

    uint64_t spread[256];
    for (unsigned v = 0; v < 256; ++v) {
        uint8_t bytes[8];
        for (int k = 0; k < 8; ++k) bytes[k] = (v >> k) & 1 ? o : b;
        std::memcpy(&spread[v], bytes, 8);
    }
    for (int32_t y = 0; y < h; ++y) UnpackRow(cur.Row(y), w, spread, o, b, out[y]);
    return true;
}

}  // namespace morph
