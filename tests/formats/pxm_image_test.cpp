// PBM, PGM and PPM: files from netpbm and ImageMagick in all six variants
// (long text lines, maximum values 15 and 65535) read pixel-exactly; our
// files read right in netpbm; header and error cases.
#include "imaging/formats/format_factories.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/pxm_image.h"
#include "common/test_support.h"
#include "common/rgb_picture.h"
#include "read_file.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace testsupport;

namespace {

// Copies the characters of a test file's text as raw bytes; the cases below are built from C
// literals, so the bytes stop at the first zero byte and no sample is zero.
std::vector<uint8_t> TextBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

namespace {

// One file the tool script writes, with what the PPM reader must report after loading it.
struct PnmToolCase {
    const char* file;  // made by the script
    TzalCompress variant;
    // The section's bit count after reading: files with a maximum value of 15 or 65535 still read
    // as 24 or 8 bits, as the cases below expect.
    int bits;
};

// Runs the script that makes the files (in the folder), then reads each
// file here and in netpbm.
void CheckToolFiles(const TempDir& dir, const std::string& script, const std::vector<PnmToolCase>& cases) {
    // The script runs inside the temporary folder and its error output is dropped; a nonzero exit
    // ends this helper before any file is checked.
    ASSERT_EQ(testsupport::Run("cd '" + dir.path().string() + "' && (" + script + ") 2>/dev/null"), 0);
    for (const PnmToolCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir.file(c.file);
        // The expected picture is what the tool side makes of the file, so the comparison is
        // against an outside reading, not against our own writer.
        const RgbImage expected = ToolPicture("cat '" + file + "'", file);
        // An empty expected picture stops this case here, so the comparison below never passes
        // against nothing.
        ASSERT_GT(expected.width, 0);
        // Every file is read through FF_PPM whatever its kind; the reader picks the variant from
        // the magic, which is why PGM and PBM files still report CP_PGM_* and CP_PBM_* variants.
        ReadResult r = ReadFile(FF_PPM, file);
        ASSERT_TRUE(r.section);
        EXPECT_EQ(r.error, EC_OK);
        EXPECT_EQ(r.compression, c.variant);
        EXPECT_EQ(r.section.BitCount(), c.bits);
        const RgbImage got = ToRgb(r.section);
        EXPECT_EQ(got, expected) << FirstDifference(got, expected);
    }
}

}  // namespace

// Every variant netpbm writes, maximum values 15 and 65535 included,
// against netpbm's own reading.
TEST(PxMImage, ReadsWhatNetpbmWrites) {
    // The script calls several netpbm programs; only pnmtoplainpnm is checked for before it runs.
    REQUIRE_TOOL("pnmtoplainpnm");
    TempDir dir;
    WriteP6(dir.file("src.ppm"), PatternPicture(131, 7));
    // Each file is derived from src.ppm or from an earlier output: the P5 file from the source,
    // the P4 file thresholded from that P5, the plain versions from their binary ones, and
    // pamdepth gives the maximum values 15 and 65535.
    CheckToolFiles(dir,
                   "ppmtopgm src.ppm > p5.pgm && pgmtopbm -threshold p5.pgm > p4.pbm && "
                   "pnmtoplainpnm src.ppm > p3.ppm && pnmtoplainpnm p5.pgm > p2.pgm && "
                   "pnmtoplainpnm p4.pbm > p1.pbm && pamdepth 15 src.ppm > p6-15.ppm && "
                   "pnmtoplainpnm p6-15.ppm > p3-15.ppm && pamdepth 65535 src.ppm > p6-65535.ppm && "
                   "pamdepth 65535 p5.pgm | pnmtoplainpnm > p2-65535.pgm",
                   {
                       {"src.ppm", CP_PPM_BINARY, 24},
                       {"p3.ppm", CP_PPM_ASCII, 24},
                       {"p5.pgm", CP_PGM_BINARY, 8},
                       {"p2.pgm", CP_PGM_ASCII, 8},
                       {"p4.pbm", CP_PBM_BINARY, 1},
                       {"p1.pbm", CP_PBM_ASCII, 1},
                       {"p6-15.ppm", CP_PPM_BINARY, 24},
                       {"p3-15.ppm", CP_PPM_ASCII, 24},
                       {"p6-65535.ppm", CP_PPM_BINARY, 24},
                       {"p2-65535.pgm", CP_PGM_ASCII, 8},
                   });
}

// ImageMagick writes a text line per row: 131 pixels make lines of several
// hundred characters. One run of the tool writes every file.
TEST(PxMImage, ReadsWhatImageMagickWrites) {
    REQUIRE_TOOL("convert-im6.q16");
    TempDir dir;
    WriteP6(dir.file("src.ppm"), PatternPicture(131, 7));
    // ImageMagick keeps each setting until it is changed, so order matters: -colorspace gray
    // applies to every later write, and -depth 16 makes two-byte samples in p6-16.ppm and
    // p5-16.pgm, which still read as 24 and 8 bits.
    CheckToolFiles(dir,
                   "convert-im6.q16 src.ppm -depth 16 -write ppm:p6-16.ppm -depth 8 -compress none "
                   "-write ppm:p3.ppm -colorspace gray -write pgm:p2.pgm +compress -depth 16 -write pgm:p5-16.pgm "
                   "-depth 8 -monochrome -compress none -write pbm:p1.pbm +compress pbm:p4.pbm",
                   {
                       {"p6-16.ppm", CP_PPM_BINARY, 24},
                       {"p3.ppm", CP_PPM_ASCII, 24},
                       {"p2.pgm", CP_PGM_ASCII, 8},
                       {"p5-16.pgm", CP_PGM_BINARY, 8},
                       {"p1.pbm", CP_PBM_ASCII, 1},
                       {"p4.pbm", CP_PBM_BINARY, 1},
                   });
}

TEST(PxMImage, HeaderLayoutsAndComments) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        std::vector<uint8_t> firstRow;  // grey values of the top row
        // nullptr stands for the 500-character comment and an empty string for "no comment in the
        // file"; any other text is the comment without its '#' and leading space.
        const char* description;
    } cases[] = {
        {"comment after the magic", "P5\n# made here\n3 2\n255\n\x01\x02\x03\x04\x05\x06", {1, 2, 3}, "made here"},
        {"tabs, CR LF and several spaces", "P2\r\n3\t \t2\r\n255\r\n10 20 30\r\n1 2 3\r\n", {10, 20, 30}, ""},
        {"comment between the numbers", "P2 3 #one\n2 # two\n255 10 20 30 1 2 3", {10, 20, 30}, "two"},
        {"numbers without a trailing space", "P2\n3 2\n255\n10 20 30\n40 50 60", {10, 20, 30}, ""},
        {"all on one line", "P2 3 2 255 10 20 30 40 50 60", {10, 20, 30}, ""},
        {"a comment line longer than any buffer",
         "P5\n#" + std::string(500, 'x') + "\n3 2\n255\n\x07\x08\x09\x01\x02\x03", {7, 8, 9}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so each case reads only its own bytes.
        const std::string path = dir.file("h.pgm");
        WriteFileBytes(path, TextBytes(c.file));
        TzalImageInfo info;
        // Set before reading, so a file without a comment shows whether the reader leaves an
        // earlier description alone.
        info.SetDescription("before");
        ReadResult r = ReadFile(FF_PPM, path, &info);
        ASSERT_TRUE(r.section);
        EXPECT_EQ(r.error, EC_OK);
        EXPECT_EQ(r.section.Width(), 3);
        EXPECT_EQ(r.section.Height(), 2);
        // The grey images hold one byte per pixel, so the first three bytes of row 0 are the top
        // row's three samples.
        EXPECT_EQ(std::vector<uint8_t>(r.section.Row(0), r.section.Row(0) + 3), c.firstRow);
        if (c.description)
            EXPECT_EQ(info.Description(), *c.description ? c.description : "before");
        else
            EXPECT_EQ(info.Description(), std::string(500, 'x'));
    }
}

TEST(PxMImage, TextBitmapsAndScaledSamples) {
    TempDir dir;
    const std::string path = dir.file("t.pbm");
    // "0" is white, "1" black; digits need no separators.
    WriteFileBytes(path, TextBytes("P1\n4 2\n0 1 1 0\n1001\n"));
    ReadResult r = ReadFile(FF_PPM, path);
    ASSERT_TRUE(r.section);
    RgbImage rgb = ToRgb(r.section);
    // Rows "0 1 1 0" and "1001" give white, black, black, white, then black, white, white, black,
    // with three equal bytes for each pixel.
    const std::vector<uint8_t> expected = {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255,
                                           0,   0,   0,   255, 255, 255, 255, 255, 255, 0, 0, 0};
    EXPECT_EQ(rgb.rgb, expected);

    // Samples above the maximum value are taken as the maximum.
    WriteFileBytes(path, TextBytes("P2\n4 1\n15\n0 15 7 99\n"));
    r = ReadFile(FF_PPM, path);
    ASSERT_TRUE(r.section);
    // Samples scale from 0..15 to 0..255: 7 gives 7*255/15 = 119, 15 gives 255, and 99 is above
    // the maximum and also gives 255.
    EXPECT_EQ(std::vector<uint8_t>(r.section.Row(0), r.section.Row(0) + 4), (std::vector<uint8_t>{0, 255, 119, 255}));
}

TEST(PxMImage, ErrorCodes) {
    TempDir dir;
    const std::string path = dir.file("e.ppm");
    struct Case {
        const char* name;
        std::string file;
        TzalErrorCode error;
        // Whether a section comes back: header faults return none, while faults in the sample data
        // return the part read so far.
        bool section;
    } cases[] = {
        {"not a PNM", "BM\n3 2\n", EC_FILEFORMAT, false},
        {"unknown digit", "P7\n3 2\n255\n", EC_FILEFORMAT, false},
        {"magic glued to text", "P6x\n", EC_FILEFORMAT, false},
        {"no width", "P6\n# only a comment\n", EC_READFILE, false},
        {"width 0", "P6\n0 2\n255\n", EC_READFILE, false},
        {"maximum 0", "P5\n2 2\n0\n\1\2\3\4", EC_READFILE, false},
        {"maximum above 65535", "P5\n2 2\n65536\n\1\2\3\4", EC_READFILE, false},
        {"letter in the header", "P5\n2 x\n255\n", EC_READFILE, false},
        {"binary samples cut off", "P5\n2 2\n255\n\1\2\3", EC_ENDOFFILE, true},
        {"two-byte samples cut off", "P5\n2 1\n1000\n\1\2\3", EC_ENDOFFILE, true},
        {"text samples cut off", "P3\n2 1\n255\n1 2 3 4 5\n", EC_ENDOFFILE, true},
        {"letter among text samples", "P2\n2 1\n255\n1 x\n", EC_ENDOFFILE, true},
        {"text bitmap cut off", "P1\n3 1\n0 1\n", EC_ENDOFFILE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With maxval 1000 a sample takes two bytes, so the 2-pixel P5 case needs 4 bytes and has
        // only 3; a letter among text samples is also reported as the end of the file.
        WriteFileBytes(path, TextBytes(c.file));
        ReadResult r = ReadFile(FF_PPM, path);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(bool(r.section), c.section);
    }
    // What was read before the end stays.
    WriteFileBytes(path, TextBytes("P5\n2 2\n255\n\x0A\x0B\x0C"));
    ReadResult r = ReadFile(FF_PPM, path);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(r.section.Row(0)[1], 0x0B);
    EXPECT_EQ(r.section.Row(1)[0], 0x0C);
}

// Our files in every variant read right in netpbm.
TEST(PxMImage, WritesWhatNetpbmReads) {
    REQUIRE_TOOL("ppmtoppm");
    TempDir dir;
    struct Case {
        const char* name;
        int bits;
        std::vector<RGBQUAD> table;
        TzalFileFormat format;
        // The variant asked of the writer; "written" is the one it reports afterwards, and CP_NONE
        // is expected to become the format's binary variant.
        TzalCompress variant;  // CP_NONE: the binary default
        TzalCompress written;
    } cases[] = {
        {"p6", 24, {}, FF_PPM, CP_NONE, CP_PPM_BINARY},
        {"p3", 24, {}, FF_PPM, CP_PPM_ASCII, CP_PPM_ASCII},
        {"p5", 8, GreyTable(8), FF_PGM, CP_NONE, CP_PGM_BINARY},
        {"p2", 8, GreyTable(8), FF_PGM, CP_PGM_ASCII, CP_PGM_ASCII},
        {"p5 inverted grey", 8, GreyTable(8, true), FF_PGM, CP_PGM_BINARY, CP_PGM_BINARY},
        {"p2 inverted grey", 8, GreyTable(8, true), FF_PGM, CP_PGM_ASCII, CP_PGM_ASCII},
        {"p4", 1, GreyTable(1), FF_PBM, CP_NONE, CP_PBM_BINARY},
        {"p1", 1, GreyTable(1), FF_PBM, CP_PBM_ASCII, CP_PBM_ASCII},
        {"p4 inverted", 1, GreyTable(1, true), FF_PBM, CP_PBM_BINARY, CP_PBM_BINARY},
        {"p1 inverted", 1, GreyTable(1, true), FF_PBM, CP_PBM_ASCII, CP_PBM_ASCII},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected picture is ToRgb of this image; with the inverted tables an index and the
        // grey it stands for differ, so writing raw indices would not match.
        Section image = Section(77, 9, c.bits, c.table);
        Fill(image, Pattern::Runs);
        const std::string path = dir.file("w.pnm");
        TzalPxMImage writer(c.format);
        writer.SetCompression(c.variant);
        writer.SaveToFile(path, image.Handle());
        ASSERT_EQ(writer.Error(), EC_OK);
        EXPECT_EQ(writer.Compression(), c.written);
        const RgbImage theirs = ToolPicture("cat '" + path + "'", path);
        const RgbImage ours = ToRgb(image);
        EXPECT_EQ(theirs, ours) << FirstDifference(theirs, ours);
        // Reading the file back through FF_PPM must give the same picture netpbm saw.
        ReadResult back = ReadFile(FF_PPM, path);
        ASSERT_TRUE(back.section);
        EXPECT_EQ(back.error, EC_OK);
        EXPECT_EQ(ToRgb(back.section), ours);
        // Text lines stay short.
        if (back.compression == CP_PBM_ASCII || back.compression == CP_PPM_ASCII || back.compression == CP_PGM_ASCII) {
            const std::vector<uint8_t> bytes = ReadFileBytes(path);
            const std::string text(bytes.begin(), bytes.end());
            size_t start = 0, longest = 0;
            // Measures each line ending in '\n'; text after the last newline is not measured,
            // which is why the next check requires the file to end with one.
            for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
                longest = std::max(longest, nl - start);
            EXPECT_LE(longest, 70u);
            EXPECT_EQ(text.back(), '\n');
        }
    }
}

TEST(PxMImage, WriteHeaderAndRefusals) {
    TempDir dir;
    const std::string path = dir.file("r.ppm");
    Section red = Section(1, 1, 24);
    // The file below reads "255 0 0", so byte 2 of a 24-bit pixel holds the red sample.
    red.Row(0)[2] = 255;
    TzalImageInfo info;
    // A newline inside the description comes out as a space, so the whole description stays on one
    // "#" line.
    info.SetDescription("two\nlines");
    TzalPxMImage writer(FF_PPM);
    writer.SetImageInfo(&info);
    writer.SetCompression(CP_PPM_ASCII);
    writer.SaveToFile(path, red.Handle());
    ASSERT_EQ(writer.Error(), EC_OK);
    // The text variant puts a space after every sample and a newline after the row.
    EXPECT_EQ(ReadFileBytes(path), TextBytes("P3\n# two lines\n1 1\n255\n255 0 0 \n"));

    Section palette = Section(4, 4, 8, ColourTable(256));
    Section grey4 = Section(4, 4, 4, GreyTable(4));
    struct Case {
        const char* name;
        const Section& image;
        TzalFileFormat format;
        TzalCompress variant;
        // Depth mismatches give EC_COLORDEPTH, even when a bitmap variant is asked of a colour
        // image; a variant that belongs to another format gives EC_COMPRESSION.
        TzalErrorCode error;
    } cases[] = {
        {"colour image as PBM", red, FF_PBM, CP_NONE, EC_COLORDEPTH},
        {"grey image as PPM", grey4, FF_PPM, CP_NONE, EC_COLORDEPTH},
        {"palette image as PPM", palette, FF_PPM, CP_PPM_BINARY, EC_COLORDEPTH},
        {"colour image in a bitmap variant", red, FF_PBM, CP_PBM_ASCII, EC_COLORDEPTH},
        {"variant of another format", red, FF_PPM, CP_PGM_BINARY, EC_COMPRESSION},
        {"run-length asked of a PPM", red, FF_PPM, CP_PCX_RLE, EC_COMPRESSION},
        {"4-bit grey as PGM", grey4, FF_PGM, CP_PGM_BINARY, EC_COLORDEPTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known bytes are written first, so a refused save is seen to leave the existing file as
        // it was.
        testsupport::WriteFileBytes(path, {1, 2, 3});
        TzalPxMImage w(c.format);
        w.SetCompression(c.variant);
        w.SaveToFile(path, c.image.Handle());
        EXPECT_EQ(w.Error(), c.error);
        EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3})) << "the old file stays";
    }
}
