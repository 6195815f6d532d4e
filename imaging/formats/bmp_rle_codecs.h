#pragma once
// The run-length codes of BMP files: RLE8 (one byte a pixel) and RLE4 (two
// pixels a byte, high nibble first). Both code the whole bitmap in one
// Compress call and decode the whole coded block in one Decompress call,
// bottom row first.
//
// Decoding stays inside the bitmap whatever the data say: pixels of a run,
// literal or delta beyond the row's width are dropped, and a row or delta
// past the last row ends decoding. Data that end inside a packet, or before
// the last row is reached without an end-of-bitmap code, give EC_ENDOFDATA;
// the pixels decoded so far stay.
#include "imaging/formats/rle_codec.h"

class TzalImageBmpRLE : public TzalImageRLE {
public:
    void SetImage(platform::HBITMAP handle) override;
    void Clear() override;
    // The bound section's pixels are all zero, as those of a section just
    // created are: decoding then leaves the pixels the codes skip as they
    // are. Otherwise the first Decompress clears the whole section, which
    // for a huge picture that a few bytes of data barely start makes the
    // system back every page of it. SetImage forgets it.
    void SetImageZeroed() { zeroed_ = true; }
    // Count and imageBytes are left as given: the block is the whole image.
    TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) override;
    // Codes every remaining row; imageBytes returns ImageSize.
    TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) override;

protected:
    explicit TzalImageBmpRLE(int pixelBits);
    // Writes n pixels of a run (value as in the packet) at the position.
    virtual void PutRun(int32_t n, uint8_t value) = 0;
    // Writes n literal pixels from the packed bytes at src.
    virtual void PutLiteral(int32_t n, const uint8_t* src) = 0;
    // Codes one row into out; returns the bytes written.
    virtual uint32_t CodeRow(const uint8_t* row, uint8_t* out) = 0;
    // Worst-case coded bytes of one row.
    virtual uint32_t RowBound() const = 0;
    uint8_t* RowStart() const { return bits_ + size_t(row_) * longWidth_; }
    bool RowInside() const { return row_ >= 0 && row_ < height_; }

    int pixelBits_;

private:
    TzalErrorCode DecodeAll(const uint8_t* data, uint32_t count);
    bool started_ = false;
    bool zeroed_ = false;
};

class TzalImageRLE8 : public TzalImageBmpRLE {
public:
    TzalImageRLE8();

protected:
    void PutRun(int32_t n, uint8_t value) override;
    void PutLiteral(int32_t n, const uint8_t* src) override;
    uint32_t CodeRow(const uint8_t* row, uint8_t* out) override;
    uint32_t RowBound() const override { return 2 * uint32_t(width_) + 8; }
};

class TzalImageRLE4 : public TzalImageBmpRLE {
public:
    TzalImageRLE4();

protected:
    void PutRun(int32_t n, uint8_t value) override;
    void PutLiteral(int32_t n, const uint8_t* src) override;
    uint32_t CodeRow(const uint8_t* row, uint8_t* out) override;
    uint32_t RowBound() const override { return 2 * uint32_t((width_ + 1) / 2) + 8; }

private:
    void SetNibble(int32_t column, uint8_t value);
};
