#pragma once
// Windows and OS/2 bitmap files (bmp, rle, dib). Reads the 12-byte OS/2 1.x
// header, the 40-byte information header and its longer successors (52, 56,
// 108 and 124 bytes; 16 and 64 bytes of OS/2 2.x), uncompressed,
// RLE4, RLE8 and bit-field pixels, bottom-up and top-down rows. Writes the
// 40-byte header, uncompressed at every depth or RLE4 / RLE8 at 4 / 8 bits.
//
// Bit fields: 16-bit 5-5-5 and 32-bit 8-8-8 masks keep their depth; any
// other masks (5-6-5 among them) give a 24-bit section with each channel
// scaled to 8 bits. Top-down rows are turned into the bottom-up section.
//
// Codes: no "BM" or an unknown header size EC_FILEFORMAT; a short header or
// colour table EC_READFILE; short pixel data EC_ENDOFFILE (the rows read are
// kept); RLE data that end early the codec's EC_ENDOFDATA; a bit count
// other than 1, 4, 8, 15, 16, 24, 32 EC_BITDEPTH; JPEG or PNG pixels, an
// unknown compression, or a compression that does not fit the bit count
// EC_DECOMPRESSION. Saving with a compression other than none, RLE4 on a
// 4-bit or RLE8 on an 8-bit image gives EC_COMPRESSION and writes nothing.
#include "imaging/formats/image_file.h"

#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct TzalBmpFileHeader {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(TzalBmpFileHeader) == 14);

class TzalBmpImage : public TzalImageFile {
public:
    static constexpr uint16_t kSignature = 0x4D42;  // "BM"

    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

    // Reads the information header at StartOffset + 14 into BitmapInfo and
    // the metadata; sets Compression.
    virtual TzalErrorCode ReadInfoHeader();
    // Writes the 14-byte file header and the 40-byte information header.
    virtual TzalErrorCode WriteFileHeader();

    const TzalBmpFileHeader& FileHeader() const { return fileHeader_; }
    bool CoreHeader() const { return coreHeader_; }

private:
    enum class PixelLayout { Plain, Masks };

    bool ReadColorTable();
    int64_t PixelDataStart() const;
    void ReadPlainRows();
    void ReadMaskedRows();
    void ReadRunLengthData();
    bool SaveCompressionFits() const;

    TzalBmpFileHeader fileHeader_;
    bool coreHeader_ = false;
    uint32_t headerSize_ = 0;
    uint32_t fileCompression_ = 0;
    int fileBitCount_ = 0;
    bool topDown_ = false;
    PixelLayout layout_ = PixelLayout::Plain;
    uint32_t masks_[3] = {0, 0, 0};
    uint32_t maskBytes_ = 0;  // masks stored after a 40-byte header
    uint32_t tableEntries_ = 0;
    std::vector<uint8_t> coded_;  // RLE data of a save
};
