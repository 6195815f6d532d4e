#pragma once
// Silicon Graphics image files: 8-bit grey, 24-bit RGB and 32-bit RGBA
// images with one byte a channel, stored verbatim (channel after channel,
// rows bottom up) or run-length coded with a table of row offsets and
// lengths. The file is big-endian.
//
// Grey images are written through their colour table, so an inverted grey
// image keeps its look.
#include "imaging/formats/image_file.h"

#include <vector>

class TzalSGIImage : public TzalImageFile {
public:
    static constexpr int kHeaderSize = 512;
    static constexpr uint16_t kMagic = 474;

    struct Header {
        uint8_t storage = 0;
        uint8_t bytesPerChannel = 0;
        uint16_t dimension = 0;
        uint16_t xSize = 0;
        uint16_t ySize = 0;
        uint16_t zSize = 0;
        uint32_t colorMap = 0;
    };

    TzalSGIImage();

    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

    const Header& FileHeader() const { return header_; }

protected:
    bool ReadHeader();
    bool WriteHeader();

private:
    bool ReadVerbatim();
    bool ReadCoded();
    void WriteVerbatim(const uint8_t* bits);
    void WriteCoded(platform::HBITMAP source);
    // DIB byte of file channel c.
    int ChannelOffset(int c) const;

    Header header_;
};
