#include "imaging/formats/jpeg_zigzag.h"

#include "imaging/formats/dct.h"

#include <array>
#include <cstddef>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELTRANE_ZIGZAG_SHUFFLE 1
#endif

namespace {

#ifdef VELTRANE_ZIGZAG_SHUFFLE
// The zigzag order, known at compile time so that the shuffles below are
// constants (a test checks it against the shared table).
constexpr std::array<uint8_t, 64> kOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Each group of eight zigzag positions draws on a few consecutive rows of
// the block: a byte shuffle per row picks that row's coefficients into
// their places (0x80 clears a byte), and the shuffles are or-ed together.
struct Masks {
    alignas(16) uint8_t bytes[8][8][16];  // [group][row]
};

constexpr Masks MakeMasks() {
    Masks m{};
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 8; ++i) {
                const int natural = kOrder[size_t(8 * g + i)];
                const bool here = natural / 8 == r;
                m.bytes[g][r][2 * i] = here ? uint8_t(2 * (natural % 8)) : 0x80;
                m.bytes[g][r][2 * i + 1] = here ? uint8_t(2 * (natural % 8) + 1) : 0x80;
            }
    return m;
}
constexpr Masks kMasks = MakeMasks();

constexpr int FirstRow(int g) {
    int first = 7;
    for (int i = 0; i < 8; ++i) first = kOrder[size_t(8 * g + i)] / 8 < first ? kOrder[size_t(8 * g + i)] / 8 : first;
    return first;
}
constexpr int LastRow(int g) {
    int last = 0;
    for (int i = 0; i < 8; ++i) last = kOrder[size_t(8 * g + i)] / 8 > last ? kOrder[size_t(8 * g + i)] / 8 : last;
    return last;
}

// Built for SSSE3 and run only where the CPU has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

template <int G, int R>
inline __m128i Pick(const __m128i* rows) {
    return _mm_shuffle_epi8(rows[R], _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.bytes[G][R])));
}

template <int G, int... R>
inline void Group(const __m128i* rows, int16_t* zigzag, std::integer_sequence<int, R...>) {
    __m128i out = _mm_setzero_si128();
    ((out = _mm_or_si128(out, Pick<G, FirstRow(G) + R>(rows))), ...);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(zigzag + 8 * G), out);
}

template <int... G>
inline void Groups(const __m128i* rows, int16_t* zigzag, std::integer_sequence<int, G...>) {
    (Group<G>(rows, zigzag, std::make_integer_sequence<int, LastRow(G) - FirstRow(G) + 1>{}), ...);
}

void ShuffleToZigzag(const int16_t* natural, int16_t* zigzag) {
    __m128i rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + 8 * r));
    Groups(rows, zigzag, std::make_integer_sequence<int, 8>{});
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool HasShuffle() {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
}
#endif

}  // namespace

void NaturalToZigzag(const int16_t* natural, int16_t* zigzag) {
#ifdef VELTRANE_ZIGZAG_SHUFFLE
    if (TzalDCT::UseSIMD() && HasShuffle()) return ShuffleToZigzag(natural, zigzag);
#endif
    for (int k = 0; k < 64; ++k) zigzag[k] = natural[kJpegZigzagToNatural[k]];
}
