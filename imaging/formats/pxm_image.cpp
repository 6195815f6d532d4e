/*
 * Reads and writes the six portable bitmap variants, with compression_ naming the variant
 * throughout. Loading runs CheckSignature, which sets compression_ from the magic digit.
 * ReadHeader then fills the bitmap header, maxValue_, the scale_ table and the grey palette, and
 * after CreateDIB one of four sample readers is chosen by kind and by text or binary. Saving runs
 * WriteHeader, which settles compression_ against the image and fileFormat_, then WriteSamples,
 * which converts each row by that choice. Colour sections hold blue first, and 1- and 8-bit
 * sections are read through a grey palette.
 */
#include "imaging/formats/pxm_image.h"

#include "imaging/formats/byte_copy.h"
#include "imaging/formats/format_factories.h"
#include "imaging/formats/pnm_reader.h"
#include "imaging/model/caught_error.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cstring>

using namespace platform;

namespace {

// None marks an image that no variant can hold when writing; reading never yields it.
enum class Kind { None, Bitmap, Grey, Colour };

struct Variant {
    char digit;
    TzalCompress compression;
    Kind kind;
    bool text;
    TzalFileFormat format;
};

// Looked up by magic digit when reading, and by compression value or file format when writing.
// Each file format has one text and one binary entry.
constexpr Variant kVariants[] = {
    {'1', CP_PBM_ASCII, Kind::Bitmap, true, FF_PBM},   {'2', CP_PGM_ASCII, Kind::Grey, true, FF_PGM},
    {'3', CP_PPM_ASCII, Kind::Colour, true, FF_PPM},   {'4', CP_PBM_BINARY, Kind::Bitmap, false, FF_PBM},
    {'5', CP_PGM_BINARY, Kind::Grey, false, FF_PGM},   {'6', CP_PPM_BINARY, Kind::Colour, false, FF_PPM},
};

// ReadHeader, ReadSamples and WriteSamples dereference the result unchecked, so compression_ must
// already have been set by CheckSignature or WriteHeader.
const Variant* FindVariant(TzalCompress c) {
    for (const Variant& v : kVariants)
        if (v.compression == c) return &v;
    return nullptr;
}

int Channels(Kind kind) { return kind == Kind::Colour ? 3 : 1; }

// Text lines are broken once they pass these lengths (samples of "0 " and
// "1 " for bitmaps, numbers for grey and colour), keeping under 70 columns.
constexpr size_t kBitLineLimit = 67;
constexpr size_t kSampleLineLimit = 65;

}  // namespace

std::unique_ptr<TzalImageFile> NewPxMImage(TzalFileFormat format) {
    return std::make_unique<TzalPxMImage>(format);
}

TzalPxMImage::TzalPxMImage(TzalFileFormat format) : fileFormat_(format) {}

TzalErrorCode TzalPxMImage::CheckSignature(TStream* stream) {
    if (TzalImageFile::CheckSignature(stream) == EC_FILENOTOPEN) return error_;
    try {
        SeekFromStart(0);
        uint8_t magic[3] = {};
        const int64_t got = bufferStream_.Read(magic, 3);
        // The magic is followed by white space (or a comment) in every variant.
        if (got == 3 && magic[0] == 'P' && (PnmReader::IsSpace(magic[2]) || magic[2] == '#')) {
            // When the digit matches no entry, compression_ and error_ are left as they were.
            for (const Variant& v : kVariants) {
                if (v.digit != char(magic[1])) continue;
                compression_ = v.compression;
                error_ = EC_OK;
            }
        }
        // Leaves the stream just after "P" and the digit, so the header parser meets the
        // separating byte itself, which may begin a comment.
        SeekFromStart(2);
    } catch (const EStreamError&) {
        error_ = EC_READFILE;
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    return error_;
}

bool TzalPxMImage::ReadHeader(PnmReader& reader) {
    const Variant* variant = FindVariant(compression_);
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    h = BITMAPINFOHEADER{};
    h.biPlanes = 1;
    h.biBitCount = variant->kind == Kind::Bitmap ? 1 : variant->kind == Kind::Grey ? 8 : 24;

    std::string comment;
    uint32_t width = 0, height = 0;
    maxValue_ = 1;
    // The INT32_MAX limit keeps the sizes within the header's signed fields. A zero width or
    // height is refused, as is a maximum value of 0 or one above 65535.
    bool ok = reader.ReadNumber(width, INT32_MAX, &comment) && width > 0 &&
              reader.ReadNumber(height, INT32_MAX, &comment) && height > 0;
    if (ok && variant->kind != Kind::Bitmap) ok = reader.ReadNumber(maxValue_, 65535, &comment) && maxValue_ > 0;
    if (ok) {
        // One white space byte ends the header; binary samples follow it.
        const int c = reader.Peek();
        // The end of the data right after the header passes here and is left to the sample
        // readers. A comment in that place is consumed with its line end.
        if (c == '#')
            reader.SkipComment(&comment);
        else if (PnmReader::IsSpace(c))
            reader.Get();
        else if (c >= 0)
            ok = false;
    }
    if (!ok) {
        error_ = EC_READFILE;
        return false;
    }
    h.biWidth = int32_t(width);
    h.biHeight = int32_t(height);
    // Only the last comment met in the header is kept, and only when one was seen at all.
    if (imageInfo_ && reader.SawComment()) imageInfo_->SetDescription(comment);

    scale_.clear();
    // With maxValue_ 15, sample 7 maps to 7 * 255 / 15 = 119, and 15 maps to 255. For a maximum of
    // exactly 255 the table stays empty and samples are used as read.
    if (variant->kind != Kind::Bitmap && maxValue_ != 255) {
        scale_.resize(size_t(maxValue_) + 1);
        for (uint32_t v = 0; v <= maxValue_; ++v) scale_[v] = uint8_t(Round(v * 255.0 / maxValue_));
    }
    if (variant->kind != Kind::Colour) MakeGreyPalette(CC_GREY);
    return true;
}

void TzalPxMImage::LoadFromStream(TStream* stream) {
    if (!BeginRead(stream)) return;
    try {
        if (CheckSignature(stream) == EC_OK) {
            // The reader ends with this block, handing its unused buffered bytes back before the
            // position is copied to the caller's stream.
            PnmReader reader(bufferStream_);
            if (ReadHeader(reader) && CreateDIB() && !ReadSamples(reader)) error_ = EC_ENDOFFILE;
        }
    } catch (...) {
        // An exception once the section exists counts as truncated data; one before that counts as
        // a read failure.
        error_ = CaughtErrorCode(dibHandle_ ? EC_ENDOFFILE : EC_READFILE);
    }
    stream->SetPosition(bufferStream_.Position());
}

bool TzalPxMImage::ReadSamples(PnmReader& reader) {
    const Variant* variant = FindVariant(compression_);
    error_ = EC_OK;
    if (variant->kind == Kind::Bitmap) return variant->text ? ReadTextBits(reader) : ReadBitmapRows(reader);
    const int channels = Channels(variant->kind);
    return variant->text ? ReadTextSamples(reader, channels) : ReadByteRows(reader, channels);
}

bool TzalPxMImage::ReadBitmapRows(PnmReader& reader) {
    // Width 10 gives 2 bytes a row; padding bits in the last byte are taken from the file as they
    // stand.
    const int64_t rowBytes = (int64_t(Width()) + 7) / 8;
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* row = ScanLine(y);
        const int64_t got = reader.ReadBytes(row, rowBytes);
        // 1 is black in the file, index 0 (black) in the section.
        for (int64_t i = 0; i < got; ++i) row[i] = uint8_t(~row[i]);
        // A short row keeps, inverted, the bytes that did arrive before the read fails.
        if (got < rowBytes) return false;
    }
    return true;
}

bool TzalPxMImage::ReadByteRows(PnmReader& reader, int channels) {
    // Any maximum above 255 means two bytes a sample, high byte first.
    const int bytesPerSample = maxValue_ > 255 ? 2 : 1;
    const int64_t samples = int64_t(Width()) * channels;
    // Rows are read in pieces of whole pixels, so a wide row of 16-bit
    // samples never needs a buffer of its own size.
    const int64_t pixelBytes = int64_t(channels) * bytesPerSample;
    // For 16-bit colour, 65536 / 6 gives 10922 pixels, so a piece is 32766 samples (65532 bytes).
    // Rows shorter than that are read in one piece.
    const int64_t pieceSamples = std::min<int64_t>(samples, (kRowPiece / pixelBytes) * channels);
    std::vector<uint8_t> piece(size_t(pieceSamples * bytesPerSample));
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* dst = ScanLine(y);
        for (int64_t first = 0; first < samples; first += pieceSamples) {
            const int64_t want = std::min(pieceSamples, samples - first) * bytesPerSample;
            const int64_t got = reader.ReadBytes(piece.data(), want);
            // An odd byte count leaves half a sample, which is dropped, and the read then fails.
            const int64_t whole = got / bytesPerSample;
            for (int64_t k = 0; k < whole; ++k) {
                const uint32_t v = bytesPerSample == 1 ? piece[size_t(k)]
                                                       : uint32_t(piece[size_t(2 * k)]) << 8 | piece[size_t(2 * k + 1)];
                // Values above maxValue_ become 255. With a maximum of 255 there is no table, and
                // the clamp keeps the value within a byte.
                const uint8_t b = scale_.empty() ? uint8_t(std::min<uint32_t>(v, 255)) : v > maxValue_ ? 255 : scale_[v];
                // Colour samples come red first; the section holds blue first.
                const int64_t i = first + k;
                // For i = 0, 1, 2 (red, green and blue of the first pixel) the index is 2, 1, 0.
                dst[channels == 1 ? i : i - i % 3 + 2 - i % 3] = b;
            }
            if (got < want) return false;
        }
    }
    return true;
}

bool TzalPxMImage::ReadTextBits(PnmReader& reader) {
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* row = ScanLine(y);
        // x advances only on a pixel digit. Bits are set only for "0", so a "1" leaves the row bit
        // as it already stands.
        for (int32_t x = 0; x < Width();) {
            // Each "0" or "1" is one pixel whether or not white space separates them, so "0110"
            // gives four pixels.
            reader.SkipSpace();
            const int c = reader.Get();
            if (c < 0) return false;
            if (c != '0' && c != '1') continue;  // stray characters carry no pixel
            // "0" is white, which is index 1 of the grey table.
            if (c == '0') row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            ++x;
        }
    }
    return true;
}

bool TzalPxMImage::ReadTextSamples(PnmReader& reader, int channels) {
    const int64_t samples = int64_t(Width()) * channels;
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* dst = ScanLine(y);
        for (int64_t i = 0; i < samples; ++i) {
            uint32_t v = 0;
            // A number over 65535 fails the read as a missing one would. One above maxValue_ is
            // stored as 255.
            if (!reader.ReadNumber(v, 65535)) return false;
            const uint8_t b = scale_.empty() ? uint8_t(std::min<uint32_t>(v, 255)) : v > maxValue_ ? 255 : scale_[v];
            dst[channels == 1 ? i : i - i % 3 + 2 - i % 3] = b;
        }
    }
    return true;
}

bool TzalPxMImage::WriteHeader() {
    const TzalColorClass colorClass = GetColorClass();
    // Both grey colour classes qualify, since WriteSamples goes through the colour table.
    const bool grey = colorClass == CC_INVERTED_GREY || colorClass == CC_GREY;
    Kind kind = Kind::None;
    // Non-grey 1- and 8-bit images, and images of other depths, get Kind::None and are refused
    // below.
    if (grey && bitCount_ == 1)
        kind = Kind::Bitmap;
    else if (grey && bitCount_ == 8)
        kind = Kind::Grey;
    else if (bitCount_ == 24)
        kind = Kind::Colour;

    // Without a variant asked for, the file's own binary one: a colour
    // picture named .pgm is refused for its colours, not for a variant.
    TzalCompress chosen = compression_;
    if (chosen == CP_NONE) {
        for (const Variant& v : kVariants)
            if (v.format == fileFormat_ && !v.text) chosen = v.compression;
    }
    const Variant* variant = FindVariant(chosen);
    // A variant of another format, such as P6 asked for a PGM file, is a compression error.
    if (!variant || variant->format != fileFormat_) {
        error_ = EC_COMPRESSION;
        return false;
    }
    // A variant of the right format still has to suit the image: a colour
    // image is never written as a bitmap.
    if (kind == Kind::None || variant->kind != kind) {
        error_ = EC_COLORDEPTH;
        return false;
    }
    compression_ = chosen;

    std::string header = std::string("P") + variant->digit + "\n";
    // A comment line is written whenever imageInfo_ exists, even for an empty description.
    if (imageInfo_) {
        // The comment is one line: line breaks in the text would end it.
        std::string text = imageInfo_->Description();
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        header += "# " + text + "\n";
    }
    header += std::to_string(Width()) + " " + std::to_string(Height()) + "\n";
    // Samples are always written at 8 bits, so the maximum is fixed at 255.
    if (kind != Kind::Bitmap) header += "255\n";
    WriteText(header);
    return true;
}

void TzalPxMImage::WriteText(const std::string& text) {
    WriteBlock(nullptr, text.data(), int64_t(text.size()));
}

void TzalPxMImage::WriteSamples() {
    const Variant* variant = FindVariant(compression_);
    const int32_t width = Width();
    // Grey images are written through their colour table, so an inverted or
    // uneven grey table gives the picture, not its indices.
    uint8_t grey[256] = {};
    // Only palette images fill the table; for 24-bit images it stays zero and the cases that use
    // it are never reached.
    for (int i = 0; i < 256 && bitCount_ <= 8; ++i) grey[i] = bitmapInfo_.bmiColors[i].rgbRed;
    // Whether the first two palette entries are dark, below 128, decides how 1-bit indices map to
    // file bits.
    const bool black0 = grey[0] < 128, black1 = grey[1] < 128;

    std::string line;
    const size_t limit = variant->kind == Kind::Bitmap ? kBitLineLimit : kSampleLineLimit;
    // A line is flushed once it passes the limit, so it can end one token longer. Bitmap lines
    // reach at most 67 + 2 = 69 characters, and sample lines, whose tokens reach 4 characters as
    // in "255 ", at most 65 + 4 = 69. Lines run on across image rows, since any white space
    // separates samples.
    auto put = [&](const std::string& token) {
        line += token;
        if (line.size() > limit) {
            line += '\n';
            WriteText(line);
            line.clear();
        }
    };
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < Height(); ++y) {
        const uint8_t* row = ScanLine(y);
        switch (variant->compression) {
        case CP_PBM_BINARY: {
            const int32_t bytes = (width + 7) / 8;
            out.assign(row, row + bytes);
            // File bit 1 is black.
            for (uint8_t& b : out) b = black0 == black1 ? (black0 ? 0xFF : 0) : black0 ? uint8_t(~b) : b;
            // Padding bits are cleared: width 10 leaves 2 bits in the last byte, so the mask is
            // 0xFF << 6, which is 0xC0.
            if (width % 8) out.back() &= uint8_t(0xFF << (8 - width % 8));
            break;
        }
        case CP_PGM_BINARY:
            out.resize(size_t(width));
            for (int32_t x = 0; x < width; ++x) out[size_t(x)] = grey[row[x]];
            break;
        case CP_PPM_BINARY:
            out.resize(size_t(width) * 3);
            for (int32_t x = 0; x < width; ++x) {
                // The section holds blue, green, red; the file takes red first.
                out[3 * size_t(x)] = row[3 * x + 2];
                out[3 * size_t(x) + 1] = row[3 * x + 1];
                out[3 * size_t(x) + 2] = row[3 * x];
            }
            break;
        case CP_PBM_ASCII:
            // The pixel's index goes through the grey table, and a shade below 128 is written as
            // black, "1".
            for (int32_t x = 0; x < width; ++x) put(grey[PixelIndex(row, x, 1)] < 128 ? "1 " : "0 ");
            break;
        case CP_PGM_ASCII:
            for (int32_t x = 0; x < width; ++x) put(std::to_string(grey[row[x]]) + " ");
            break;
        default:  // CP_PPM_ASCII
            for (int32_t x = 0; x < width; ++x)
                for (int c = 2; c >= 0; --c) put(std::to_string(row[3 * x + c]) + " ");
            break;
        }
        // Text variants went out through put; only binary rows are written here, one block a row.
        if (!variant->text) WriteBlock(nullptr, out.data(), int64_t(out.size()));
    }
    // The last, partial text line gets its line end here.
    if (!line.empty()) WriteText(line + "\n");
}

void TzalPxMImage::SaveToStream(TStream* stream) {
    if (!BeginWrite(stream)) return;
    try {
        // When the header is refused nothing has been written yet, and error_ already says why.
        if (!WriteHeader()) return;
        WriteSamples();
        bufferStream_.Flush();
    } catch (...) {
        error_ = CaughtErrorCode(EC_WRITEFILE);
    }
}
