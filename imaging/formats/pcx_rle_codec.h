#pragma once
// The run-length code of PCX files. A row is stored as plane lines of
// BytesPerLine bytes each: one plane at 1 and 8 bits, four one-bit planes
// at 4 bits (bit 0 first), and red, green, blue at 24 bits. Rows go from
// the top of the picture down (the PCX format sets TopDown again).
//
// BytesPerLine defaults to the plane's bytes rounded up to even, as PCX
// wants; the PCX format sets the header's value with SetBytesPerLine.
// Whatever it says, only the row's own pixels are written: bytes of a line
// beyond the row are consumed and dropped.
//
// Decompress is fed the file in blocks (8 x LongWidth bytes at a time) and
// may be called until Done(). Runs that cross the end of a line continue on
// the next line. A count byte whose data byte lies in the next block is
// returned unconsumed in Count. When the data end before Done(), the caller
// reports EC_ENDOFDATA. ImageBytes returns the line bytes decoded.
#include "imaging/formats/image_compress.h"

#include <vector>

class TzalImagePCXRLE : public TzalImageCompress {
public:
    TzalImagePCXRLE();

    void SetImage(platform::HBITMAP handle) override;
    void SetTopDown(bool value) override;
    void Clear() override;
    void SetBytesPerLine(uint32_t value) { bytesPerLine_ = value; }
    // 4-bit pixels packed two to a byte in one plane line, as the section
    // holds them (instead of four 1-bit planes). After SetImage.
    void SetPackedNibbles() {
        packedNibbles_ = bitCount_ == 4;
        if (packedNibbles_) planes_ = 1;
    }
    uint32_t BytesPerLine() const { return bytesPerLine_; }
    // Plane lines of a row, and the plane being coded (file order).
    int Planes() const { return planes_; }
    int Plane() const { return plane_; }
    bool Done() const { return row_ < 0 || row_ >= height_; }

    TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) override;
    TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) override;

private:
    bool Supported() const;
    uint8_t* RowStart() const { return bits_ + size_t(row_) * longWidth_; }
    // One decoded byte of the current plane line.
    void PutByte(uint8_t value);
    void NextRow();
    // The current plane line of the current row, as stored in the file.
    void GatherLine(uint8_t* line) const;
    uint32_t CodeLine(const uint8_t* line, uint8_t* out) const;

    uint32_t bytesPerLine_ = 0;
    int planes_ = 1;
    bool packedNibbles_ = false;
    int plane_ = 0;
    uint32_t lineByte_ = 0;
    std::vector<uint8_t> line_;
};
