// Writing one TIFF page, into a new file or appended to an existing one.
#include "imaging/formats/tiff_image.h"

#include "imaging/formats/alpha_byte.h"
#include "imaging/formats/fax_codecs.h"
#include "imaging/formats/packbits_codec.h"
#include "imaging/model/caught_error.h"
#include "platform/date_time.h"
#include "platform/rounding.h"
#include "platform/unique_section.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace platform;

namespace {

enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

bool IsFax(TzalCompress c) {
    return c == CP_MODHUFFMAN || c == CP_MODHUFFMAN_WORD || c == CP_CCITT3_1D || c == CP_CCITT3_2D ||
           c == CP_CCITT4;
}

// The TIFF Compression value of a supported compression, 0 for the rest.
uint16_t CompressionTag(TzalCompress c) {
    switch (c) {
    case CP_NONE: return 1;
    case CP_PACKBITS: return 32773;
    case CP_MODHUFFMAN: return 2;
    case CP_CCITT3_1D:
    case CP_CCITT3_2D: return 3;
    case CP_CCITT4: return 4;
    default: return 0;
    }
}

// Undoes an in-place inversion on every way out of the writer.
struct InvertBack {
    HBITMAP handle{};
    ~InvertBack() {
        if (handle) InvertDIB(handle);
    }
};

// 5-5-5 pixels to 8-bit blue, green, red.
UniqueSection ExpandTo24(const DIBSECTION& ds) {
    BITMAPINFO info{};
    info.bmiHeader = ds.dsBmih;
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // The copy is always a bottom-up 24-bit BI_RGB bitmap with a positive height and no palette
    // entries counted.
    info.bmiHeader.biClrUsed = 0;
    const int32_t w = ds.dsBmih.biWidth;
    const int32_t h = ds.dsBmih.biHeight < 0 ? -ds.dsBmih.biHeight : ds.dsBmih.biHeight;
    info.bmiHeader.biHeight = h;
    UniqueSection out = UniqueSection::Create(&info);
    if (!out) return out;
    // Each bitmap's rows are padded to its own DibRowBytes stride, so rows are addressed by stride
    // rather than by width times pixel size.
    const size_t inStride = size_t(DibRowBytes(w, 16)), outStride = size_t(DibRowBytes(w, 24));
    const auto* src = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    uint8_t* dst = out.Bits();
    // Five bits widen to eight by repeating their top bits in the low ones: 31 becomes 248 | 7 =
    // 255 and 16 becomes 128 | 4 = 132, so zero and full intensity stay exact.
    auto expand = [](unsigned c) { return uint8_t(c << 3 | c >> 2); };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * inStride;
        uint8_t* d = dst + size_t(y) * outStride;
        for (int32_t x = 0; x < w; ++x) {
            // A little-endian 16-bit pixel with blue in bits 0-4, green in 5-9 and red in 10-14;
            // the top bit is dropped.
            const unsigned v = unsigned(s[2 * x]) | unsigned(s[2 * x + 1]) << 8;
            d[3 * x] = expand(v & 31);
            d[3 * x + 1] = expand((v >> 5) & 31);
            d[3 * x + 2] = expand((v >> 10) & 31);
        }
    }
    return out;
}

}  // namespace

void InvertDIB(HBITMAP bitmap) {
    // The negative of every pixel byte: for a 1-bit grey image, white and
    // black change places. (Kept here rather than borrowed from the colour
    // component, which lives in a layer beside this one.)
    DIBSECTION ds;
    if (!GetDIBSection(bitmap, &ds) || !ds.dsBm.bmBits) return;
    const int32_t h = ds.dsBmih.biHeight < 0 ? -ds.dsBmih.biHeight : ds.dsBmih.biHeight;
    // The count covers every padded row, padding included, so calling this twice gives back the
    // original bytes exactly, which InvertBack depends on.
    const size_t bytes = size_t(DibRowBytes(ds.dsBmih.biWidth, ds.dsBmih.biBitCount * ds.dsBmih.biPlanes)) * size_t(h);
    auto* p = static_cast<uint8_t*>(ds.dsBm.bmBits);
    for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(~p[i]);
}

// One directory entry to be written; WriteIFD fills in offset and filePos, and PatchStripArrays
// uses them to overwrite the strip arrays later.
struct TzalTIFFImage::OutEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    std::vector<uint32_t> values;  // SHORT/LONG values; RATIONAL: numerator, denominator
    std::string text;              // ASCII, its NUL included
    uint32_t offset = 0;           // of the values that do not fit in the entry
    // Where the entry's 12 bytes start, relative to startOffset_; its value field is 8 bytes
    // further on.
    int64_t filePos = 0;

    // TIFF's count: characters with the NUL for ASCII, numerator-denominator pairs for RATIONAL,
    // values otherwise. A RATIONAL holding {3000000, 10000} counts 1.
    uint32_t Count() const {
        if (type == kAscii) return uint32_t(text.size());
        return uint32_t(type == kRational ? values.size() / 2 : values.size());
    }
    uint64_t Bytes() const {
        switch (type) {
        case kAscii: return text.size();
        case kShort: return 2 * values.size();
        // values holds numerator and denominator separately, so four bytes per stored value gives
        // eight per rational.
        case kRational: return 4 * values.size();
        default: return 4 * values.size();
        }
    }
    // Data of four bytes or fewer goes in the entry's own value field: two SHORTs fit, while a
    // RATIONAL (8 bytes) never does.
    bool Inline() const { return Bytes() <= 4; }
};

// The state of one page while it is written: its entries, the directory position, and per-strip
// rows, offsets and byte counts that WriteIFD or WriteCodedStrips fill in.
struct TzalTIFFImage::Page {
    std::vector<OutEntry> entries;
    // Relative to startOffset_; this is the value the previous directory's link receives when
    // appending.
    int64_t dirPos = 0;
    int32_t index = 0;           // the page number written
    uint16_t compressionTag = 1;
    std::vector<uint32_t> stripRows;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;

    // Returns the first entry with the tag, or null. WriteIFD and PatchStripArrays dereference the
    // result for 273 and 279, which BuildDirectory always adds.
    OutEntry* Find(uint16_t tag) {
        for (OutEntry& e : entries)
            if (e.tag == tag) return &e;
        return nullptr;
    }
};

TzalErrorCode TzalTIFFImage::FindAppendLink(int64_t& linkPos, int32_t& pages) {
    // Offsets in an existing file count from the stream's start, so both are reset before the
    // header is read.
    startOffset_ = 0;
    firstIFD_ = 0;
    if (!ReadHeader()) return EC_FILEFORMAT;
    int32_t index = -1;
    const TzalErrorCode e = SeekIFD(index);
    if (e != EC_OK) return e;
    const int64_t dirPos = bufferStream_.Position();
    const uint16_t entries = bufferStream_.ReadWord();
    // A directory is a 2-byte entry count, 12 bytes per entry, then the 4-byte link. With 10
    // entries the link lies at dirPos + 122.
    linkPos = dirPos + 2 + 12 * int64_t(entries);
    pages = index;
    return EC_OK;
}

void TzalTIFFImage::BuildDirectory(Page& page) {
    const int32_t width = Width();
    const int32_t height = Height();
    auto add = [&](uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        OutEntry e;
        e.tag = tag;
        e.type = type;
        e.values = std::move(values);
        page.entries.push_back(std::move(e));
    };
    auto text = [&](uint16_t tag, const std::string& s) {
        if (s.empty()) return;
        OutEntry e;
        e.tag = tag;
        e.type = kAscii;
        e.text = s;
        e.text.push_back('\0');
        page.entries.push_back(std::move(e));
    };
    const bool rgb = bitCount_ == 24 || bitCount_ == 32;
    // 32 bits give four 8-bit samples and 24 bits give three; 1, 4 or 8 bits give one sample of
    // that many bits.
    samplesPerPixel_ = uint16_t(bitCount_ == 32 ? 4 : rgb ? 3 : 1);
    bitsPerSample_ = uint16_t(rgb ? 8 : bitCount_);
    if (rgb) photometric_ = CC_RGB;
    rowBytes_ = (int64_t(width) * bitCount_ + 7) / 8;
    // Only PackBits and modified Huffman pages taller than 16 rows are split into 16-row strips. A
    // 40-row page gives strips of 16, 16 and 8 rows, and every other page is one strip.
    const bool strips16 = height > 16 && (compression_ == CP_PACKBITS || compression_ == CP_MODHUFFMAN ||
                                          compression_ == CP_MODHUFFMAN_WORD);
    rowsPerStrip_ = uint32_t(strips16 ? 16 : height);
    stripCount_ = uint32_t((int64_t(height) + rowsPerStrip_ - 1) / rowsPerStrip_);
    page.stripRows.resize(stripCount_);
    for (uint32_t i = 0; i < stripCount_; ++i)
        page.stripRows[i] = uint32_t(std::min<int64_t>(rowsPerStrip_, height - int64_t(i) * rowsPerStrip_));
    // Placeholders: WriteIFD fills these for uncompressed data, and WriteCodedStrips fills them
    // while coding.
    page.offsets.assign(stripCount_, 0);
    page.counts.assign(stripCount_, 0);

    const TzalImageInfo* info = imageInfo_;
    const BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    // NewSubfileType 2 marks one page of a multi-page file.
    add(254, kLong, {2});
    add(256, kLong, {uint32_t(width)});
    add(257, kLong, {uint32_t(height)});
    add(258, kShort, std::vector<uint32_t>(samplesPerPixel_, bitsPerSample_));
    add(259, kShort, {page.compressionTag});
    add(262, kShort, {photometric_});
    // FillOrder is always 1, since nothing here reverses bits on output.
    add(266, kShort, {1});
    if (info) {
        text(269, info->DocumentName());
        text(270, info->Description());
        text(271, info->Make());
        text(272, info->Model());
    }
    add(273, kLong, page.offsets);
    add(277, kShort, {samplesPerPixel_});
    add(278, kLong, {rowsPerStrip_});
    add(279, kLong, page.counts);
    // Pixels per metre times 0.0254 is dots per inch; times 10000 more, it becomes a rational over
    // 10000. For example, 11811 per metre gives 2999994/10000, about 300 dpi.
    const auto dpiTimes10000 = [](int32_t perMetre) { return uint32_t(std::max<int64_t>(Round(double(perMetre) * 254.0), 0)); };
    add(282, kRational, {dpiTimes10000(h.biXPelsPerMeter), 10000});
    add(283, kRational, {dpiTimes10000(h.biYPelsPerMeter), 10000});
    if (info) text(285, info->PageName());
    add(286, kRational, {0, 1});
    add(287, kRational, {0, 1});
    if (compression_ == CP_CCITT3_1D || compression_ == CP_CCITT3_2D)
        add(292, kLong, {compression_ == CP_CCITT3_2D ? 1u : 0u});
    if (compression_ == CP_CCITT4) add(293, kLong, {0});
    add(296, kShort, {2});
    // PageNumber is a pair: this page's index, then 0 for a total that is not given.
    if (page.index >= 0) add(297, kShort, {uint32_t(page.index), 0});
    if (info) {
        text(305, info->Software());
        int y, mo, d, hh, mi, s, ms;
        if (info->DateTime() > 0 && DecodeDateTime(info->DateTime(), y, mo, d, hh, mi, s, ms)) {
            char buf[32];
            // TIFF's DateTime layout takes 19 characters plus the NUL, which fits the 32-byte
            // buffer.
            std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", y, mo, d, hh, mi, s);
            text(306, buf);
        }
        text(315, info->Artist());
        text(316, info->HostComputer());
    }
    if (photometric_ == CC_INVERTED_GREY || photometric_ == CC_GREY || photometric_ == CC_PALETTE) {
        // Three arrays, red, green, blue; 8-bit components scaled to 16 bits
        // so that 255 is full intensity (255 x 257 = 65535).
        const size_t n = size_t(1) << bitsPerSample_;
        // n is 256 at 8 bits (768 values) and 2 at 1 bit (6 values); the i < 256 bound keeps reads
        // inside the 256-entry colour table.
        std::vector<uint32_t> map(3 * n, 0);
        for (size_t i = 0; i < n && i < 256; ++i) {
            const RGBQUAD& c = bitmapInfo_.bmiColors[i];
            const uint8_t rgbv[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
            for (size_t k = 0; k < 3; ++k)
                map[k * n + i] = uint32_t(inverted_ ? 255 - rgbv[k] : rgbv[k]) * 257;
        }
        add(320, kShort, std::move(map));
    }
    // The fourth sample as unspecified data, alpha or not: other programs
    // read it as alpha all the same, while libtiff's own readers, told it
    // is alpha, would show colours blended over black instead of the
    // picture's. Without alpha every fourth byte is 255.
    if (samplesPerPixel_ == 4) add(338, kShort, {0});
    if (info) text(33432, info->Copyright());
    // Directory entries must be in ascending tag order, and the text entries were added out of
    // order.
    std::stable_sort(page.entries.begin(), page.entries.end(),
                     [](const OutEntry& a, const OutEntry& b) { return a.tag < b.tag; });
}

void TzalTIFFImage::WriteEntryValue(const OutEntry& e) {
    // SHORT values are cut to 16 bits. Every other type writes each stored value as 32 bits, so a
    // RATIONAL writes its numerator and then its denominator.
    switch (e.type) {
    case kAscii: bufferStream_.Write(e.text.data(), int64_t(e.text.size())); break;
    case kShort:
        for (uint32_t v : e.values) bufferStream_.WriteWord(uint16_t(v));
        break;
    default:
        for (uint32_t v : e.values) bufferStream_.WriteLong(v);
        break;
    }
}

void TzalTIFFImage::WriteIFD(Page& page, bool header) {
    if (header) {
        bufferStream_.WriteWord(0x4949);  // "II" reads the same either way
        bufferStream_.WriteWord(42);
        // The first directory follows the 8-byte header at offset 8.
        bufferStream_.WriteLong(8);
    }
    // Positions count from startOffset_, because TIFF offsets count from the header.
    page.dirPos = bufferStream_.Position() - startOffset_;
    const int64_t n = int64_t(page.entries.size());
    // Out-of-line values follow the 4-byte link; with 18 entries they start at dirPos + 2 + 216 +
    // 4 = dirPos + 222.
    int64_t pos = page.dirPos + 2 + 12 * n + 4;
    for (OutEntry& e : page.entries) {
        if (e.Inline()) continue;
        e.offset = uint32_t(pos);
        // An odd size such as a 5-byte string takes 6 bytes, so the next value starts on an even
        // offset.
        pos += int64_t(e.Bytes() + (e.Bytes() & 1));  // values start on word boundaries
    }
    // Uncompressed strips follow the values; compressed ones are placed
    // (and counted) when they are written.
    if (page.compressionTag == 1) {
        int64_t at = pos;
        for (uint32_t i = 0; i < stripCount_; ++i) {
            page.offsets[i] = uint32_t(at);
            page.counts[i] = uint32_t(int64_t(page.stripRows[i]) * rowBytes_);
            at += page.counts[i];
        }
        // Bytes depends only on how many values an entry holds, so swapping in arrays of the same
        // length keeps the offsets just computed.
        page.Find(273)->values = page.offsets;
        page.Find(279)->values = page.counts;
    }
    bufferStream_.WriteWord(uint16_t(n));
    for (OutEntry& e : page.entries) {
        e.filePos = bufferStream_.Position() - startOffset_;
        bufferStream_.WriteWord(e.tag);
        bufferStream_.WriteWord(e.type);
        bufferStream_.WriteLong(e.Count());
        if (!e.Inline()) {
            bufferStream_.WriteLong(e.offset);
            continue;
        }
        // Left-aligned in the four bytes, in the file's byte order.
        const int64_t start = bufferStream_.Position();
        WriteEntryValue(e);
        while (bufferStream_.Position() < start + 4) bufferStream_.WriteByte(0);
    }
    // Each new page ends the chain; when appending, the old last link is pointed here only after
    // the page is complete.
    bufferStream_.WriteLong(0);  // no next directory
    for (const OutEntry& e : page.entries) {
        if (e.Inline()) continue;
        WriteEntryValue(e);
        if (e.Bytes() & 1) bufferStream_.WriteByte(0);
    }
}

void TzalTIFFImage::WriteRows(const Page&) {
    // Rows go out from y = 0 through ScanLine, rowBytes_ each without DIB padding, to match the
    // counts WriteIFD computed.
    std::vector<uint8_t> scratch(size_t(std::max<int64_t>(rowBytes_, 1)));
    const int step = bitCount_ / 8;
    for (int32_t y = 0; y < Height(); ++y) {
        const uint8_t* row = ScanLine(y);
        if (bitCount_ == 24 || bitCount_ == 32) {
            std::memcpy(scratch.data(), row, size_t(rowBytes_));
            // DIB pixels are blue, green, red, while TIFF RGB puts red first. The bytes are
            // swapped in a scratch copy, leaving the bitmap itself unchanged.
            for (int32_t x = 0; x < Width(); ++x) std::swap(scratch[size_t(x * step)], scratch[size_t(x * step + 2)]);
            row = scratch.data();
        }
        WriteBlock(nullptr, row, rowBytes_);
    }
}

bool TzalTIFFImage::WriteCodedStrips(Page& page) {
    codec_->SetImage(dibHandle_);
    for (uint32_t i = 0; i < stripCount_; ++i) {
        // The offset is taken before a strip is written and the count after it, from what the
        // codec produced.
        page.offsets[i] = uint32_t(bufferStream_.Position() - startOffset_);
        uint8_t* coded = nullptr;
        uint32_t count = 0;
        // The strip's rows times the DIB's padded row length longWidth_.
        uint32_t bytes = uint32_t(page.stripRows[i]) * uint32_t(longWidth_);
        const TzalErrorCode e = codec_->Compress(coded, count, bytes);
        if (e != EC_OK) {
            error_ = e;
            return false;
        }
        WriteBlock(nullptr, coded, count);
        page.counts[i] = count;
    }
    return true;
}

void TzalTIFFImage::PatchStripArrays(Page& page) {
    const int64_t end = bufferStream_.Position();
    // Flushed first so the overwrite below lands in the stream, not behind buffered bytes.
    bufferStream_.Flush();
    for (uint16_t tag : {uint16_t(273), uint16_t(279)}) {
        OutEntry& e = *page.Find(tag);
        e.values = tag == 273 ? page.offsets : page.counts;
        // An inline array sits in the entry's value field, 8 bytes past filePos; otherwise it sits
        // at its recorded offset. A page with a single strip has its one LONG inline.
        SeekFromStart(e.Inline() ? e.filePos + 8 : e.offset);
        WriteEntryValue(e);
        bufferStream_.Flush();
    }
    // Writing continues at the end of the page's data.
    bufferStream_.SetPosition(end);
}

void TzalTIFFImage::SaveToStream(TStream* stream) {
    if (!stream) {
        error_ = EC_FILENOTOPEN;
        return;
    }
    if (!GetDIBInfo()) {
        if (error_ == EC_OK) error_ = EC_INVALIDHANDLE;
        return;
    }
    // Everything that can be refused is refused before a byte is written.
    const uint16_t compressionTag = CompressionTag(compression_);
    if (compressionTag == 0) {
        error_ = EC_COMPRESSION;
        return;
    }
    if (bitCount_ != 1 && bitCount_ != 4 && bitCount_ != 8 && bitCount_ != 15 && bitCount_ != 16 &&
        bitCount_ != 24 && bitCount_ != 32) {
        error_ = EC_BITDEPTH;
        return;
    }
    if (IsFax(compression_) && bitCount_ != 1) {
        error_ = EC_BITDEPTH;  // fax codes are for bi-level images
        return;
    }

    // RestoreHandle puts the caller's handle back on every exit, even after a converted copy was
    // swapped in.
    const HBITMAP caller = dibHandle_;
    UniqueSection converted;  // the 24-bit or opaque copy that is written instead
    InvertBack invertBack;
    struct RestoreHandle {
        HBITMAP& slot;
        HBITMAP value;
        ~RestoreHandle() { slot = value; }
    } restoreHandle{dibHandle_, caller};

    bufferStream_.SetStream(stream);
    // imageIndex_ of -1 with a non-empty stream adds a page to the file already there; otherwise a
    // new little-endian file starts at the stream's position.
    const bool appending = imageIndex_ == -1 && stream->Size() > 0;
    const int64_t oldSize = stream->Size();
    int64_t linkPos = 0;
    Page page;
    page.compressionTag = compressionTag;
    try {
        if (appending) {
            int32_t pages = 0;
            const TzalErrorCode e = FindAppendLink(linkPos, pages);
            if (e != EC_OK) {
                error_ = e;
                return;
            }
            page.index = pages;
        } else {
            startOffset_ = stream->Position();
            byteOrder_ = 0x4949;
            bufferStream_.SetBigEndian(false);
            page.index = 0;
        }
        // 15- and 16-bit pixels are written as 24-bit RGB, which every
        // reader understands; a fourth byte without alpha is written opaque.
        const bool expand = bitCount_ == 15 || bitCount_ == 16;
        if (expand || (bitCount_ == 32 && !FourthByteIsAlpha(dibSection_))) {
            converted = expand ? ExpandTo24(dibSection_) : OpaqueCopy(dibHandle_);
            if (!converted) {
                error_ = EC_MEMORY;
                return;
            }
            // GetDIBInfo rereads the header from the copy, so the original resolution is kept and
            // put back.
            const BITMAPINFOHEADER keep = bitmapInfo_.bmiHeader;
            dibHandle_ = converted.Get();
            if (!GetDIBInfo()) return;
            bitmapInfo_.bmiHeader.biXPelsPerMeter = keep.biXPelsPerMeter;
            bitmapInfo_.bmiHeader.biYPelsPerMeter = keep.biYPelsPerMeter;
        }
        // The grey, RGB and palette classes are the photometric values.
        const TzalColorClass colorClass = GetColorClass();
        const bool grey = colorClass == CC_GREY || colorClass == CC_INVERTED_GREY;
        // A grey class that IsGreyRamp rejects is written as a palette image, with its colour
        // table.
        photometric_ = grey && !IsGreyRamp(colorClass) ? CC_PALETTE : colorClass;
        inverted_ = false;
        // With invertBilevel_, a 1-bit grey page is flipped and marked as inverted grey;
        // InvertBack flips the DIB back when the writer returns.
        if (invertBilevel_ && bitCount_ == 1 && photometric_ == CC_GREY) {
            InvertDIB(dibHandle_);
            invertBack.handle = dibHandle_;
            inverted_ = true;
            photometric_ = CC_INVERTED_GREY;
        }
        BuildDirectory(page);

        bufferStream_.SetWriteMode(true);
        if (appending) {
            bufferStream_.SetPosition(oldSize);
            // Directories start on word boundaries, so an odd-sized file gets one pad byte first.
            if (oldSize & 1) bufferStream_.WriteByte(0);  // directories start on word boundaries
        }
        WriteIFD(page, !appending);

        switch (compression_) {
        case CP_PACKBITS: codec_ = std::make_unique<TzalImagePackBits>(); break;
        case CP_MODHUFFMAN:
        case CP_MODHUFFMAN_WORD: {
            auto mh = std::make_unique<TzalImageModifiedHuffman>();
            mh->SetWordAligned(compression_ == CP_MODHUFFMAN_WORD);
            codec_ = std::move(mh);
            break;
        }
        case CP_CCITT3_1D:
        case CP_CCITT3_2D:
        case CP_CCITT4: {
            auto fax = std::make_unique<TzalImageCCITT>();
            fax->SetMode(FaxModeOf(compression_));
            codec_ = std::move(fax);
            break;
        }
        default: codec_.reset(); break;
        }
        if (codec_) {
            // Coded sizes are known only after coding, so the arrays are patched afterwards. If a
            // strip fails, error_ is set and they are left unpatched.
            if (WriteCodedStrips(page)) PatchStripArrays(page);
        } else {
            WriteRows(page);
        }
        bufferStream_.Flush();
        // Only a page written without error is linked into the existing chain.
        if (error_ == EC_OK && appending) {
            // The old chain learns of the new page only once it is whole.
            bufferStream_.SetPosition(linkPos);
            bufferStream_.WriteLong(uint32_t(page.dirPos));
            bufferStream_.Flush();
        }
    } catch (...) {
        error_ = CaughtErrorCode(error_ != EC_OK ? error_ : codec_ ? EC_EXCEPTION : EC_WRITEFILE);
    }
    codec_.reset();
    // A failed append is cut back to the old size, so the earlier pages are left as they were; an
    // exception from the cut is swallowed.
    if (error_ != EC_OK && appending) {
        try {
            stream->SetSize(oldSize);  // cut off the half-written page
        } catch (...) {
        }
    }
    // The index written in PageNumber is reported back: 0 for a new file, and the value
    // FindAppendLink gave when appending.
    if (error_ == EC_OK && imageInfo_) imageInfo_->SetPageNumber(page.index);
}
