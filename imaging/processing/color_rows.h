#pragma once
// Row helpers shared by the colour component's operations: reading any
// pixel format as blue-green-red bytes and as 5-bit colour cells.
#include "platform/gdi_types.h"

#include <cstdint>

namespace processing::color {

// Cell of a colour in the 32 x 32 x 32 cube: r5 * 1024 + g5 * 32 + b5.
constexpr int kCellCount = 32768;
inline uint16_t CellOf(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// How one source image's rows are read.
struct RowFormat {
    int bitCount = 0;                              // 1, 4, 8, 16, 24 or 32
    const platform::RGBQUAD* table = nullptr;      // colour table up to 8 bits
    // 1 bit: true when a clear bit is black (entry 0 has blue 0).
    bool clearBitIsBlack = true;
};

// Blue, green, red of every pixel (3 bytes each). 1 bit reads as 0 or 255;
// 4 and 8 bits through the table; 16 bits as 5-5-5 shifted left by 3;
// 32 bits drops the fourth byte.
void DecodeRowBgr(const RowFormat& format, const uint8_t* row, int32_t width, uint8_t* bgr);

// The cell of every pixel. 16-bit pixels use their low 15 bits; table
// formats the cell of their entry. simd selects the vector path for 24 and
// 32 bits (same cells).
void RowCells(const RowFormat& format, const uint8_t* row, int32_t width, uint16_t* cells,
              bool simd);

}  // namespace processing::color
