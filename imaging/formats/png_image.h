#pragma once
// Portable Network Graphics files, with an inflater and a deflater of our
// own. Reads depths 1, 2, 4 and 8 of every colour type PNG allows at them
// (grey, RGB, palette, grey+alpha, RGB+alpha), plain or Adam7-interlaced;
// alpha is blended over the bKGD colour. Writes 1-, 4- and 8-bit grey or
// palette images, 24-bit RGB and 32-bit RGBA, never interlaced.
#include "imaging/formats/image_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace png {
class Inflater;
class Deflater;
}  // namespace png

class TzalPNGImage : public TzalImageFile {
public:
    TzalPNGImage();
    ~TzalPNGImage() override;

    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

    static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Data bytes per IDAT chunk written.
    static constexpr size_t kIdatSize = 8192;

private:
    struct THeader {
        uint32_t Width = 0, Height = 0;
        uint8_t BitDepth = 0, ColorType = 0, CompressionMethod = 0, FilterMethod = 0, InterlaceMethod = 0;
    };
    struct TChunk {
        uint32_t Length = 0;
        std::string ChunkType;
        std::vector<uint8_t> Data;  // the chunk's data, without the type
        uint32_t CRC = 0;
    };

    // ---- reading ----
    bool ReadChunk();
    TzalErrorCode ReadHeader();
    TzalErrorCode DescribeBitmap();
    // The chunks after the header, up to IEND or the first failure.
    void ReadChunks();
    void ReadPalette();
    void ReadBackground();
    void ReadPhysical();
    void ReadText();
    void AddToDescription(const std::string& text);
    void ReadTime();
    // Collects the IDAT run starting with the current chunk and decodes it;
    // leaves the chunk that followed the run current.
    void ReadImageData();
    void DecodeRows(png::Inflater& inflater);
    void DecodePasses(png::Inflater& inflater);
    bool ReadRow(png::Inflater& inflater, std::vector<uint8_t>& row, size_t rowBytes);
    bool UnfilterRow(uint8_t* row, const uint8_t* prev, size_t rowBytes);
    void StoreRow(const uint8_t* row, uint32_t y);
    void StorePassRow(const uint8_t* row, uint32_t y, uint32_t firstColumn, uint32_t columnStep, uint32_t pixels);

    // ---- writing ----
    TzalErrorCode WriteHeader();
    void WritePalette();
    void WritePhysical();
    void WriteTime();
    void WriteText();
    void Deflate();
    void WriteChunk(const char* type, const uint8_t* data, size_t size);
    // The raw row r (top = 0) in PNG sample order.
    const uint8_t* SourceRow(uint32_t r, std::vector<uint8_t>& buffer, bool opaque) const;
    // Asks for row r's pixels ahead of SourceRow.
    void PrefetchSourceRow(uint32_t r) const;
    // Filters a row with `type` into out (None leaves out as it is) and
    // returns how cheap it looks to compress, or UINT64_MAX as soon as it
    // cannot beat `toBeat` (out is then incomplete). With `offAbove`,
    // scores the row against `prev` (see png::RowScore) and stores the
    // part of the cost that repeats it.
    uint64_t FilterAndEstimate(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                               uint64_t toBeat, uint64_t* offAbove = nullptr) const;

    THeader header_;
    TChunk chunk_;
    bool chunkTruncated_ = false;
    unsigned bytesPerPixel_ = 1;
    uint64_t rowBytes_ = 0;
    // bKGD: red, green, blue, grey; set by the first valid chunk.
    std::array<uint16_t, 4> background_{};
    bool backgroundRead_ = false;
    bool imageRead_ = false;
    // The description the text chunks make, while the chunks are read.
    std::string description_;
    bool descriptionStarted_ = false;
    int level_ = 3;
};
