// Reading one TIFF page: the directory that describes it, its colour table
// and its strips.
#include "imaging/formats/tiff_image.h"

#include "imaging/formats/fax_codecs.h"
#include "imaging/formats/fax_tables.h"
#include "imaging/formats/format_factories.h"
#include "imaging/formats/packbits_codec.h"
#include "imaging/model/caught_error.h"
#include "imaging/model/res_str.h"
#include "platform/rounding.h"

#include <algorithm>
#include <limits>
#include <new>

using namespace platform;

namespace {

enum : uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kFillOrder = 266,
    kDocumentName = 269,
    kImageDescription = 270,
    kMake = 271,
    kModel = 272,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfiguration = 284,
    kPageName = 285,
    kXPosition = 286,
    kYPosition = 287,
    kT4Options = 292,
    kT6Options = 293,
    kResolutionUnit = 296,
    kPageNumber = 297,
    kSoftware = 305,
    kArtist = 315,
    kHostComputer = 316,
    kColorMap = 320,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kCopyright = 33432,
};

bool IsFax(TzalCompress c) {
    return c == CP_MODHUFFMAN || c == CP_MODHUFFMAN_WORD || c == CP_CCITT3_1D || c == CP_CCITT3_2D ||
           c == CP_CCITT4;
}

void ReverseBits(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = fax::kReverseBits[p[i]];
}

int32_t ClampToInt32(double v) {
    if (!(v > 0)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(Round(v));
}

}  // namespace

std::unique_ptr<TzalImageFile> NewTIFFImage(bool invertBilevel) {
    return std::make_unique<TzalTIFFImage>(invertBilevel);
}

uint8_t* TzalTIFFImage::DibRow(int64_t pictureRow) const {
    return bits_ + size_t(Height() - 1 - pictureRow) * size_t(longWidth_);
}

void TzalTIFFImage::ReadResolution() {
    uint32_t unit = NumberTag(kResolutionUnit, 2).value_or(2);
    if (unit == 0 || unit == 1) unit = 2;  // "no unit" is read as inch
    uint32_t xn = 300, xd = 1, yn = 300, yd = 1, pxn = 0, pxd = 1, pyn = 0, pyd = 1;
    ReadRational(kXResolution, xn, xd);
    ReadRational(kYResolution, yn, yd);
    ReadRational(kXPosition, pxn, pxd);
    ReadRational(kYPosition, pyn, pyd);
    auto quotient = [](uint32_t n, uint32_t d) { return d > 0 ? double(n) / double(d) : 0.0; };
    double xr = quotient(xn, xd), yr = quotient(yn, yd), px = quotient(pxn, pxd), py = quotient(pyn, pyd);
    if (unit != 2 && unit != 3) xr = yr = px = py = 0;
    // Per metre, as the section's header counts.
    const double perMetre = unit == 3 ? 100.0 : 1.0 / 0.0254;
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    h.biXPelsPerMeter = ClampToInt32(xr * perMetre);
    h.biYPelsPerMeter = ClampToInt32(yr * perMetre);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    if (!imageInfo_) return;
    imageInfo_->SetUnits(unit == 3 ? UN_CENTIMETER : UN_INCH);
    imageInfo_->SetXResolution(xr);
    imageInfo_->SetYResolution(yr);
    imageInfo_->SetXPosition(px);
    imageInfo_->SetYPosition(py);
    imageInfo_->SetUnits(UN_METER);
    h.biXPelsPerMeter = ClampToInt32(imageInfo_->XResolution());
    h.biYPelsPerMeter = ClampToInt32(imageInfo_->YResolution());
}

void TzalTIFFImage::ReadMetadata() {
    if (!imageInfo_) return;
    try {
        std::string text;
        if (ReadText(kDocumentName, text)) imageInfo_->SetDocumentName(text);
        if (ReadText(kImageDescription, text)) imageInfo_->SetDescription(text);
        if (ReadText(kMake, text)) imageInfo_->SetMake(text);
        if (ReadText(kModel, text)) imageInfo_->SetModel(text);
        if (ReadText(kPageName, text)) imageInfo_->SetPageName(text);
        if (ReadText(kSoftware, text)) imageInfo_->SetSoftware(text);
        if (ReadText(kArtist, text)) imageInfo_->SetArtist(text);
        if (ReadText(kHostComputer, text)) imageInfo_->SetHostComputer(text);
        if (ReadText(kCopyright, text)) imageInfo_->SetCopyright(text);
        if (FindTag(kPageNumber)) imageInfo_->SetPageNumber(int32_t(TagValue(kPageNumber, 0)));
    } catch (const std::bad_alloc&) {
        throw;  // out of memory stops the read like any other step
    } catch (...) {
        // The text tags are a courtesy: a damaged one does not stop the read.
    }
}

bool TzalTIFFImage::ReadStripTags() {
    const TzalTIFFTag* offsets = FindTag(kStripOffsets);
    if (!offsets) {
        // Nothing to read: refusing beats showing a blank page as success.
        error_ = FindTag(kTileOffsets) ? EC_NOTSUPPORTED : EC_TIFFTAG;
        return false;
    }
    const int64_t height = Height();
    int64_t rps = NumberTag(kRowsPerStrip, 0).value_or(0);
    if (rps <= 0 || rps > height) rps = height;  // every strip holds the whole image
    rowsPerStrip_ = uint32_t(rps);
    // Strips past the last row (of the last plane) are never read.
    const uint64_t used = uint64_t((height + rps - 1) / rps) * (planarConfiguration_ == 2 ? 3 : 1);
    if (!ReadValues(*offsets, std::numeric_limits<uint32_t>::max(), stripOffsets_, used)) {
        error_ = EC_READFILE;
        return false;
    }
    stripCount_ = uint32_t(stripOffsets_.size());
    stripByteCounts_.clear();
    if (const TzalTIFFTag* counts = FindTag(kStripByteCounts)) {
        if (!ReadValues(*counts, std::numeric_limits<uint32_t>::max(), stripByteCounts_, used)) {
            error_ = EC_READFILE;
            return false;
        }
    }
    stripByteCounts_.resize(stripCount_, 0);  // missing counts: the whole rest
    stripRows_.resize(stripCount_);
    for (uint32_t i = 0; i < stripCount_; ++i) {
        const int64_t first = int64_t(i) * rps;
        stripRows_[i] = uint32_t(std::clamp<int64_t>(height - first, 0, rps));
    }
    return true;
}

void TzalTIFFImage::ReadDirectory() {
    error_ = ReadIFD();
    if (error_ != EC_OK) return;
    if (FindTag(kTileWidth) || FindTag(kTileLength) || FindTag(kTileOffsets) || FindTag(kTileByteCounts)) {
        error_ = EC_NOTSUPPORTED;  // tiled pages are not read
        return;
    }
    // A tag that holds one number is taken only with a count of one and an
    // integer type: its value field is otherwise an offset or part of a
    // list. The page's size and layout cannot do without theirs; the
    // others fall back to their defaults, as readers of TIFF generally do.
    samplesPerPixel_ = uint16_t(std::min<uint32_t>(NumberTag(kSamplesPerPixel, 1).value_or(1), 0xFFFF));
    if (samplesPerPixel_ == 0 || samplesPerPixel_ > 4) {
        error_ = EC_NOTSUPPORTED;
        return;
    }
    const TzalTIFFTag* bps = FindTag(kBitsPerSample);
    if (!bps || bps->TagCount <= 1) {
        const std::optional<uint32_t> bits = bps && bps->TagCount == 0 ? std::nullopt : NumberTag(kBitsPerSample, 1);
        if (!bits) {
            error_ = EC_TIFFTAG;
            return;
        }
        bitsPerSample_ = uint16_t(std::min<uint32_t>(*bits, 0xFFFF));
    } else {
        std::vector<uint32_t> values;
        if (!ReadValues(*bps, 16, values) ||
            !std::all_of(values.begin(), values.end(), [](uint32_t v) { return v == 8; })) {
            error_ = EC_NOTSUPPORTED;
            return;
        }
        bitsPerSample_ = 8;
    }
    t4Options_ = NumberTag(kT4Options, 0).value_or(0);
    t6Options_ = NumberTag(kT6Options, 0).value_or(0);
    const std::optional<uint32_t> compression = PerSampleNumberTag(kCompression, 1);
    if (!compression) {
        error_ = EC_TIFFTAG;
        return;
    }
    switch (*compression) {
    case 1: compression_ = CP_NONE; break;
    case 2: compression_ = CP_MODHUFFMAN; break;
    case 32771: compression_ = CP_MODHUFFMAN_WORD; break;
    case 3: compression_ = (t4Options_ & 1) ? CP_CCITT3_2D : CP_CCITT3_1D; break;
    case 4: compression_ = CP_CCITT4; break;
    case 5: SetError(EC_ARITHMETIC, SLzwNotSupported); return;  // the code LZW has always given
    case 32773: compression_ = CP_PACKBITS; break;
    // Common compressions we have no codec for keep the code of any unknown
    // one, worded by name so that the user knows which it was.
    case 8:
    case 32946: SetError(EC_COMPRESSION, SDeflateNotSupported); return;
    case 6:
    case 7: SetError(EC_COMPRESSION, SJpegNotSupported); return;
    default: error_ = EC_COMPRESSION; return;
    }
    // After the compression, so that a JPEG page (YCbCr) names its scheme.
    photometric_ = uint16_t(NumberTag(kPhotometric, 1).value_or(1));
    if (photometric_ > CC_PALETTE) {  // CMYK, YCbCr, CIE Lab and the rest
        error_ = EC_COLORDEPTH;
        return;
    }
    // A size that is missing or cannot be read counts as 0, which no picture has.
    const uint32_t width = FindTag(kImageWidth) ? NumberTag(kImageWidth, 0).value_or(0) : 0;
    const uint32_t length = FindTag(kImageLength) ? NumberTag(kImageLength, 0).value_or(0) : 0;
    const std::optional<uint32_t> planar = NumberTag(kPlanarConfiguration, 1);
    const std::optional<uint32_t> rowsPerStrip = NumberTag(kRowsPerStrip, 0);
    const auto usable = [](uint32_t v) { return v != 0 && v <= uint32_t(std::numeric_limits<int32_t>::max()); };
    if (!usable(width) || !usable(length) || !planar || !rowsPerStrip) {
        error_ = EC_TIFFTAG;
        return;
    }
    BITMAPINFOHEADER& hd = bitmapInfo_.bmiHeader;
    hd = BITMAPINFOHEADER{};
    hd.biSize = 40;
    hd.biWidth = int32_t(width);
    hd.biHeight = int32_t(length);
    hd.biPlanes = 1;
    const uint32_t bitCount = uint32_t(bitsPerSample_) * samplesPerPixel_;
    hd.biBitCount = uint16_t(std::min<uint32_t>(bitCount, 0xFFFF));
    rowBytes_ = (int64_t(hd.biWidth) * bitCount + 7) / 8;
    planarConfiguration_ = uint16_t(*planar);
    ReadResolution();
    ReadMetadata();
    fillOrder_ = uint16_t(NumberTag(kFillOrder, 1).value_or(1));
    if (fillOrder_ != 1 && fillOrder_ != 2) {
        error_ = EC_BITORDER;
        return;
    }
    ReadStripTags();
}

bool TzalTIFFImage::MakeColorTable() {
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    MakeGreyPalette(photometric_ == CC_INVERTED_GREY ? CC_INVERTED_GREY : CC_GREY);
    const TzalTIFFTag* map = FindTag(kColorMap);
    if (!map || map->Value == 0) return true;
    // All reds, then all greens, then all blues; only the entries the
    // section's table has room for are read, whatever the count says.
    const size_t n = map->TagCount / 3;
    const size_t use = std::min<size_t>(n, size_t(1) << h.biBitCount);
    std::vector<uint32_t> plane[3];
    for (int c = 0; c < 3; ++c) {
        if (n == 0 || !ReadValues(*map, std::numeric_limits<uint32_t>::max(), plane[c], use, c * n) ||
            plane[c].size() < use) {
            error_ = EC_READFILE;
            return false;
        }
    }
    for (size_t i = 0; i < use; ++i)
        bitmapInfo_.bmiColors[i] =
            RGBQUAD{uint8_t(plane[2][i] >> 8), uint8_t(plane[1][i] >> 8), uint8_t(plane[0][i] >> 8), 0};
    return true;
}

bool TzalTIFFImage::ReadCodedStrip(uint32_t, int64_t offset, int64_t bytes) {
    // No coding this reader knows needs more than 16 bytes for a byte of
    // pixels (fax codes of single-pixel runs come nearest): a larger count
    // is not followed, so a count from the file never sizes a buffer far
    // beyond the picture that is still to come.
    // The rest of the picture counts, not just the strip's declared rows:
    // the codecs go on from strip to strip.
    const int64_t decoded = rowBytes_ * std::max<int64_t>(Height() - rowsRead_, 0);
    bytes = std::min<int64_t>(bytes, 16 * decoded + 65536);
    if (uint64_t(bytes) > SectionByteCap()) {
        error_ = EC_MEMORY;
        return false;
    }
    stripData_.resize(size_t(bytes));
    SeekFromStart(offset);
    ReadBlock(nullptr, stripData_.data(), bytes);
    stripData_.resize(size_t(LastBlockCount()));
    // The fax codecs read either bit order themselves.
    if (fillOrder_ == 2 && !IsFax(compression_)) ReverseBits(stripData_.data(), stripData_.size());
    uint32_t count = uint32_t(stripData_.size());
    uint32_t produced = 0;
    const TzalErrorCode e = codec_->Decompress(stripData_.data(), count, produced);
    rowsRead_ = std::clamp<int64_t>(Height() - 1 - int64_t(codec_->Row()), 0, Height());
    if (e != EC_OK) {
        error_ = e;
        return false;
    }
    return true;
}

bool TzalTIFFImage::ReadChunkyStrip(uint32_t strip, int64_t offset) {
    const int64_t rows = std::min<int64_t>(stripRows_[strip], Height() - rowsRead_);
    SeekFromStart(offset);
    const int step = samplesPerPixel_ == 4 ? 4 : 3;
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* row = DibRow(rowsRead_);
        ReadBlock(nullptr, row, rowBytes_);
        if (LastBlockCount() < rowBytes_) {
            error_ = EC_ENDOFFILE;
            return false;
        }
        if (fillOrder_ == 2) ReverseBits(row, size_t(rowBytes_));
        if (swapRGB_)
            for (int32_t x = 0; x < Width(); ++x) std::swap(row[x * step], row[x * step + 2]);
        ++rowsRead_;
    }
    return true;
}

bool TzalTIFFImage::ReadPlanarStrip(uint32_t strip, int64_t offset) {
    // Each plane is a run of strips: red, then green, then blue.
    const int64_t height = Height();
    const int64_t perPlane = (height + rowsPerStrip_ - 1) / rowsPerStrip_;
    const int64_t plane = strip / perPlane;
    if (plane > 2) return true;
    const int64_t first = (strip % perPlane) * rowsPerStrip_;
    const int64_t rows = std::min<int64_t>(rowsPerStrip_, height - first);
    std::vector<uint8_t> line(static_cast<size_t>(Width()));
    SeekFromStart(offset);
    for (int64_t r = 0; r < rows; ++r) {
        ReadBlock(nullptr, line.data(), Width());
        if (LastBlockCount() < Width()) {
            error_ = EC_ENDOFFILE;
            return false;
        }
        if (fillOrder_ == 2) ReverseBits(line.data(), line.size());
        uint8_t* row = DibRow(first + r) + (2 - plane);  // red is the third byte of a pixel
        for (int32_t x = 0; x < Width(); ++x) row[3 * x] = line[size_t(x)];
    }
    if (plane == 2) rowsRead_ = std::max(rowsRead_, first + rows);
    return true;
}

void TzalTIFFImage::ReadStrips() {
    rowsRead_ = 0;
    const bool planar = planarConfiguration_ == 2 && samplesPerPixel_ == 3;
    const int64_t size = FileSize();
    // A fax strip that is damaged costs its own rows only: the next strip
    // starts where the damaged one's rows end, and the damage is reported
    // once every strip has been read.
    auto* fax = IsFax(compression_) ? dynamic_cast<TzalImageModifiedHuffman*>(codec_.get()) : nullptr;
    TzalErrorCode damage = EC_OK;
    for (uint32_t s = 0; s < stripCount_ && error_ == EC_OK; ++s) {
        if (!planar && rowsRead_ >= Height()) break;  // strips past the last row are ignored
        const int64_t offset = stripOffsets_[s];
        if (offset >= size) {
            error_ = EC_ENDOFFILE;
            break;
        }
        if (codec_) {
            int64_t bytes = stripByteCounts_[s];
            const bool cut = bytes != 0 && offset + bytes > size;
            if (bytes == 0 || cut) bytes = size - offset;
            // A codec that stumbles over the end of a strip the file cut
            // short meets missing data, not bad data.
            const int64_t ownEnd = std::min<int64_t>(Height(), rowsRead_ + stripRows_[s]);
            if (!ReadCodedStrip(s, offset, bytes) && cut && error_ != EC_MEMORY) error_ = EC_ENDOFDATA;
            if (fax && error_ != EC_OK && error_ != EC_MEMORY && s + 1 < stripCount_) {
                // What went wrong after the strip's own rows were whole (a
                // damaged end of block, say) took nothing from the picture.
                if (rowsRead_ < ownEnd && damage == EC_OK) damage = error_;
                rowsRead_ = ownEnd;
                fax->RestartAtRow(int32_t(ownEnd));
                error_ = EC_OK;
            }
        } else if (planar) {
            ReadPlanarStrip(s, offset);
        } else {
            ReadChunkyStrip(s, offset);
        }
    }
    if (error_ == EC_OK && rowsRead_ < Height()) error_ = EC_ENDOFDATA;  // too few strips or rows
    if (error_ == EC_OK) error_ = damage;
}

void TzalTIFFImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    try {
        if (CheckSignature(stream) != EC_OK) return;
        ReadDirectory();
        if (error_ != EC_OK) return;
        bitCount_ = int32_t(bitsPerSample_) * samplesPerPixel_;
        if (bitCount_ != 1 && bitCount_ != 4 && bitCount_ != 8 && bitCount_ != 24 && bitCount_ != 32) {
            error_ = EC_BITDEPTH;
            return;
        }
        // Pixels of several samples are read byte by byte (RGB, RGBA): one
        // value of BitsPerSample for all samples, other than 8, would give a
        // pixel of 4 or 8 bits that is neither indices nor grey, and its
        // rows would be swapped as if they held bytes per sample.
        if (samplesPerPixel_ > 1 && bitsPerSample_ != 8) {
            error_ = EC_BITDEPTH;
            return;
        }
        if (IsFax(compression_) && bitCount_ != 1) {
            error_ = EC_BITDEPTH;  // fax codes are bi-level only
            return;
        }
        if (planarConfiguration_ == 2 && samplesPerPixel_ > 1 &&
            !(samplesPerPixel_ == 3 && bitsPerSample_ == 8 && compression_ == CP_NONE)) {
            error_ = EC_NOTSUPPORTED;
            return;
        }
        if ((photometric_ == CC_PALETTE && bitCount_ > 8) || (photometric_ == CC_RGB && bitCount_ < 24)) {
            error_ = EC_COLORDEPTH;
            return;
        }
        swapRGB_ = samplesPerPixel_ == 3 || samplesPerPixel_ == 4;
        if (bitCount_ <= 8 && !MakeColorTable()) return;
        switch (compression_) {
        case CP_PACKBITS: codec_ = std::make_unique<TzalImagePackBits>(); break;
        case CP_MODHUFFMAN:
        case CP_MODHUFFMAN_WORD: {
            auto mh = std::make_unique<TzalImageModifiedHuffman>();
            mh->SetWordAligned(compression_ == CP_MODHUFFMAN_WORD);
            mh->SetFillOrder(fillOrder_ == 2 ? 1 : 0);
            codec_ = std::move(mh);
            break;
        }
        case CP_CCITT3_1D:
        case CP_CCITT3_2D:
        case CP_CCITT4: {
            auto fax = std::make_unique<TzalImageCCITT>();
            fax->SetMode(FaxModeOf(compression_));
            fax->SetFillOrder(fillOrder_ == 2 ? 1 : 0);
            codec_ = std::move(fax);
            break;
        }
        default: codec_.reset(); break;
        }
        if (!CreateDIB()) return;
        if (codec_) codec_->SetImage(dibHandle_);
        ReadStrips();
    } catch (...) {
        // Never a partial page reported as whole.
        error_ = CaughtErrorCode(error_ != EC_OK ? error_ : EC_READFILE);
    }
    codec_.reset();  // the directory stays until CloseFile, for the caller to inspect
    std::vector<uint8_t>().swap(stripData_);
    stream->Seek(bufferStream_.Position(), soBeginning);
}
