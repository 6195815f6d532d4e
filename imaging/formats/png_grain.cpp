/*
 * Decides whether a buffer looks grainy: every byte from index 4 on is compared with the bytes
 * one, three and four before it, and the buffer is grainy when fewer than half of those bytes
 * match any of them.
 */
#include "imaging/formats/png_grain.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace png {

bool LooksGrainy(const uint8_t* data, size_t size) {
    if (size < 4) return false;
    size_t repeats = 0, i = 4;
#if defined(__SSE2__)
    // Sixteen bytes a step, each repeat a one that SAD adds up.
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i one = _mm_set1_epi8(1);
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i v = load(data + i);
        const __m128i same = _mm_or_si128(_mm_cmpeq_epi8(v, load(data + i - 1)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, load(data + i - 3)),
                                                       _mm_cmpeq_epi8(v, load(data + i - 4))));
        // Each match byte is 1 after the mask, and SAD sums each 8-byte half into its own 64-bit
        // lane, which is why both lanes are added below.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(same, one), _mm_setzero_si128()));
    }
    repeats = size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < size; ++i)
        repeats += size_t((data[i] == data[i - 1]) | (data[i] == data[i - 3]) | (data[i] == data[i - 4]));
    // Example: 20 bytes test 16; seven repeats give 14 < 16, so grainy, while eight do not.
    return 2 * repeats < size - 4;
}

}  // namespace png
