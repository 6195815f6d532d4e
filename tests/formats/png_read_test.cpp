// Reading PNG files: every legal colour type and depth from the reference
// tools, the zlib stream variants, checksums, and damaged files.
#include "imaging/formats/png_filters.h"
#include "imaging/formats/png_image.h"
#include "png_support.h"

#include "common/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>

using namespace platform;
using namespace pngtest;
using testsupport::TempDir;

namespace {

// Reads a file through the format class.
struct PngLoaded {
    TzalPNGImage png;
    TzalImageInfo info;
    Section bitmap;
    TzalErrorCode error = EC_OK;
    explicit PngLoaded(const std::string& path) {
        png.SetImageInfo(&info);
        bitmap = Section(png.LoadFromFile(path));
        error = png.Error();
    }
    explicit PngLoaded(const Bytes& file, const TempDir& dir) : PngLoaded(Save(file, dir)) {}
    static std::string Save(const Bytes& file, const TempDir& dir) {
        const std::string path = dir.file("in.png");
        testsupport::WriteFileBytes(path, file);
        return path;
    }
    int BitCount() const { return bitmap.BitCount(); }
};

// A picture whose samples fit the depth of the colour type asked for.
Picture SourceFor(int type, int depth, int width, int height) {
    Picture p = pngtest::Pattern(width, height, depth, type == 4 || type == 6);
    if (type == 0 || type == 4) {
        const int levels = (1 << depth) - 1;
        for (auto& c : p.pixels) {
            const uint8_t v = uint8_t((c.r * levels + 127) / 255 * 255 / levels);
            c = {v, v, v};
        }
    } else if (type == 3) {
        std::mt19937 rng{static_cast<uint32_t>(depth)};
        std::vector<Rgb> palette(size_t(1) << depth);
        for (auto& e : palette) e = Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = palette[(p.pixels[i].r / 7 + i % 3) % palette.size()];
    }
    return p;
}

struct Format {
    int type, depth;
};
const Format kLegal[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {2, 8}, {3, 1}, {3, 2}, {3, 4}, {3, 8}, {4, 8}, {6, 8}};

TEST(PNGRead, EveryLegalFormatFromImageMagickMatchesTheReference) {
    REQUIRE_TOOL("convert-im6.q16");
    REQUIRE_TOOL("pngtopam");
    TempDir dir;
    for (const Format f : kLegal) {
        for (const bool interlace : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(f.type) + " depth " + std::to_string(f.depth) +
                         (interlace ? " interlaced" : ""));
            const Picture source = SourceFor(f.type, f.depth, 37, 19);
            WritePnm(dir.file("src.pam"), source);
            const std::string png = dir.file("t.png");
            ASSERT_EQ(testsupport::Run("convert-im6.q16 '" + dir.file("src.pam") + "' -strip -define png:bit-depth=" +
                                       std::to_string(f.depth) + " -define png:color-type=" + std::to_string(f.type) +
                                       (interlace ? " -interlace PNG" : " -interlace none") + " PNG:'" + png + "'"),
                      0);
            const Bytes file = testsupport::ReadFileBytes(png);
            ASSERT_EQ(file[24], f.depth) << "the tool chose another depth";
            ASSERT_EQ(file[25], f.type) << "the tool chose another colour type";
            ASSERT_EQ(file[28], interlace ? 1 : 0);
            PngLoaded loaded(png);
            ASSERT_EQ(int(loaded.error), 0);
            EXPECT_EQ(loaded.BitCount(), f.type == 2 ? 24 : f.type == 6 ? 32 : f.type == 4 ? 8 : f.depth == 2 ? 4 : f.depth);
            const int tolerance = (f.type == 4 || f.type == 6) ? 1 : 0;
            EXPECT_LE(MaxDifference(SectionPixels(loaded.bitmap), ReferenceDecode(png, dir.file("ref.pam"))), tolerance);
        }
    }
}

TEST(PNGRead, FilesFromPnmtopngMatchTheReference) {
    REQUIRE_TOOL("pnmtopng");
    REQUIRE_TOOL("pngtopam");
    TempDir dir;
    const Picture colour = pngtest::Pattern(41, 23, 3, false);
    WritePnm(dir.file("c.ppm"), colour);
    const Picture alpha = pngtest::Pattern(41, 23, 3, true);
    // An alpha mask as PGM for -alpha.
    {
        Picture mask = alpha;
        for (size_t i = 0; i < mask.pixels.size(); ++i) mask.pixels[i] = {alpha.alpha[i], alpha.alpha[i], alpha.alpha[i]};
        mask.alpha.clear();
        WritePnm(dir.file("mask.ppm"), mask);
        ASSERT_EQ(testsupport::Run("ppmtopgm '" + dir.file("mask.ppm") + "' > '" + dir.file("mask.pgm") + "'"), 0);
        ASSERT_EQ(testsupport::Run("ppmtopgm '" + dir.file("c.ppm") + "' > '" + dir.file("g.pgm") + "'"), 0);
        ASSERT_EQ(testsupport::Run("pgmtopbm -threshold '" + dir.file("g.pgm") + "' > '" + dir.file("b.pbm") + "'"), 0);
    }
    const struct {
        const char* input;
        const char* options;
    } cases[] = {
        {"c.ppm", ""},         {"c.ppm", "-interlace"},  {"g.pgm", ""},
        {"g.pgm", "-interlace"}, {"b.pbm", ""},        {"b.pbm", "-interlace"},
        {"c.ppm", "-alpha=mask.pgm"}, {"g.pgm", "-alpha=mask.pgm -interlace"}, {"c.ppm", "-compression=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.options);
        std::string options = c.options;
        if (options.rfind("-alpha=", 0) == 0) options = "-alpha='" + dir.file("mask.pgm") + "'" + options.substr(15);
        const std::string png = dir.file("p.png");
        ASSERT_EQ(testsupport::Run("pnmtopng " + options + " '" + dir.file(c.input) + "' > '" + png + "' 2>/dev/null"), 0);
        PngLoaded loaded(png);
        ASSERT_EQ(int(loaded.error), 0);
        EXPECT_LE(MaxDifference(SectionPixels(loaded.bitmap), ReferenceDecode(png, dir.file("ref.pam"))), 1);
    }
}

// Raw filtered rows (filter byte 0) of a 24-bit picture.
Bytes RawRows(const Picture& p) {
    Bytes raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < p.width; ++x) {
            const Rgb& c = p.pixels[size_t(y) * p.width + x];
            raw.insert(raw.end(), {c.r, c.g, c.b});
        }
    }
    return raw;
}

// A picture with long repeats, so that matches reach far back.
Picture Repetitive(int width, int height) {
    Picture p = pngtest::Pattern(width, height, 7, false);
    for (int y = 2; y < height; y += 3)
        for (int x = 0; x < width; ++x) p.pixels[size_t(y) * width + x] = p.pixels[size_t(y - 2) * width + x];
    return p;
}

Bytes RgbPng(const Picture& p, const Bytes& stream, size_t idatSize = 0) {
    std::vector<Bytes> chunks = {Ihdr(uint32_t(p.width), uint32_t(p.height), 8, 2)};
    if (idatSize == 0) idatSize = stream.size();
    for (size_t i = 0; i < stream.size(); i += idatSize)
        chunks.push_back(Chunk("IDAT", Bytes(stream.begin() + long(i), stream.begin() + long(std::min(stream.size(), i + idatSize)))));
    chunks.push_back(Chunk("IEND", {}));
    return PngFile(chunks);
}

// Stored blocks first, then compressed ones reaching back into them.
Bytes StoredThenDynamic(const Bytes& raw) {
    z_stream z{};
    deflateInit(&z, 0);
    Bytes out(raw.size() * 2 + 1024);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const size_t half = raw.size() / 2;
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(half);
    deflate(&z, Z_NO_FLUSH);
    deflateParams(&z, 9, Z_DEFAULT_STRATEGY);
    z.avail_in = uInt(raw.size() - half);
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Data in a non-final block, then an empty final block.
Bytes EmptyFinalBlock(const Bytes& raw) {
    z_stream z{};
    deflateInit(&z, 6);
    Bytes out(raw.size() * 2 + 1024);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    deflate(&z, Z_FULL_FLUSH);
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(PNGRead, EveryKindOfZlibStreamDecodes) {
    TempDir dir;
    const Picture p = Repetitive(211, 97);  // 61 KiB of rows: the window wraps
    const Bytes raw = RawRows(p);
    const struct {
        const char* name;
        Bytes stream;
        size_t idatSize;
    } cases[] = {
        {"stored", Zlib(raw, 0), 0},
        {"fixed Huffman", Zlib(raw, 6, 15, Z_FIXED), 0},
        {"dynamic Huffman", Zlib(raw, 9), 0},
        {"4 KiB window", Zlib(raw, 9, 12), 0},
        {"stored then dynamic", StoredThenDynamic(raw), 0},
        {"empty final block", EmptyFinalBlock(raw), 0},
        {"runs only", Zlib(raw, 6, 15, Z_RLE), 0},
        {"1-byte IDAT chunks", Zlib(raw, 6), 1},
        {"7-byte IDAT chunks", Zlib(raw, 1), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngLoaded loaded(RgbPng(p, c.stream, c.idatSize), dir);
        ASSERT_EQ(int(loaded.error), 0);
        EXPECT_EQ(MaxDifference(SectionPixels(loaded.bitmap), p), 0);
    }
}

// Bytes with every shape of code and copy: residual-like values from a
// skewed spread (short codes that pair up in one lookup, and rare values
// whose codes are longer than a lookup's root), between repeats of every
// short period, so that copies overlap themselves.
Picture Mixed(int width, int height) {
    std::mt19937 rng(11);
    std::geometric_distribution<int> skew(0.25);
    const size_t total = size_t(width) * size_t(height) * 3;
    Bytes bytes;
    while (bytes.size() < total) {
        for (int k = 0, n = 64 + int(rng() % 512); k < n; ++k) {
            const int v = skew(rng);
            bytes.push_back(uint8_t(rng() % 2 ? v : -v));
        }
        const size_t period = 1 + rng() % 40, length = 3 + rng() % 300;
        for (size_t k = 0; k < length; ++k) bytes.push_back(bytes[bytes.size() - period]);
    }
    Picture p;
    p.width = width;
    p.height = height;
    for (size_t i = 0; i < total; i += 3) p.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return p;
}

TEST(PNGRead, MixedStreamsDecodeAcrossChunkSeams) {
    TempDir dir;
    const Picture p = Mixed(401, 103);
    const Bytes raw = RawRows(p);
    const struct {
        const char* name;
        Bytes stream;
    } streams[] = {
        {"level 1", Zlib(raw, 1)},
        {"level 9", Zlib(raw, 9)},
        {"Huffman only", Zlib(raw, 6, 15, Z_HUFFMAN_ONLY)},
        {"fixed Huffman", Zlib(raw, 6, 15, Z_FIXED)},
    };
    // Seams anywhere in a symbol: the decoder changes its pace there.
    for (const auto& s : streams) {
        for (const size_t idat : {size_t(0), size_t(8192), size_t(4093), size_t(61)}) {
            SCOPED_TRACE(std::string(s.name) + ", IDAT of " + std::to_string(idat));
            PngLoaded loaded(RgbPng(p, s.stream, idat), dir);
            ASSERT_EQ(int(loaded.error), 0);
            EXPECT_EQ(MaxDifference(SectionPixels(loaded.bitmap), p), 0);
        }
    }
    // A damaged byte anywhere is caught, by the decoder or by the Adler-32,
    // and never taken beyond the data (the sanitizers watch).
    const Bytes good = Zlib(raw, 6);
    for (const size_t at : {good.size() / 7, good.size() / 3, good.size() / 2, good.size() - 9}) {
        for (const uint8_t flip : {uint8_t(0x01), uint8_t(0x5A), uint8_t(0xFF)}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
            Bytes bad = good;
            bad[at] ^= flip;
            PngLoaded loaded(RgbPng(p, bad, 4093), dir);
            EXPECT_NE(int(loaded.error), 0);
        }
    }
}

// Empty image data chunks are legal anywhere in the run: each layout reads
// the picture the stream holds, and libpng reads the same file alike.
TEST(PNGRead, EmptyImageDataChunksAnywhereInTheRun) {
    TempDir dir;
    const bool haveReference = testsupport::HaveTool("pngtopam");
    const Picture colour = Mixed(23, 9);
    Picture grey;
    grey.width = grey.height = 1;
    grey.pixels = {Rgb{0x80, 0x80, 0x80}};
    struct Source {
        const char* name;
        const Picture& picture;
        Bytes header, stream;
    };
    const Source sources[] = {
        {"1x1 grey", grey, Ihdr(1, 1, 8, 0), Zlib({0, 0x80}, 9)},
        {"colour", colour, Ihdr(23, 9, 8, 2), Zlib(RawRows(colour), 9)},
    };
    // Where the empty chunks go: before byte `at` of the stream (SIZE_MAX
    // for after its end), `count` of them.
    constexpr size_t kEnd = SIZE_MAX;
    const struct {
        const char* name;
        std::vector<std::pair<size_t, int>> empties;
    } layouts[] = {
        {"one first", {{0, 1}}},
        {"two first", {{0, 2}}},
        {"after the zlib header", {{2, 1}}},
        {"before the Adler-32", {{kEnd - 4, 1}}},
        {"last", {{kEnd, 1}}},
        {"80000 first", {{0, 80000}}},
        {"everywhere", {{0, 3}, {2, 2}, {3, 1}, {kEnd - 4, 2}, {kEnd, 3}}},
    };
    for (const Source& source : sources) {
        const size_t size = source.stream.size();
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(source.name) + ", " + layout.name);
            std::vector<Bytes> chunks = {source.header};
            size_t from = 0;
            for (const auto& [where, count] : layout.empties) {
                const size_t at = where == kEnd ? size : where >= kEnd - 4 ? size - (kEnd - where) : where;
                if (at > from)
                    chunks.push_back(Chunk("IDAT", Bytes(source.stream.begin() + long(from), source.stream.begin() + long(at))));
                from = at;
                for (int i = 0; i < count; ++i) chunks.push_back(Chunk("IDAT", {}));
            }
            if (from < size) chunks.push_back(Chunk("IDAT", Bytes(source.stream.begin() + long(from), source.stream.end())));
            chunks.push_back(Chunk("IEND", {}));
            const Bytes file = PngFile(chunks);
            PngLoaded loaded(file, dir);
            ASSERT_EQ(int(loaded.error), 0);
            EXPECT_EQ(MaxDifference(SectionPixels(loaded.bitmap), source.picture), 0);
            if (haveReference) {
                EXPECT_EQ(MaxDifference(ReferenceDecode(dir.file("in.png"), dir.file("ref.pam")), source.picture), 0);
            }
        }
    }
}

// Rows all filtered with Paeth (undone two at a time), an odd number of
// them; and the same data cut inside a row that would have been undone
// together with the one before it: every whole row is still there.
TEST(PNGRead, PaethRowsInPairs) {
    TempDir dir;
    const Picture p = pngtest::Pattern(37, 9, 3, false);
    const Bytes plain = RawRows(p);
    const size_t rowSize = 1 + 37 * 3;
    Bytes raw;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = plain.data() + size_t(y) * rowSize + 1;
        Bytes filtered(rowSize - 1);
        png::Filter(png::kFilterPaeth, row, y > 0 ? row - rowSize : nullptr, filtered.data(), filtered.size(), 3);
        raw.push_back(png::kFilterPaeth);
        raw.insert(raw.end(), filtered.begin(), filtered.end());
    }
    PngLoaded whole(RgbPng(p, Zlib(raw, 6)), dir);
    ASSERT_EQ(int(whole.error), 0);
    EXPECT_EQ(MaxDifference(SectionPixels(whole.bitmap), p), 0);
    for (const int rows : {3, 4}) {
        SCOPED_TRACE(std::to_string(rows) + " whole rows");
        const Bytes cut(raw.begin(), raw.begin() + long(size_t(rows) * rowSize + rowSize / 2));
        PngLoaded loaded(RgbPng(p, Zlib(cut, 6)), dir);
        EXPECT_NE(int(loaded.error), 0);
        ASSERT_TRUE(loaded.bitmap);
        const Picture got = SectionPixels(loaded.bitmap);
        for (size_t i = 0; i < size_t(rows) * 37; ++i) EXPECT_EQ(got.pixels[i], p.pixels[i]) << "pixel " << i;
    }
}

// Bits of a hand-made deflate stream, least significant first.
struct BitWriter {
    Bytes bytes;
    int used = 8;
    void Put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= uint8_t(((value >> i) & 1) << used++);
        }
    }
    // A Huffman code goes most significant bit first.
    void PutCode(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1, 1);
    }
};

Bytes WithAdler(Bytes stream, const Bytes& raw) {
    const uint32_t a = uint32_t(adler32(1, raw.data(), uInt(raw.size())));
    for (int k = 3; k >= 0; --k) stream.push_back(uint8_t(a >> (8 * k)));
    return stream;
}

TEST(PNGRead, DamagedStreamsGiveTheirCodes) {
    TempDir dir;
    const Picture p = pngtest::Pattern(5, 3, 1, false);
    const Bytes raw = RawRows(p);
    const Bytes good = Zlib(raw, 9);

    Bytes badAdler = good;
    badAdler.back() ^= 1;
    Bytes badHeader = good;
    badHeader[1] ^= 1;  // FCHECK no longer divides

    // A fixed block whose first item is a match: nothing to copy from.
    BitWriter before;
    before.bytes = {0x78, 0x01};
    before.Put(1, 1);
    before.Put(1, 2);
    before.PutCode(1, 7);  // symbol 257: length 3
    before.PutCode(0, 5);  // distance 1
    // A dynamic block whose code-length code is over-subscribed.
    BitWriter over;
    over.bytes = {0x78, 0x01};
    over.Put(1, 1);
    over.Put(2, 2);
    over.Put(0, 5);
    over.Put(0, 5);
    over.Put(0, 4);
    for (int i = 0; i < 4; ++i) over.Put(1, 3);  // four 1-bit codes
    for (int i = 0; i < 8; ++i) over.Put(0xFF, 8);
    // Block type 3.
    BitWriter reserved;
    reserved.bytes = {0x78, 0x01};
    reserved.Put(1, 1);
    reserved.Put(3, 2);
    reserved.Put(0, 16);
    // Stored block whose NLEN does not match.
    Bytes badStored = {0x78, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00};
    // Data continues after the image in the same block.
    Bytes longer = raw;
    longer.insert(longer.end(), {9, 9, 9});

    const struct {
        const char* name;
        Bytes stream;
        TzalErrorCode error;
    } cases[] = {
        {"Adler-32", badAdler, EC_CRC},
        {"zlib header", badHeader, EC_DECOMPRESSION},
        {"distance before the start", WithAdler(before.bytes, raw), EC_DECOMPRESSION},
        {"over-subscribed code", WithAdler(over.bytes, raw), EC_DECOMPRESSION},
        {"block type 3", WithAdler(reserved.bytes, raw), EC_DECOMPRESSION},
        {"stored length", WithAdler(badStored, raw), EC_DECOMPRESSION},
        {"data beyond the image", Zlib(longer, 9), EC_FILEFORMAT},
        {"stored data beyond the image", Zlib(longer, 0), EC_ENDOFDATA},
        {"stream cut short", Bytes(good.begin(), good.begin() + long(good.size()) / 2), EC_FILEFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngLoaded loaded(RgbPng(p, c.stream), dir);
        EXPECT_EQ(int(loaded.error), int(c.error));
        EXPECT_TRUE(loaded.bitmap);  // what was decoded is handed back
    }
}

TEST(PNGRead, ChunkChecksums) {
    TempDir dir;
    const Picture p = pngtest::Pattern(6, 4, 2, false);
    const Bytes stream = Zlib(RawRows(p), 6);
    // Bad CRC inside a run of image data: the run is decoded, then the
    // damage reported.
    const size_t half = stream.size() / 2;
    Bytes second = Chunk("IDAT", Bytes(stream.begin() + long(half), stream.end()));
    second.back() ^= 0x40;
    {
        PngLoaded loaded(PngFile({Ihdr(6, 4, 8, 2), Chunk("IDAT", Bytes(stream.begin(), stream.begin() + long(half))),
                               second, Chunk("IEND", {})}),
                      dir);
        EXPECT_EQ(int(loaded.error), int(EC_CRC));
        ASSERT_TRUE(loaded.bitmap);
        EXPECT_EQ(MaxDifference(SectionPixels(loaded.bitmap), p), 0);
    }
    // Bad CRC before the image data, or on the first image chunk: the
    // chunk is not used and no bitmap is made.
    Bytes idat = Chunk("IDAT", stream);
    idat.back() ^= 0x40;
    {
        PngLoaded loaded(PngFile({Ihdr(6, 4, 8, 2), idat, Chunk("IEND", {})}), dir);
        EXPECT_EQ(int(loaded.error), int(EC_CRC));
        EXPECT_FALSE(loaded.bitmap);
    }
    Bytes text = Chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'});
    text.back() ^= 1;
    {
        PngLoaded loaded(PngFile({Ihdr(6, 4, 8, 2), text, Chunk("IDAT", stream), Chunk("IEND", {})}), dir);
        EXPECT_EQ(int(loaded.error), int(EC_CRC));
        EXPECT_FALSE(loaded.bitmap);
    }
}

TEST(PNGRead, MalformedHeadersAreRefusedBeforeAnyAllocation) {
    TempDir dir;
    const Bytes stream = Zlib(Bytes(100, 0), 6);
    const struct {
        const char* name;
        Bytes ihdr;
        TzalErrorCode error;
    } cases[] = {
        {"RGB at 4 bits", Ihdr(8, 8, 4, 2), EC_NOTSUPPORTED},
        {"grey+alpha at 2 bits", Ihdr(8, 8, 2, 4), EC_NOTSUPPORTED},
        {"RGBA at 1 bit", Ihdr(8, 8, 1, 6), EC_NOTSUPPORTED},
        {"16-bit grey", Ihdr(8, 8, 16, 0), EC_BITDEPTH},
        {"depth 3", Ihdr(8, 8, 3, 0), EC_BITDEPTH},
        {"colour type 5", Ihdr(8, 8, 8, 5), EC_NOTSUPPORTED},
        {"zero width", Ihdr(0, 8, 8, 0), EC_FILEFORMAT},
        {"short IHDR", Chunk("IHDR", {0, 0, 0, 8}), EC_FILEFORMAT},
        {"first chunk not IHDR", Chunk("IDAT", stream), EC_FILEFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngLoaded loaded(PngFile({c.ihdr, Chunk("IDAT", stream), Chunk("IEND", {})}), dir);
        EXPECT_EQ(int(loaded.error), int(c.error));
        EXPECT_FALSE(loaded.bitmap);
    }
    // 100000 x 100000 RGBA: far above the section cap, refused up front.
    const size_t live = LiveSectionCount();
    PngLoaded huge(PngFile({Ihdr(100000, 100000, 8, 6), Chunk("IDAT", stream), Chunk("IEND", {})}), dir);
    EXPECT_NE(huge.error, EC_OK);
    EXPECT_FALSE(huge.bitmap);
    EXPECT_EQ(LiveSectionCount(), live);
}

TEST(PNGRead, MalformedChunksAreHandled) {
    TempDir dir;
    const Picture p = pngtest::Pattern(4, 2, 3, false);
    const Bytes stream = Zlib(RawRows(p), 6);
    const Bytes ihdr = Ihdr(4, 2, 8, 2), idat = Chunk("IDAT", stream), iend = Chunk("IEND", {});
    // Short ancillary chunks are ignored; a second run of image data too.
    PngLoaded loaded(PngFile({ihdr, Chunk("bKGD", {1}), Chunk("pHYs", {0, 0, 1}), Chunk("tIME", {7, 0xE0}), idat,
                           Chunk("tEXt", {'A', 0, 'b'}), Chunk("IDAT", {1, 2, 3}), iend}),
                  dir);
    EXPECT_EQ(loaded.error, EC_OK);
    EXPECT_EQ(MaxDifference(SectionPixels(loaded.bitmap), p), 0);

    PngLoaded noData(PngFile({ihdr, Chunk("tEXt", {'A', 0, 'b'}), iend}), dir);
    EXPECT_EQ(noData.error, EC_FILEFORMAT);
    EXPECT_FALSE(noData.bitmap);

    Bytes tooLong = Chunk("tEXt", {'A', 0, 'b'});
    tooLong[0] = 0x7F;  // longer than the file: the file ends inside it
    PngLoaded cut(PngFile({ihdr, tooLong, idat, iend}), dir);
    EXPECT_EQ(cut.error, EC_ENDOFFILE);
    EXPECT_FALSE(cut.bitmap);
}

// A row of four pixels, opaque, transparent, half and nearly transparent,
// as RGBA and as grey with alpha (filter byte 0 in front).
const Bytes kFourAlphasRgba = {0, 200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128, 10, 20, 30, 1};
const Bytes kFourAlphasGrey = {0, 200, 255, 200, 0, 200, 128, 10, 1};

TEST(PNGRead, AlphaIsBlendedOverTheBackground) {
    TempDir dir;
    const Bytes& raw = kFourAlphasRgba;
    const Bytes& grey = kFourAlphasGrey;
    const struct {
        const char* name;
        Bytes ihdr;
        Bytes raw;
        Bytes bkgd;
        std::vector<Rgb> expected;
    } cases[] = {
        {"RGBA, no bKGD", Ihdr(4, 1, 8, 6), raw, {}, {{200, 100, 50}, {0, 0, 0}, {100, 50, 25}, {0, 0, 0}}},
        {"RGBA over bKGD", Ihdr(4, 1, 8, 6), raw, {0, 40, 0, 80, 0, 120},
         {{200, 100, 50}, {40, 80, 120}, {120, 90, 84}, {39, 79, 119}}},
        {"RGBA, bKGD above 255 dropped", Ihdr(4, 1, 8, 6), raw, {1, 40, 2, 80, 3, 120},
         {{200, 100, 50}, {0, 0, 0}, {100, 50, 25}, {0, 0, 0}}},
        {"grey+alpha over bKGD", Ihdr(4, 1, 8, 4), grey, {0, 60}, {{200, 200, 200}, {60, 60, 60}, {130, 130, 130}, {59, 59, 59}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> chunks = {c.ihdr};
        if (!c.bkgd.empty()) chunks.push_back(Chunk("bKGD", c.bkgd));
        chunks.push_back(Chunk("IDAT", Zlib(c.raw, 6)));
        chunks.push_back(Chunk("IEND", {}));
        PngLoaded loaded(PngFile(chunks), dir);
        ASSERT_EQ(int(loaded.error), 0);
        EXPECT_EQ(SectionPixels(loaded.bitmap).pixels, c.expected);
    }
}

// The background that libpng keeps, as pngtopam -verbose names it (black
// when it keeps none, as ours).
Rgb LibpngBackground(const std::string& png) {
    const std::string report = testsupport::RunOutput("pngtopam -verbose '" + png + "' 2>&1 >/dev/null");
    const std::string key = "background {index, gray, red, green, blue} = {";
    const size_t at = report.find(key);
    if (at == std::string::npos) return {};
    int index = 0, grey = 0, r = 0, g = 0, b = 0;
    if (std::sscanf(report.c_str() + at + key.size(), "%d, %d, %d, %d, %d", &index, &grey, &r, &g, &b) != 5) return {};
    return {uint8_t(r), uint8_t(g), uint8_t(b)};
}

// Two bKGD chunks, or one that libpng drops (the wrong length for the
// colour type, a sample beyond the bit depth): the picture is mixed over
// the background libpng keeps, the first valid chunk's, so that it looks as
// in other viewers. pngtopam mixes over the colour it is given (its own
// reading of a colour chunk's green and blue is not reliable).
TEST(PNGRead, TheBackgroundIsTheFirstValidChunkAsLibpngReadsIt) {
    REQUIRE_TOOL("pngtopam");
    TempDir dir;
    const struct {
        const char* name;
        uint8_t type;
        std::vector<Bytes> chunks;
        Rgb background;
    } cases[] = {
        {"RGBA, two chunks", 6, {{0, 40, 0, 80, 0, 120}, {0, 200, 0, 190, 0, 180}}, {40, 80, 120}},
        {"RGBA, a sample of 300", 6, {{1, 44, 0, 80, 0, 120}}, {0, 0, 0}},
        {"RGBA, a sample of 300, then a valid chunk", 6, {{0, 40, 1, 44, 0, 120}, {0, 10, 0, 20, 0, 30}}, {10, 20, 30}},
        {"RGBA, a grey chunk", 6, {{0, 60}}, {0, 0, 0}},
        {"RGBA, a chunk too long", 6, {{0, 40, 0, 80, 0, 120, 0, 0}}, {0, 0, 0}},
        {"grey+alpha, two chunks", 4, {{0, 60}, {0, 100}}, {60, 60, 60}},
        {"grey+alpha, a colour chunk", 4, {{0, 60, 0, 60, 0, 60}}, {0, 0, 0}},
        {"grey+alpha, 300", 4, {{1, 44}}, {0, 0, 0}},
        {"grey+alpha, 300, then a valid chunk", 4, {{1, 44}, {0, 100}}, {100, 100, 100}},
        {"grey+alpha, an empty chunk", 4, {{}}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> chunks = {Ihdr(4, 1, 8, c.type)};
        for (const Bytes& b : c.chunks) chunks.push_back(Chunk("bKGD", b));
        chunks.push_back(Chunk("IDAT", Zlib(c.type == 6 ? kFourAlphasRgba : kFourAlphasGrey, 6)));
        chunks.push_back(Chunk("IEND", {}));
        const Bytes file = PngFile(chunks);
        PngLoaded loaded(file, dir);
        ASSERT_EQ(int(loaded.error), 0);
        // The transparent second pixel shows the background.
        EXPECT_EQ(SectionPixels(loaded.bitmap).pixels[1], c.background);
        const std::string png = PngLoaded::Save(file, dir);
        EXPECT_EQ(LibpngBackground(png), c.background);
        char colour[32];
        std::snprintf(colour, sizeof colour, "rgb:%02x/%02x/%02x", c.background.r, c.background.g, c.background.b);
        ASSERT_EQ(testsupport::Run("pngtopam -mix -background=" + std::string(colour) + " '" + png + "' > '" +
                                   dir.file("ref.pam") + "' 2>/dev/null"),
                  0);
        EXPECT_LE(MaxDifference(SectionPixels(loaded.bitmap), pngtest::ReadPnm(dir.file("ref.pam"))), 1);
    }
}

TEST(PNGRead, SmallAndOddImages) {
    TempDir dir;
    // Interlaced 1x1: only the first pass has data.
    {
        PngLoaded loaded(PngFile({Ihdr(1, 1, 8, 2, 1), Chunk("IDAT", Zlib({0, 9, 8, 7}, 6)), Chunk("IEND", {})}), dir);
        ASSERT_EQ(int(loaded.error), 0);
        EXPECT_EQ(SectionPixels(loaded.bitmap).pixels, (std::vector<Rgb>{{9, 8, 7}}));
    }
    // 2-bit grey: a 4-bit section with greys 0, 85, 170, 255.
    {
        PngLoaded loaded(PngFile({Ihdr(4, 1, 2, 0), Chunk("IDAT", Zlib({0, 0x1B}, 6)), Chunk("IEND", {})}), dir);
        ASSERT_EQ(int(loaded.error), 0);
        EXPECT_EQ(loaded.BitCount(), 4);
        EXPECT_EQ(SectionPixels(loaded.bitmap).pixels, (std::vector<Rgb>{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));
    }
    // Filter type 5 is refused.
    {
        PngLoaded loaded(PngFile({Ihdr(1, 1, 8, 0), Chunk("IDAT", Zlib({5, 1}, 6)), Chunk("IEND", {})}), dir);
        EXPECT_EQ(loaded.error, EC_DECOMPRESSION);
    }
}

TEST(PNGRead, MetadataChunks) {
    TempDir dir;
    auto text = [](const std::string& key, const std::string& value) {
        Bytes d(key.begin(), key.end());
        d.push_back(0);
        d.insert(d.end(), value.begin(), value.end());
        return Chunk("tEXt", d);
    };
    const Bytes phys = {0, 0, 0x0B, 0x13, 0, 0, 0x0E, 0x74, 1};  // 2835 x 3700 per metre
    const Bytes time = {0x07, 0xE6, 3, 14, 15, 9, 26};             // 2022-03-14 15:09:26
    PngLoaded loaded(PngFile({Ihdr(1, 1, 8, 0), text("Description", "A"), text("Comment", "B"), text("Author", "Ann"),
                           text("Title", "T\xE9"), text("Creation Time", "x"), text("Software", ""),
                           Chunk("pHYs", phys), Chunk("tIME", time), Chunk("IDAT", Zlib({0, 1}, 6)),
                           Chunk("IEND", {})}),
                  dir);
    ASSERT_EQ(int(loaded.error), 0);
    EXPECT_EQ(loaded.info.Description(), "A\rCOMMENT\rB");
    EXPECT_EQ(loaded.info.Artist(), "Ann");
    EXPECT_EQ(loaded.info.DocumentName(), "T\xC3\xA9");  // Latin-1 becomes UTF-8
    EXPECT_EQ(loaded.info.Software(), "");
    EXPECT_EQ(loaded.info.Units(), UN_METER);
    EXPECT_DOUBLE_EQ(loaded.info.XResolution(), 2835);
    EXPECT_DOUBLE_EQ(loaded.info.YResolution(), 3700);
    int y, mo, d, h, mi, s, ms;
    ASSERT_TRUE(DecodeDateTime(loaded.info.DateTime(), y, mo, d, h, mi, s, ms));
    const std::vector<int> stamp = {y, mo, d, h, mi, s};
    EXPECT_EQ(stamp, (std::vector<int>{2022, 3, 14, 15, 9, 26}));
}

}  // namespace
