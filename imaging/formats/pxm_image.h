#pragma once
// The portable bitmap family: PBM (1-bit, 1 = black), PGM (8-bit grey) and
// PPM (24-bit RGB), each as text ("P1".."P3") or binary ("P4".."P6"). One
// class serves the three formats; the format it is made for decides what
// may be written, while any of the six variants is read. The variant
// travels as the compression value.
//
// Reading follows the format's own rules rather than a line layout: any
// white space separates numbers, comments may stand anywhere in the header,
// text lines may be of any length, and samples are scaled from the file's
// maximum value (up to 65535, two bytes a sample above 255) to 0..255.
#include "imaging/formats/image_file.h"
#include "imaging/model/image_types.h"

#include <string>

class PnmReader;

class TzalPxMImage : public TzalImageFile {
public:
    explicit TzalPxMImage(TzalFileFormat format);

    TzalFileFormat FileFormat() const { return fileFormat_; }

    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

protected:
    // Header after the magic: width, height and (PGM, PPM) the maximum value.
    bool ReadHeader(PnmReader& reader);
    bool ReadSamples(PnmReader& reader);
    // Chooses the variant and checks that it suits both the image and the
    // format; writes the header lines.
    bool WriteHeader();
    void WriteSamples();

private:
    bool ReadBitmapRows(PnmReader& reader);
    bool ReadByteRows(PnmReader& reader, int channels);
    bool ReadTextBits(PnmReader& reader);
    bool ReadTextSamples(PnmReader& reader, int channels);
    void WriteText(const std::string& text);

    // Bytes of binary samples read at a time.
    static constexpr int64_t kRowPiece = 65536;

    TzalFileFormat fileFormat_;
    uint32_t maxValue_ = 255;
    // Sample value to byte, for the file's maximum value.
    std::vector<uint8_t> scale_;
};
