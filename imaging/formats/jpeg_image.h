#pragma once
// JPEG files in the JFIF layout with codecs of our own: baseline, extended
// sequential and progressive Huffman-coded frames of 8-bit samples, grey or
// YCbCr. The reader produces an 8-bit grey or a 24-bit section; the writer
// codes sequential or progressive frames with Huffman tables optimised for
// the image.
#include "imaging/formats/huffman_jpeg.h"
#include "imaging/formats/image_file.h"
#include "imaging/formats/jpeg_component.h"
#include "imaging/formats/jpeg_huffman_lookup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class JpegBitReader;
class JpegBitWriter;

class TzalJPEGImage : public TzalImageFile {
public:
    TzalJPEGImage();
    ~TzalJPEGImage() override;

    TzalErrorCode CheckSignature(platform::TStream* stream) override;
    void LoadFromStream(platform::TStream* stream) override;
    void SaveToStream(platform::TStream* stream) override;

    // Chroma sampling of the writer: 0 by quality, 1 = 4:2:0, 2 = 4:2:2.
    uint8_t JPEGSampling() const { return jpegSampling_; }
    void SetJPEGSampling(uint8_t value) { jpegSampling_ = value; }

    // Readers that reduce the picture anyway (thumbnails) may have it
    // decoded at 1/2, 1/4 or 1/8 of its size through the transform: the
    // largest of these reductions that keeps it at least width x height.
    // 0 x 0, the default, reads at full size.
    void SetReducedScaleFloor(int32_t width, int32_t height) {
        scaleFloorWidth_ = width;
        scaleFloorHeight_ = height;
    }
    // Of the last frame read: its own size, and the reduction it was read at.
    int32_t FrameWidth() const { return width_; }
    int32_t FrameHeight() const { return height_; }
    int ScaleDenominator() const { return scaleDenominator_; }

    // The JFIF record of the last file read (or written).
    struct JfifRecord {
        char Identifier[5] = {};
        uint8_t VersionMajor = 0, VersionMinor = 0, Units = 0;
        uint16_t XDensity = 0, YDensity = 0;
        uint8_t ThumbWidth = 0, ThumbHeight = 0;
    };
    const JfifRecord& Jfif() const { return jfif_; }

    static constexpr int kMaxComponents = 3;
    // Every scan walks all the blocks of its components, even one whose few
    // bytes say "nothing here" for thousands of blocks at a time. The scans
    // of one frame may walk as many blocks as this many passes over the
    // whole frame: encoders' progressions take about five, so only files
    // made to stall a reader come near it. Decoding stops there with
    // EC_NOTSUPPORTED and keeps what the scans before gave.
    static constexpr uint64_t kMaxPasses = 64;

private:
    struct QuantTable {
        bool Defined = false;
        uint8_t PqTq = 0;
        std::array<uint16_t, 64> Entries{};  // zigzag order
    };
    struct HuffmanSlot {
        uint8_t ClassNumber = 0;
        std::array<uint8_t, 16> Bits{};
        std::unique_ptr<TzalHuffmanJPEG> Table;
        JpegHuffmanLookup Lookup;
        uint8_t LargestSymbol = 0;
        // Defined by the file with counts that form no usable code: an
        // error only for a scan that decodes with it.
        bool Bogus = false;
    };
    struct FrameComponentSpec {
        uint8_t Id = 0, Sampling = 0, Tq = 0;
    };

    // Reader (markers and segments).
    void ReadMarkers();
    bool ReadSegment(std::vector<uint8_t>& payload);
    void ReadFrame(uint16_t marker, const std::vector<uint8_t>& s);
    void ChooseScale();
    void ReadHuffmanTables(const std::vector<uint8_t>& s);
    void ReadQuantTables(const std::vector<uint8_t>& s);
    void ReadApplication(uint16_t marker, const std::vector<uint8_t>& s);
    void DefineTable(HuffmanSlot& slot, const uint8_t* values, int count);
    void DefineMissingStandardTable(int tableClass, int number);
    void DecideColourSpace();
    void ReadComment(const std::vector<uint8_t>& s);
    void ReadScan(const std::vector<uint8_t>& s);
    bool ReadScanHeader(const std::vector<uint8_t>& s);
    TzalJPEGComponent* FindScanComponent(int i, uint8_t id) const;
    bool BindScanTables(TzalJPEGComponent& c, uint8_t tables);
    bool PlanScanMemory(bool stream);
    uint64_t ScanBlocks() const;
    uint64_t FrameBlocks() const;
    TzalJPEGComponent* ComponentById(uint8_t id, bool create);
    void FinishImage();

    // Reader (entropy-coded data).
    void DecodeScan();
    bool Restart(JpegBitReader& in);
    bool ReportProgress(int row, int rows);
    template <typename BlockFn>
    bool WalkScan(JpegBitReader& in, BlockFn&& block, bool streamOut);
    void EmitMCURows(int mcuRow, int mcuRows, bool fromGrid);

    // Writer.
    void MakeQuantTables();
    void WriteQuantTables();
    void WriteHuffmanTables(bool dc, bool ac, int scanCount);
    void WriteHeaders();
    void PrepareTables();
    void ConvertStrip(int strip);
    // One row of 24- or 32-bit pixels into Y, Cb and Cr; next is the row
    // converted after it, or null.
    void ConvertRow(const uint8_t* in, const uint8_t* next, uint8_t* y, uint8_t* cb, uint8_t* cr);
    void EncodeSequential(JpegBitWriter& out);
    void EncodeProgressive(JpegBitWriter& out);
    struct ScanSpec {
        uint16_t Mask;
        uint8_t Al, Ah, Ss, Se;
    };
    void EncodeScan(JpegBitWriter& out, const ScanSpec& scan);
    void WriteScanHeader(const ScanSpec& scan, bool dcTables, bool acTables);

    uint8_t jpegSampling_ = 1;
    // Symbol counts and codes of the writer's tables (DC 0, DC 1, AC 0, AC 1).
    struct EncoderTables {
        uint32_t freq[4][257];
        uint32_t code[4][256];
        uint8_t size[4][256];
    };
    std::unique_ptr<EncoderTables> tables_;
    // Writer: grey levels, or Y, Cb and Cr, of the colour table's entries.
    uint8_t greyLevel_[256] = {}, palY_[256] = {}, palCb_[256] = {}, palCr_[256] = {};

    // Frame.
    bool haveFrame_ = false;
    bool progressive_ = false;
    uint8_t precision_ = 8;
    uint16_t height_ = 0, width_ = 0;
    // Reader: the section's size, the frame's divided by scaleDenominator_.
    int32_t scaleFloorWidth_ = 0, scaleFloorHeight_ = 0;
    int scaleDenominator_ = 1;
    int outWidth_ = 0, outHeight_ = 0;
    uint8_t componentCount_ = 0;
    std::array<FrameComponentSpec, kMaxComponents> frameSpecs_{};
    std::array<QuantTable, 4> quant_{};
    std::array<HuffmanSlot, 8> huffman_{};  // DC 0..3, AC 0..3
    std::array<std::unique_ptr<TzalJPEGComponent>, 4> components_{};
    std::array<TzalJPEGComponent*, kMaxComponents> frameComponents_{};

    // Scan.
    uint8_t scanComponentCount_ = 0;
    uint64_t blocksWalked_ = 0;  // by the frame's scans so far
    std::array<TzalJPEGComponent*, kMaxComponents> scanComponents_{};
    bool interleaved3_ = false;
    uint8_t ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;

    // Geometry and restart state.
    int hMax_ = 1, vMax_ = 1, mcusAcross_ = 0, mcusDown_ = 0;
    uint16_t restartInterval_ = 0;
    uint32_t mcuCounter_ = 0;
    int nextRestart_ = 0;

    // How the pixels reach the section: streamed while the one sequential
    // scan of all components decodes, or from the coefficient grids at the
    // end (progressive and multi-scan sequential frames).
    bool streamed_ = false;
    bool gridMode_ = false;
    bool jfifRead_ = false;
    JfifRecord jfif_;
    // What says how three components are coded, as the reference decoder
    // weighs it when the first scan starts: a JFIF APP0 segment means
    // YCbCr; else an Adobe APP14 segment's transform (0 RGB, others
    // YCbCr); else the component identifiers 'R', 'G', 'B' mean RGB.
    bool sawJfifApp0_ = false, sawAdobe_ = false;
    uint8_t adobeTransform_ = 0;
    bool colourDecided_ = false;
    bool rgb_ = false;
    // The reader's colour terms of one chroma line (blue, green, red).
    std::vector<int16_t> chromaTerms_;
};

std::unique_ptr<TzalImageFile> NewJPEGImage(uint8_t sampling);
