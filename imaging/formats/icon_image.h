#pragma once
// Windows icon files (ico): the colour bitmap of the first image. The AND
// mask is not read, so the image carries no transparency; further images
// are not read (GetNumberOfImages stays 1).
//
// The first entry must be a DIB with a 40-byte header lying inside the
// file (else EC_READFILE, or EC_FILEFORMAT for another header size); an
// entry stored as PNG gives EC_NOTSUPPORTED; short pixel data EC_ENDOFFILE.
// There is no icon writer: saving gives EC_NOTSUPPORTED and leaves no file.
#include "imaging/formats/image_file.h"

#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct TzalIconDir {
    uint16_t Reserved = 0;
    uint16_t Type = 0;
    uint16_t Count = 0;
};
struct TzalIconDirEntry {
    uint8_t Width = 0;
    uint8_t Height = 0;
    uint8_t ColorCount = 0;
    uint8_t Reserved = 0;
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    uint32_t BytesInRes = 0;
    uint32_t ImageOffset = 0;
};
#pragma pack(pop)
static_assert(sizeof(TzalIconDir) == 6);
static_assert(sizeof(TzalIconDirEntry) == 16);

class TzalICONImage : public TzalImageFile {
public:
    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

    const TzalIconDir& IconDir() const { return iconDir_; }
    const std::vector<TzalIconDirEntry>& Entries() const { return entries_; }

private:
    void ReadFirstImage();

    TzalIconDir iconDir_;
    std::vector<TzalIconDirEntry> entries_;
};
