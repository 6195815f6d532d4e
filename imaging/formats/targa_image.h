#pragma once
// Truevision Targa: colour-mapped (8-bit indices), true-colour (15/16, 24
// and 32 bits) and grey images, uncompressed or run-length coded, with the
// version 2 footer and extension area through which the artist,
// description, date, software, version and pixel aspect travel.
//
// 1- and 4-bit sections are written as 8-bit colour-mapped images (the
// format has no such depths), and grey sections whose table is not the
// plain ramp are written colour-mapped, so the file shows the picture.
#include "imaging/formats/image_file.h"

#include <string>

class TzalTargaImage : public TzalImageFile {
public:
    static constexpr int kHeaderSize = 18;
    static constexpr int kExtensionSize = 495;
    static constexpr int kFooterSize = 26;

    struct Header {
        uint8_t idLength = 0;
        uint8_t colorMapType = 0;
        uint8_t imageType = 0;
        uint16_t colorMapFirst = 0;
        uint16_t colorMapLength = 0;
        uint8_t colorMapEntrySize = 0;
        uint16_t xOrigin = 0;
        uint16_t yOrigin = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t pixelDepth = 0;
        uint8_t descriptor = 0;
    };

    TzalTargaImage() = default;

    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

    const Header& FileHeader() const { return header_; }
    const std::string& ImageID() const { return imageId_; }

protected:
    bool ReadHeader();
    bool ReadPalette();
    // Looks for the version 2 footer; a missing or misplaced one is ignored.
    void ReadFooter();
    void ReadExtension(int64_t offset);
    // alpha: the fourth byte of 32-bit pixels is alpha (see alpha_byte.h).
    void WriteHeader(int bitCount, bool mapped, int mapEntries, bool alpha);
    void WritePalette(int entries);
    void WriteExtension(bool alpha);
    void WriteFooter(uint32_t extensionOffset);

private:
    bool ReadRawRows();
    bool ReadCodedRows();
    void WritePixels(platform::HBITMAP source, int bitCount);

    Header header_;
    std::string imageId_;
};
