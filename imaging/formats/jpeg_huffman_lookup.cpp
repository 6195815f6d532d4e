#include "imaging/formats/jpeg_huffman_lookup.h"

bool JpegHuffmanLookup::Build(const uint8_t* bits, const uint8_t* values, int count) {
    defined_ = false;
    look_.fill(0);
    fastAc_.fill(0);
    maxCode_.fill(-1);
    valOffset_.fill(0);
    values_.fill(0);
    if (count < 0 || count > 256) return false;
    for (int i = 0; i < count; ++i) values_[i] = values[i];

    int32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = bits[l - 1];
        if (n > 0) {
            // Codes of one length are consecutive; they must fit in l bits
            // and leave the all-ones code of the length free: the JPEG
            // standard keeps it unused, so that the one bits padding a
            // scan's last byte never read as a code.
            if (code + n >= (int32_t(1) << l)) return false;
            valOffset_[l] = k - code;
            for (int i = 0; i < n; ++i, ++k, ++code) {
                if (l <= kLookBits) {
                    const int shift = kLookBits - l;
                    const uint8_t symbol = values_[k];
                    for (int32_t fill = 0; fill < (1 << shift); ++fill) {
                        const uint32_t index = (uint32_t(code) << shift) | uint32_t(fill);
                        look_[index] = uint16_t((l << 8) | symbol);
                        const int run = symbol >> 4, size = symbol & 15;
                        // Sizes above 10 exceed any AC coefficient of 8-bit
                        // samples; they are left to the caller's own check.
                        if (size != 0 && size <= 10 && l + size <= kLookBits) {
                            int32_t v = int32_t((index >> (shift - size)) & ((1u << size) - 1));
                            if (v < (1 << (size - 1))) v -= (1 << size) - 1;
                            fastAc_[index] = int32_t(uint32_t(v) << 16) | (run << 8) | (l + size);
                        } else if (symbol == 0) {
                            fastAc_[index] = (kEndRun << 8) | l;
                        }
                    }
                }
            }
            maxCode_[l] = code - 1;
        }
        code <<= 1;
    }
    maxCode_[17] = 0x7FFFFFFF;
    defined_ = true;
    return true;
}
