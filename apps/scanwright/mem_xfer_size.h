#pragma once
// The strip buffer Scanwright asks for in a memory transfer.
#include <cstdint>

namespace scanwright {

// A quarter of the image's rows, at least minSize bytes (in whole rows) and
// at most maxSize (-1: no maximum), never less than one row: a buffer that
// holds no whole row cannot carry the image.
int32_t MemXferBufferSize(int32_t width, int32_t bitCount, int32_t height, int32_t minSize, int32_t maxSize);

}  // namespace scanwright
