#include "imaging/formats/png_block_bits.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace png {
namespace {

// Four floats or integers at a time, in whatever vector unit the build
// targets.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// log2(x) for x >= 1, to 3e-5: the exponent, and the mantissa's through a
// polynomial fitted on [1, 2) (exact at powers of two). For x = 0 it gives
// -127, so that x log2(x) is 0 as it should be. An error of 3e-5 per count
// stays under two bits for a whole block.
inline Float4 Log2(Float4 x) {
    Int4 bits;
    std::memcpy(&bits, &x, 16);
    const Float4 exponent = __builtin_convertvector((bits >> 23) - 127, Float4);
    bits = (bits & 0x7FFFFF) | 0x3F800000;
    Float4 t;
    std::memcpy(&t, &bits, 16);
    t -= 1.0f;
    return exponent +
           t * (1.441825124f + t * (-0.708674935f + t * (0.415397767f + t * (-0.194390433f + t * 0.045870752f))));
}

// The entropy of n counts (a multiple of four) in bits: what a code fitted
// to them takes at best.
double EntropyBits(const uint32_t* counts, int n) {
    Float4 total = {}, weighted = {};
    for (int i = 0; i < n; i += 4) {
        Int4 c;
        std::memcpy(&c, counts + i, 16);
        const Float4 f = __builtin_convertvector(c, Float4);
        total += f;
        weighted += f * Log2(f);
    }
    const float t = total[0] + total[1] + total[2] + total[3];
    const float w = weighted[0] + weighted[1] + weighted[2] + weighted[3];
    return t > 0 ? double(t) * double(Log2(Float4{t, 1, 1, 1})[0]) - double(w) : 0.0;
}

// How many symbols of n are used, and in how many runs; each symbol is
// compared with the one before on its own, so that the loop vectorizes.
void CountUsed(const uint32_t* counts, int n, int& used, int& runs) {
    int u = counts[0] != 0, r = u;
    for (int i = 1; i < n; ++i) {
        const int now = counts[i] != 0;
        u += now;
        r += now & int(counts[i - 1] == 0);
    }
    used += u;
    runs += r;
}

}  // namespace

// About what a dynamic block of these counts takes: the entropy of its
// literals and lengths and of its distances (the extra bits are left out:
// they are the same however the items fall into blocks) and its header,
// from how many symbols it uses and in how many runs (fitted to the
// headers of some twenty thousand blocks of screenshots, plots, renders
// and photographs, to about 30 bits). The counts past the codes in use
// (286 literals and lengths, 30 distances) are 0 and add nothing.
double BlockBits(const uint32_t* lit, const uint32_t* dist) {
    int used = 0, runs = 0;
    CountUsed(lit, 286, used, runs);
    CountUsed(dist, 30, used, runs);
    return EntropyBits(lit, 288) + EntropyBits(dist, 32) + 160 + 2.35 * used + 5 * runs;
}

void SymbolBits(const uint32_t* counts, int n, float* bits) {
    Float4 total = {};
    for (int i = 0; i < n; i += 4) {
        Int4 c;
        std::memcpy(&c, counts + i, 16);
        total += __builtin_convertvector(c, Float4);
    }
    const float all = Log2(Float4{total[0] + total[1] + total[2] + total[3], 1, 1, 1})[0];
    for (int i = 0; i < n; i += 4) {
        Int4 c;
        std::memcpy(&c, counts + i, 16);
        Float4 f = __builtin_convertvector(c, Float4);
        f = f > 0 ? f : Float4{} + 0.5f;
        const Float4 b = all - Log2(f);
        std::memcpy(bits + i, &b, 16);
    }
}

// The entropy in bits of the literals counted, per literal.
double LiteralBits(const uint32_t* counts) {
    double total = 0, sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += counts[i];
        if (counts[i]) sum += counts[i] * std::log2(double(counts[i]));
    }
    return total > 0 ? std::log2(total) - sum / total : 0.0;
}

}  // namespace png
