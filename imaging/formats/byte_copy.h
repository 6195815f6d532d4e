#pragma once
// Writers whose file cannot hold the caller's section as it is (a 1- or
// 4-bit image in a format that knows 8 bits at least, or a grey image whose
// colour table is not the plain ramp 0..255) write a byte-per-pixel copy
// instead. The copy is an ordinary section, so codecs can be bound to it.
#include "platform/dib_section.h"
#include "platform/unique_section.h"

#include <cstdint>

// An 8-bit copy of a 1-, 4- or 8-bit section, made for the length of one
// write. Without a map each pixel keeps its index and the copy keeps the
// colour table; with a map (256 entries) pixel i becomes map[index] and the
// table is the grey ramp. Empty when the source is no such section or the
// copy cannot be made.
platform::UniqueSection ByteCopy(platform::HBITMAP source, const uint8_t* map = nullptr);

// The index of pixel x in a DIB row of 1, 4 or 8 bits.
inline uint8_t PixelIndex(const uint8_t* row, int32_t x, int bits) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

// True when the table's first 2^bits entries are the grey ramp 0..255
// (8 bits: entry i is (i, i, i)), so indices are the grey values.
bool IsPlainGreyRamp(const platform::RGBQUAD* table, int bits);
