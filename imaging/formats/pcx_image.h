#pragma once
// PC Paintbrush files: 1-bit and 8-bit images in one plane, 4-bit images as
// four 1-bit planes and 24-bit images as red, green and blue planes, always
// run-length coded. The header's resolution travels in dots per inch.
// Versions 0 and 2 to 5 are read; version 5 is written, with the
// 256-colour palette after the image for one-plane images.
#include "imaging/formats/image_file.h"

class TzalPCXImage : public TzalImageFile {
public:
    static constexpr int kHeaderSize = 128;
    static constexpr int kPaletteSize = 769;  // marker byte 12 and 256 RGB entries
    static constexpr uint8_t kPaletteMarker = 12;

    struct Header {
        uint8_t manufacturer = 0;
        uint8_t version = 0;
        uint8_t encoding = 0;
        uint8_t bitsPerPixel = 0;
        uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        uint16_t hDpi = 0, vDpi = 0;
        uint8_t colorMap[48] = {};
        uint8_t planes = 0;
        uint16_t bytesPerLine = 0;
        uint16_t paletteInfo = 0;
    };

    TzalPCXImage() = default;

    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

    const Header& FileHeader() const { return header_; }

protected:
    bool ReadHeader();
    // The 256-colour palette after the coded image (or, when the marker is
    // not there, in the file's last 769 bytes).
    void ReadPalette();
    bool WriteHeader();
    void WritePalette();

private:
    Header header_;
};
