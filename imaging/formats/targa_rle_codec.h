#pragma once
// The run-length code of Targa files: packets of whole pixels (1 byte at 8
// bits, 2 at 15/16, 3 at 24, 4 at 32, stored as they lie in the DIB). The
// Targa format sets TopDown from the file's origin.
//
// Decompress is fed the file in blocks (8 x LongWidth bytes at a time) and
// may be called until Done(). A literal packet longer than the rest of the
// block is decoded as far as the block goes and finished by the next call,
// so every call makes progress; only a packet header without its pixel, or
// the bytes of a partial pixel, are returned unconsumed in Count. A packet
// that runs past the end of a row continues on the next row. When the data
// end before Done(), the caller reports EC_ENDOFDATA (InPacket() tells
// whether they ended inside a packet). ImageBytes returns the pixel bytes
// produced (RowBytes a row).
#include "imaging/formats/rle_codec.h"

class TzalImageTargaRLE : public TzalImageRLE {
public:
    TzalImageTargaRLE();

    void SetImage(platform::HBITMAP handle) override;
    void SetTopDown(bool value) override;
    void Clear() override;
    TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) override;
    TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) override;

    uint32_t RowBytes() const { return rowBytes_; }
    int PixelBytes() const { return elementBytes_; }
    bool Done() const { return row_ < 0 || row_ >= height_; }
    bool InPacket() const { return literalLeft_ > 0; }

private:
    uint32_t CodeRow(const uint8_t* row, uint8_t* out);
    // Stores one pixel at the position and moves on (to the next row too).
    void PutPixel(const uint8_t* pixel);

    uint32_t rowBytes_ = 0;
    int32_t literalLeft_ = 0;  // pixels still owed by a literal packet
};
