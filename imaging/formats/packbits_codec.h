#pragma once
// PackBits, the byte-oriented run-length code of TIFF. Rows run from the
// top of the picture down; 24- and 32-bit pixels are coded red first, so
// red and blue are exchanged on the way in and out.
//
// Compress codes ImageBytes / LongWidth rows from the current row.
// Decompress takes one strip; a packet may continue on the next row (the
// rows of a strip form one byte sequence). Decoding stops at the end of the
// bitmap; data that end inside a packet give EC_ENDOFDATA, keeping the
// bytes that were there. ImageBytes returns the pixel bytes produced
// (RowBytes a row).
#include "imaging/formats/rle_codec.h"

class TzalImagePackBits : public TzalImageRLE {
public:
    TzalImagePackBits();

    void SetImage(platform::HBITMAP handle) override;
    TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) override;
    TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) override;

    // Bytes of pixel data in one row: (width x bit count + 7) div 8.
    uint32_t RowBytes() const { return rowBytes_; }
    // All rows produced.
    bool Done() const { return row_ < 0 || row_ >= height_; }

private:
    uint32_t CodeRow(const uint8_t* row, uint8_t* out);
    void EndRow();
    uint8_t* RowStart() const { return bits_ + size_t(row_) * longWidth_; }

    uint32_t rowBytes_ = 0;
};
