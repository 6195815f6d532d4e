// The reading half of TzalJPEGImage: the marker loop and the segments.
// The entropy-coded data are decoded in jpeg_scan_decoder.cpp.
#include "imaging/formats/jpeg_image.h"

#include "imaging/formats/jpeg_color.h"
#include "imaging/model/caught_error.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <new>

using namespace platform;

namespace {

// The stream ended inside a segment or between segments.
struct EndOfFile {};

}  // namespace

TzalJPEGImage::TzalJPEGImage() { bufferStream_.SetBigEndian(true); }

std::unique_ptr<TzalImageFile> NewJPEGImage(uint8_t sampling) {
    auto image = std::make_unique<TzalJPEGImage>();
    image->SetJPEGSampling(sampling);
    return image;
}

TzalErrorCode TzalJPEGImage::CheckSignature(TStream* stream) {
    if (TzalImageFile::CheckSignature(stream) != EC_FILEFORMAT) return error_;
    try {
        // Read through the attached buffer when there is one, so that its
        // view of the stream stays valid.
        const int64_t at = bufferStream_.Position();
        if (bufferStream_.Stream() == stream) {
            bufferStream_.SetPosition(startOffset_);
            uint8_t sig[2] = {0, 0};
            const int64_t got = bufferStream_.Read(sig, 2);
            bufferStream_.SetPosition(at);
            if (got == 2 && sig[0] == 0xFF && sig[1] == 0xD8) error_ = EC_OK;
        } else {
            uint8_t sig[2] = {0, 0};
            const int64_t got = stream->Read(sig, 2);
            stream->SetPosition(startOffset_);
            if (got == 2 && sig[0] == 0xFF && sig[1] == 0xD8) error_ = EC_OK;
        }
    } catch (...) {
        // Unreadable: not ours (the code stays EC_FILEFORMAT), unless
        // memory ran out.
        error_ = CaughtErrorCode(error_);
    }
    return error_;
}

void TzalJPEGImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    bufferStream_.SetBigEndian(true);
    if (CheckSignature(stream) != EC_OK) return;
    compression_ = CP_JPEG_STANDARD;
    haveFrame_ = progressive_ = streamed_ = gridMode_ = jfifRead_ = false;
    sawJfifApp0_ = sawAdobe_ = colourDecided_ = rgb_ = false;
    adobeTransform_ = 0;
    scaleDenominator_ = 1;
    blocksWalked_ = 0;
    for (auto& c : components_) c.reset();
    frameComponents_.fill(nullptr);
    restartInterval_ = 0;
    try {
        bufferStream_.SetPosition(startOffset_);
        uint8_t soi[2] = {0, 0};
        if (bufferStream_.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) {
            error_ = EC_FILEFORMAT;
        } else {
            ReadMarkers();
        }
    } catch (const EndOfFile&) {
        error_ = EC_ENDOFFILE;
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    try {
        FinishImage();
    } catch (...) {
        if (error_ == EC_OK) error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    try {
        stream->SetPosition(bufferStream_.Position());
    } catch (...) {
    }
}

// Reads a whole segment after its marker; its length counts itself.
bool TzalJPEGImage::ReadSegment(std::vector<uint8_t>& payload) {
    uint8_t len[2];
    if (bufferStream_.Read(len, 2) != 2) throw EndOfFile{};
    const int length = (len[0] << 8) | len[1];
    if (length < 2) {
        error_ = EC_READFILE;
        return false;
    }
    payload.resize(size_t(length - 2));
    if (length > 2 && bufferStream_.Read(payload.data(), length - 2) != length - 2) throw EndOfFile{};
    return true;
}

void TzalJPEGImage::ReadMarkers() {
    std::vector<uint8_t> segment;
    auto nextMarker = [&]() -> uint16_t {
        // Zero words between segments are skipped; any other non-marker
        // word ends the read.
        for (;;) {
            uint8_t w[2];
            if (bufferStream_.Read(w, 2) != 2) throw EndOfFile{};
            const uint16_t word = uint16_t((w[0] << 8) | w[1]);
            if (word == 0) continue;
            if (word < 0xFF00) {
                error_ = EC_FILEFORMAT;
                return 0;
            }
            return word;
        }
    };
    uint16_t marker = nextMarker();
    while (error_ == EC_OK && marker != 0xFFD9) {
        switch (marker) {
        case 0xFF01:
            break;
        case 0xFFC0:
        case 0xFFC1:
        case 0xFFC2:
            if (ReadSegment(segment)) ReadFrame(marker, segment);
            break;
        case 0xFFC3:
            error_ = EC_JFIF_LOSSLESS;
            break;
        case 0xFFC5:
            error_ = EC_JFIF_DIFFSEQUENTIAL;
            break;
        case 0xFFC6:
            error_ = EC_JFIF_DIFFPROGRESSIVE;
            break;
        case 0xFFC7:
            error_ = EC_JFIF_DIFFLOSSLESS;
            break;
        case 0xFFC9:
        case 0xFFCA:
        case 0xFFCB:
        case 0xFFCC:
        case 0xFFCD:
        case 0xFFCE:
        case 0xFFCF:
            error_ = EC_ARITHMETIC;
            break;
        case 0xFFC4:
            if (ReadSegment(segment)) ReadHuffmanTables(segment);
            break;
        case 0xFFDA:
            if (ReadSegment(segment)) ReadScan(segment);
            break;
        case 0xFFDB:
            if (ReadSegment(segment)) ReadQuantTables(segment);
            break;
        case 0xFFDD:
            if (ReadSegment(segment)) {
                if (segment.size() != 2) error_ = EC_READFILE;
                else restartInterval_ = uint16_t((segment[0] << 8) | segment[1]);
            }
            break;
        case 0xFFDE:
            error_ = EC_JFIF_HIERARCHICAL;
            break;
        case 0xFFFE:
            if (ReadSegment(segment)) ReadComment(segment);
            break;
        case 0xFFFF:
            // A fill byte: read the marker again from its second 0xFF.
            bufferStream_.SetPosition(bufferStream_.Position() - 1);
            break;
        default:
            if (marker >= 0xFFD0 && marker <= 0xFFD7) {
                // A restart marker left after a scan's data carries nothing:
                // passed over, as other decoders do.
            } else if (marker == 0xFFD8) {
                error_ = EC_FILEFORMAT;  // a second start of image
            } else if (marker >= 0xFFE0 && marker <= 0xFFEF) {
                if (ReadSegment(segment)) ReadApplication(marker, segment);
            } else {
                ReadSegment(segment);  // skipped by its length
            }
            break;
        }
        if (error_ != EC_OK) break;
        marker = nextMarker();
    }
    // An end of image before any image data: nothing was read.
    if (error_ == EC_OK && blocksWalked_ == 0) error_ = EC_FILEFORMAT;
}

TzalJPEGComponent* TzalJPEGImage::ComponentById(uint8_t id, bool create) {
    for (auto& c : components_)
        if (c && c->Id() == id) return c.get();
    if (!create) return nullptr;
    for (auto& c : components_)
        if (!c) {
            c = std::make_unique<TzalJPEGComponent>(id, &bufferStream_);
            return c.get();
        }
    return nullptr;
}

void TzalJPEGImage::ReadFrame(uint16_t marker, const std::vector<uint8_t>& s) {
    if (haveFrame_) {
        // One frame per file: a second one would resize what was decoded.
        error_ = EC_DUPLICATESCAN;
        return;
    }
    if (s.size() < 6) {
        error_ = EC_READFILE;
        return;
    }
    interlaced_ = marker != 0xFFC2;
    progressive_ = marker == 0xFFC2;
    if (progressive_) compression_ = CP_JPEG_PROGRESSIVE;
    precision_ = s[0];
    height_ = uint16_t((s[1] << 8) | s[2]);
    width_ = uint16_t((s[3] << 8) | s[4]);
    componentCount_ = s[5];
    if (componentCount_ != 1 && componentCount_ != 3) {
        error_ = EC_JFIF_COMPONENTCOUNT;
        return;
    }
    // The length must be what the count says: anything else is a segment
    // that was damaged or cut.
    if (s.size() != 6 + 3 * size_t(componentCount_)) {
        error_ = EC_READFILE;
        return;
    }
    hMax_ = vMax_ = 1;
    for (int i = 0; i < componentCount_; ++i) {
        FrameComponentSpec& spec = frameSpecs_[i];
        spec.Id = s[6 + 3 * i];
        spec.Sampling = s[7 + 3 * i];
        spec.Tq = s[8 + 3 * i];
        if (ComponentById(spec.Id, false)) {
            error_ = EC_JFIF_COMPONENTID;  // two components with one identifier
            return;
        }
        TzalJPEGComponent* c = ComponentById(spec.Id, true);
        frameComponents_[i] = c;
        c->H = spec.Sampling >> 4;
        c->V = spec.Sampling & 15;
        c->Tq = spec.Tq;
        if (c->H == 0 || c->V == 0) {
            error_ = EC_JFIF_ZEROFREQUENCY;
            return;
        }
        if (c->H > 4) error_ = EC_JFIF_HFRACTION;
        if (c->V > 4) error_ = EC_JFIF_VFRACTION;
        if (spec.Tq > 3) error_ = EC_JFIF_COMPONENTID;
        if (error_ != EC_OK) return;
        // A single component is coded block by block whatever it declares.
        if (componentCount_ == 1) c->H = c->V = 1;
        hMax_ = std::max(hMax_, c->H);
        vMax_ = std::max(vMax_, c->V);
    }
    // Chroma is repeated by whole factors: each must divide the largest.
    for (int i = 0; i < componentCount_; ++i) {
        if (hMax_ % frameComponents_[i]->H != 0) error_ = EC_JFIF_HFRACTION;
        else if (vMax_ % frameComponents_[i]->V != 0) error_ = EC_JFIF_VFRACTION;
    }
    if (error_ != EC_OK) return;
    if (precision_ != 8) {
        error_ = EC_BITDEPTH;
        return;
    }
    if (width_ == 0 || height_ == 0) {
        error_ = EC_NOTSUPPORTED;  // the height would follow in a DNL segment
        return;
    }
    mcusAcross_ = (width_ + 8 * hMax_ - 1) / (8 * hMax_);
    mcusDown_ = (height_ + 8 * vMax_ - 1) / (8 * vMax_);
    ChooseScale();
    for (int i = 0; i < componentCount_; ++i) {
        TzalJPEGComponent& c = *frameComponents_[i];
        c.SetGeometry(hMax_, vMax_, mcusAcross_, mcusDown_, width_, height_);
        // At a reduced scale a subsampled component is transformed to more
        // samples a block than the others, as far as the block allows, and
        // repeated that much less: its samples then cover the same pixels
        // as the others', and each output pixel gets the chroma of its own
        // part of the picture.
        const int more = std::gcd(std::gcd(c.HFactor, c.VFactor), scaleDenominator_);
        c.BlockSize = 8 / scaleDenominator_ * more;
        c.HFactor /= more;
        c.VFactor /= more;
    }

    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    h = BITMAPINFOHEADER{};
    h.biWidth = outWidth_;
    h.biHeight = outHeight_;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(componentCount_ == 1 ? 8 : 24);
    if (jfifRead_ && (jfif_.Units == 1 || jfif_.Units == 2)) {
        const double perMeter = jfif_.Units == 1 ? 1.0 / 0.0254 : 100.0;
        h.biXPelsPerMeter = int32_t(Round(jfif_.XDensity * perMeter));
        h.biYPelsPerMeter = int32_t(Round(jfif_.YDensity * perMeter));
    }
    if (componentCount_ == 1) MakeGreyPalette(CC_GREY);
    // A progressive picture is written only once its last scan is in: its
    // section is made then, after the DC planes have gone back into the
    // grids, so that the read never holds the section and the planes.
    if (progressive_ ? !SectionFits() : !CreateDIB()) return;
    longWidth_ = int32_t(DibRowBytes(outWidth_, h.biBitCount));
    ColorTables();
    haveFrame_ = true;
}

void TzalJPEGImage::ChooseScale() {
    scaleDenominator_ = 1;
    if (scaleFloorWidth_ > 0 && scaleFloorHeight_ > 0) {
        for (int d : {8, 4, 2}) {
            if ((width_ + d - 1) / d >= scaleFloorWidth_ && (height_ + d - 1) / d >= scaleFloorHeight_) {
                scaleDenominator_ = d;
                break;
            }
        }
    }
    outWidth_ = (width_ + scaleDenominator_ - 1) / scaleDenominator_;
    outHeight_ = (height_ + scaleDenominator_ - 1) / scaleDenominator_;
}

void TzalJPEGImage::ReadHuffmanTables(const std::vector<uint8_t>& s) {
    size_t p = 0;
    while (p < s.size() && error_ == EC_OK) {
        const uint8_t classNumber = s[p++];
        const int tableClass = (classNumber >> 4) != 0 ? 1 : 0;
        const int number = classNumber & 15;
        if (number > 3) {
            error_ = EC_JFIF_HUFFMANTABLES;
            return;
        }
        if (p + 16 > s.size()) {
            error_ = EC_READFILE;
            return;
        }
        HuffmanSlot& slot = huffman_[tableClass * 4 + number];
        slot.ClassNumber = classNumber;
        int count = 0;
        for (int i = 0; i < 16; ++i) count += (slot.Bits[i] = s[p + i]);
        p += 16;
        if (count > 256) {
            error_ = EC_HUFFMANCODECOUNT;
            return;
        }
        if (p + size_t(count) > s.size()) {
            error_ = EC_READFILE;
            return;
        }
        DefineTable(slot, s.data() + p, count);
        p += size_t(count);
    }
}

// The slot's Bits are set; its symbols follow.
void TzalJPEGImage::DefineTable(HuffmanSlot& slot, const uint8_t* values, int count) {
    if (!slot.Table) {
        slot.Table = std::make_unique<TzalHuffmanJPEG>();
        slot.Table->ReadBits = [this](uint16_t n) { return int(bufferStream_.ReadBits(n)); };
    }
    slot.LargestSymbol = 0;
    for (int i = 0; i < count; ++i) {
        slot.Table->SetValue(i, values[i]);
        slot.LargestSymbol = std::max(slot.LargestSymbol, values[i]);
    }
    // Counts that fill the code space (or more) are kept as a bogus table:
    // a scan that decodes with it is refused, while a file that only
    // defines it, or replaces it before use, reads as the reference
    // decoder reads it.
    const bool built = slot.Table->BuildDecodeTables(count, slot.Bits.data()) == EC_OK;
    slot.Bogus = !(built && slot.Lookup.Build(slot.Bits.data(), values, count));
}

namespace {

// The example tables of the standard (Annex K.3), which files cut from
// motion sequences leave out.
struct StandardTable {
    uint8_t bits[16];
    uint8_t values[162];
};
const StandardTable kStandardTables[4] = {
    // DC 0 (luminance), DC 1 (chrominance)
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    // AC 0 (luminance)
    {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
     {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
      0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
      0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
      0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
      0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
      0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
      0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
      0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
      0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
    // AC 1 (chrominance)
    {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
     {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
      0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
      0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
      0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
      0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
      0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
      0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
      0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
      0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
};

}  // namespace

// A sequential scan may use tables 0 and 1 without defining them: they are
// then the standard's examples, as the reference decoder takes them.
// Progressive scans must define theirs.
void TzalJPEGImage::DefineMissingStandardTable(int tableClass, int number) {
    if (progressive_ || number > 1) return;
    HuffmanSlot& slot = huffman_[tableClass * 4 + number];
    if (slot.Lookup.Defined() || slot.Bogus) return;
    const StandardTable& t = kStandardTables[tableClass * 2 + number];
    int count = 0;
    for (int i = 0; i < 16; ++i) count += (slot.Bits[i] = t.bits[i]);
    slot.ClassNumber = uint8_t(tableClass << 4 | number);
    DefineTable(slot, t.values, count);
}

void TzalJPEGImage::ReadQuantTables(const std::vector<uint8_t>& s) {
    size_t p = 0;
    while (p < s.size() && error_ == EC_OK) {
        const uint8_t pqtq = s[p++];
        const int pq = pqtq >> 4, tq = pqtq & 15;
        if (tq > 3) {
            error_ = EC_JFIF_COMPONENTID;
            return;
        }
        if (pq > 1) {
            error_ = EC_NOTSUPPORTED;
            return;
        }
        const size_t bytes = pq == 0 ? 64 : 128;
        if (p + bytes > s.size()) {
            error_ = EC_READFILE;
            return;
        }
        QuantTable& t = quant_[tq];
        t.PqTq = pqtq;
        for (int k = 0; k < 64; ++k)
            t.Entries[k] = pq == 0 ? s[p + k] : uint16_t((s[p + 2 * k] << 8) | s[p + 2 * k + 1]);
        t.Defined = true;
        p += bytes;
    }
}

void TzalJPEGImage::ReadApplication(uint16_t marker, const std::vector<uint8_t>& s) {
    if (marker == 0xFFEE && s.size() >= 12 && std::memcmp(s.data(), "Adobe", 5) == 0) {
        sawAdobe_ = true;
        adobeTransform_ = s[11];
    }
    // The JFIF record is an APP0 segment that names itself JFIF: an Exif
    // APP1 may come first, and a JFIF-named segment of another kind is no
    // record (the reference decoder takes neither). A later one replaces
    // it, as there, until the frame header has taken its resolution.
    if (marker != 0xFFE0 || s.size() < 14 || std::memcmp(s.data(), "JFIF\0", 5) != 0) return;
    sawJfifApp0_ = true;
    if (haveFrame_) return;
    jfifRead_ = true;
    std::memcpy(jfif_.Identifier, s.data(), 5);
    jfif_.VersionMajor = s[5];
    jfif_.VersionMinor = s[6];
    jfif_.Units = s[7];
    jfif_.XDensity = uint16_t((s[8] << 8) | s[9]);
    jfif_.YDensity = uint16_t((s[10] << 8) | s[11]);
    jfif_.ThumbWidth = s[12];
    jfif_.ThumbHeight = s[13];
    if (!imageInfo_) return;
    imageInfo_->SetVersion(jfif_.VersionMajor + jfif_.VersionMinor / 10.0);
    switch (jfif_.Units) {
    case 1:
    case 2:
        imageInfo_->SetUnits(jfif_.Units == 1 ? UN_INCH : UN_CENTIMETER);
        imageInfo_->SetXResolution(jfif_.XDensity);
        imageInfo_->SetYResolution(jfif_.YDensity);
        break;
    case 0:
        imageInfo_->SetUnits(UN_NONE);
        imageInfo_->SetPixelWidth(int16_t(std::min<int>(jfif_.XDensity, 32767)));
        imageInfo_->SetPixelHeight(int16_t(std::min<int>(jfif_.YDensity, 32767)));
        break;
    default:
        break;
    }
}

void TzalJPEGImage::ReadComment(const std::vector<uint8_t>& s) {
    if (!imageInfo_) return;
    size_t n = s.size();
    // The writer ends the text with a zero byte; other writers do not.
    if (n > 0 && s[n - 1] == 0) --n;
    imageInfo_->SetDescription(std::string(reinterpret_cast<const char*>(s.data()), n));
}

void TzalJPEGImage::DecideColourSpace() {
    colourDecided_ = true;
    rgb_ = false;
    if (componentCount_ != 3 || sawJfifApp0_) return;
    if (sawAdobe_) {
        rgb_ = adobeTransform_ == 0;
        return;
    }
    rgb_ = frameSpecs_[0].Id == 'R' && frameSpecs_[1].Id == 'G' && frameSpecs_[2].Id == 'B';
}

void TzalJPEGImage::ReadScan(const std::vector<uint8_t>& s) {
    if (!ReadScanHeader(s)) return;
    for (int i = 0; i < scanComponentCount_; ++i) {
        TzalJPEGComponent* c = FindScanComponent(i, s[1 + 2 * i]);
        if (!c) {
            error_ = EC_JFIF_COMPONENTID;
            return;
        }
        scanComponents_[i] = c;
        if (!BindScanTables(*c, s[2 + 2 * i])) return;
    }
    // The one scan of all components of a sequential frame goes straight
    // to the section; anything else collects coefficients first.
    const bool stream = !progressive_ && !gridMode_ && !streamed_ && scanComponentCount_ == componentCount_;
    if (!PlanScanMemory(stream)) return;
    DecodeScan();
    if (stream) streamed_ = true;
}

// The scan header's counts and its spectral band and successive
// approximation; false (with the error set) when the scan cannot be read.
bool TzalJPEGImage::ReadScanHeader(const std::vector<uint8_t>& s) {
    if (!haveFrame_) {
        error_ = EC_JFIF_SOSBEFORESOF;
        return false;
    }
    if (!colourDecided_) DecideColourSpace();
    if (s.empty()) {
        error_ = EC_READFILE;
        return false;
    }
    const int ns = s[0];
    if (ns < 1 || ns > componentCount_) {
        error_ = EC_JFIF_COMPONENTCOUNT;
        return false;
    }
    if (s.size() != size_t(1 + 2 * ns + 3)) {
        error_ = EC_READFILE;
        return false;
    }
    scanComponentCount_ = uint8_t(ns);
    interleaved3_ = ns == 3;
    ss_ = s[1 + 2 * ns];
    se_ = s[2 + 2 * ns];
    ah_ = s[3 + 2 * ns] >> 4;
    al_ = s[3 + 2 * ns] & 15;
    if (progressive_) {
        if (se_ > 63 || ss_ > se_ || (ss_ == 0 && se_ != 0)) error_ = EC_JFIF_DCANDAC;
        else if (ss_ != 0 && ns != 1) error_ = EC_JFIF_COMPONENTCOUNT;  // AC scans hold one component
        else if (ah_ > 13 || al_ > 13) error_ = EC_JFIF_SUCCESSIVEAPPROX;
        else if (ah_ != 0 && al_ + 1 != ah_) error_ = EC_JFIF_SUCCESSIVEAPPROX;  // a refinement adds one bit
        return error_ == EC_OK;
    }
    // Sequential scans always cover the whole band.
    ss_ = 0;
    se_ = 63;
    ah_ = al_ = 0;
    return true;
}

// The scan's i-th component. Scan components follow the frame's order:
// the i-th is looked for from the frame's i-th on, as the reference
// decoder looks for it. A component named twice in one scan (2, 2, 3
// finds the frame's second twice) gives nullptr: the scan would decode it
// twice and leave another undecoded.
TzalJPEGComponent* TzalJPEGImage::FindScanComponent(int i, uint8_t id) const {
    TzalJPEGComponent* c = nullptr;
    for (int f = i; f < componentCount_ && !c; ++f)
        if (frameComponents_[f]->Id() == id) c = frameComponents_[f];
    for (int j = 0; j < i && c; ++j)
        if (scanComponents_[j] == c) c = nullptr;
    return c;
}

// Gives a scan component the Huffman tables its Td/Ta byte names (those
// the scan decodes with must be usable), its quantisation table and the
// scan's band.
bool TzalJPEGImage::BindScanTables(TzalJPEGComponent& c, uint8_t tables) {
    const bool needDC = !progressive_ || (ss_ == 0 && ah_ == 0);
    const bool needAC = !progressive_ || ss_ != 0;
    // A progressive scan names both tables but uses one or none; the
    // number of one it does not use is never looked at, as the reference
    // decoder reads such files.
    int td = tables >> 4, ta = tables & 15;
    if ((needDC && td > 3) || (needAC && ta > 3)) {
        error_ = EC_JFIF_HUFFMANTABLES;
        return false;
    }
    td &= 3;
    ta &= 3;
    DefineMissingStandardTable(0, td);
    DefineMissingStandardTable(1, ta);
    const HuffmanSlot& dc = huffman_[td];
    const HuffmanSlot& ac = huffman_[4 + ta];
    if ((needDC && dc.Bogus) || (needAC && ac.Bogus)) {
        error_ = EC_HUFFMANCODECOUNT;  // more codes than the lengths allow
        return false;
    }
    if ((needDC && !dc.Lookup.Defined()) || (needAC && !ac.Lookup.Defined()) || !quant_[c.Tq].Defined) {
        error_ = EC_JFIF_MISSINGTABLE;
        return false;
    }
    // A DC difference has at most 15 bits of size.
    if (needDC && dc.LargestSymbol > 15) {
        error_ = EC_JFIF_HUFFMANTABLES;
        return false;
    }
    c.DCTable = dc.Table.get();
    c.ACTable = ac.Table.get();
    c.DCLookup = &dc.Lookup;
    c.ACLookup = &ac.Lookup;
    c.Ss = ss_;
    c.Se = se_;
    c.Ah = ah_;
    c.Al = al_;
    c.SetInverseQuantTable(quant_[c.Tq].Entries.data());
    return true;
}

// Checks the scan against the memory and work caps and gives the
// components their buffers: a streamed scan its MCU rows, anything else
// the coefficient grids (all of them together within the section cap,
// checked before the first is allocated).
bool TzalJPEGImage::PlanScanMemory(bool stream) {
    if (!stream) {
        uint64_t gridBytes = 0;
        for (int f = 0; f < componentCount_; ++f) gridBytes += frameComponents_[f]->GridBytes();
        if (gridBytes > SectionByteCap()) {
            error_ = EC_MEMORY;
            return false;
        }
        gridMode_ = true;
    }
    blocksWalked_ += ScanBlocks();
    if (blocksWalked_ > kMaxPasses * FrameBlocks()) {
        error_ = EC_NOTSUPPORTED;
        return false;
    }
    for (int f = 0; f < componentCount_ && error_ == EC_OK; ++f) {
        TzalJPEGComponent* c = frameComponents_[f];
        bool inScan = false;
        for (int i = 0; i < scanComponentCount_; ++i) inScan |= scanComponents_[i] == c;
        if (stream) error_ = c->AllocateBuffers(false, false);
        else if (inScan || progressive_) error_ = c->AllocateBuffers(false, true);
        if (progressive_ && error_ == EC_OK) error_ = c->AllocateDcPlane();
    }
    return error_ == EC_OK;
}

// The blocks the current scan walks: whole MCUs when it interleaves
// components, the component's own blocks otherwise.
uint64_t TzalJPEGImage::ScanBlocks() const {
    if (scanComponentCount_ == 1)
        return uint64_t(scanComponents_[0]->CompBlocksAcross) * uint64_t(scanComponents_[0]->CompBlocksDown);
    uint64_t perMCU = 0;
    for (int i = 0; i < scanComponentCount_; ++i) perMCU += uint64_t(scanComponents_[i]->H) * scanComponents_[i]->V;
    return uint64_t(mcusAcross_) * uint64_t(mcusDown_) * perMCU;
}

uint64_t TzalJPEGImage::FrameBlocks() const {
    uint64_t blocks = 0;
    for (int f = 0; f < componentCount_; ++f)
        blocks += uint64_t(frameComponents_[f]->BlocksPerLine) * uint64_t(frameComponents_[f]->BlockLines);
    return blocks;
}
