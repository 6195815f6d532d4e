// Every reader against hostile files: headers declaring pictures no section
// may hold, the section cap lowered below a valid file's needs, and valid
// files cut short at every 7th byte, to nothing and to half. A reader
// answers with an error code (the cut files may keep the rows decoded so
// far); success is only allowed when what was read is the whole picture,
// which happens when only trailing bytes the picture does not need were
// cut. The same cases also go through the file manager's detection and
// TzalImage::FileOpen.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/jpeg_image.h"
#include "imaging/model/image.h"
#include "common/failing_allocator.h"
#include "common/resident_peak.h"
#include "common/test_support.h"
#include "platform/large_memory.h"
#include "hostile_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <sys/resource.h>

using namespace platform;
using hostile::Bytes;
using hostile::ReaderCase;

namespace {

// Restores the section cap whatever a test does with it.
class CapGuard {
public:
    explicit CapGuard(uint64_t bytes) : saved_(SectionByteCap()) { SetSectionByteCap(bytes); }
    ~CapGuard() { SetSectionByteCap(saved_); }

private:
    uint64_t saved_;
};

struct Full {
    Bytes file;
    Bytes picture;
    uint64_t sectionBytes = 0;
};

// The valid file of a case and what it reads as, made once per case.
const Full& FullRead(const ReaderCase& c) {
    static std::map<std::string, Full> cache;
    auto it = cache.find(c.name);
    if (it != cache.end()) return it->second;
    Full f;
    f.file = c.valid();
    const hostile::ReadOutcome r = hostile::ReadBytes(c.factory, f.file);
    if (r.error == EC_OK && r.section) {
        f.picture = hostile::Picture(r.section.Get());
        DIBSECTION ds;
        GetDIBSection(r.section.Get(), &ds);
        f.sectionBytes = ds.dsBmih.biSizeImage;
    }
    return cache.emplace(c.name, std::move(f)).first->second;
}

class HostileFiles : public ::testing::TestWithParam<ReaderCase> {};

std::string ReaderCaseName(const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }

TEST_P(HostileFiles, ValidFileReads) {
    const Full& full = FullRead(GetParam());
    ASSERT_FALSE(full.file.empty()) << "our writer made no file";
    EXPECT_FALSE(full.picture.empty()) << "the complete file does not read";
}

// A picture no section may hold is a matter of memory, whatever the
// format.
TEST_P(HostileFiles, HugeDeclaredPictureIsRefused) {
    const Bytes file = GetParam().huge();
    const hostile::ReadOutcome r = hostile::ReadBytes(GetParam().factory, file);
    EXPECT_EQ(r.error, EC_MEMORY);
    EXPECT_FALSE(r.section) << "a section was made for " << GetParam().name;
}

TEST_P(HostileFiles, CapBelowThePictureIsRefused) {
    const Full& full = FullRead(GetParam());
    ASSERT_GT(full.sectionBytes, 0u);
    CapGuard cap(full.sectionBytes - 1);
    const hostile::ReadOutcome r = hostile::ReadBytes(GetParam().factory, full.file);
    EXPECT_EQ(r.error, EC_MEMORY);
    EXPECT_FALSE(r.section);
}

// A cut file is refused as cut short, never as a file of another format,
// bad data or a bad check sum: only a file too short for a reader to tell
// its format from (the 18 bytes of the longest fixed start a reader checks)
// may be taken for something else.
bool NamesACutFile(TzalErrorCode error, size_t length) {
    constexpr size_t kFormatProbeBytes = 18;
    return error == EC_READFILE || error == EC_ENDOFFILE || error == EC_ENDOFDATA ||
           (error == EC_FILEFORMAT && length < kFormatProbeBytes);
}

TEST_P(HostileFiles, CutFilesGiveAnErrorOrTheWholePicture) {
    const Full& full = FullRead(GetParam());
    ASSERT_FALSE(full.picture.empty());
    for (size_t n : hostile::CutLengths(full.file.size())) {
        const Bytes cut(full.file.begin(), full.file.begin() + std::ptrdiff_t(n));
        const hostile::ReadOutcome r = hostile::ReadBytes(GetParam().factory, cut);
        if (r.error != EC_OK) {
            EXPECT_TRUE(NamesACutFile(r.error, n)) << "code " << int(r.error) << ", cut at " << n;
        } else {
            ASSERT_TRUE(r.section) << "success without a picture, cut at " << n;
            EXPECT_EQ(hostile::Picture(r.section.Get()), full.picture) << "success with a wrong picture, cut at " << n
                                                                 << " of " << full.file.size();
        }
    }
}

// Through the manager: by the extension the file has, and by detection
// when the name says nothing (every reader then gets its turn).
TEST_P(HostileFiles, CutFilesThroughTheManagerAndFileOpen) {
    const Full& full = FullRead(GetParam());
    ASSERT_FALSE(full.picture.empty());
    testsupport::TempDir dir;
    const std::string named = dir.file("cut." + GetParam().extension);
    const std::string unnamed = dir.file("cut.dat");
    for (size_t n : hostile::CutLengths(full.file.size())) {
        const Bytes cut(full.file.begin(), full.file.begin() + std::ptrdiff_t(n));
        testsupport::WriteFileBytes(named, cut);
        {
            TzalImage image;
            image.FileOpen(named);
            if (ImageFileMgr().Error() == EC_OK) {
                EXPECT_EQ(hostile::Picture(image.DibHandle()), full.picture) << "FileOpen, cut at " << n;
            }
        }
        testsupport::WriteFileBytes(unnamed, cut);
        TzalImageFileMgr mgr;
        const UniqueSection h(mgr.LoadImage(unnamed, FF_DETECT));
        if (mgr.Error() == EC_OK) {
            EXPECT_TRUE(h);
            EXPECT_EQ(hostile::Picture(h.Get()), full.picture)
                << "detection read a cut file as "
                << (mgr.ImageInfo() ? int(mgr.ImageInfo()->FileFormat()) : -1) << ", cut at " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileFiles, ::testing::ValuesIn(hostile::ReaderCases()), ReaderCaseName);

}  // namespace

// ---- pictures of extreme shape -------------------------------------------

// A cap the test's pictures are made to fit, so each case is cheap; rows
// of 16 MB still dwarf the working memory allowed.
constexpr uint64_t kShapeCap = uint64_t(16) << 20;
// Tables, code books and stream buffers a reader keeps whatever the picture.
constexpr int64_t kWorkingBytes = int64_t(4) << 20;
// The huge pages that the few bytes of data written start in the section.
constexpr int64_t kTouchedPages = int64_t(4) << 20;

class ExtremeShapes : public ::testing::TestWithParam<hostile::ShapeCase> {};

std::string ShapeName(const ::testing::TestParamInfo<hostile::ShapeCase>& info) { return info.param.name; }

// A row as wide as the cap allows (or a column as tall) with a few bytes
// of data: the reader may make the section, but any other memory it takes
// is at most two of its rows and its fixed working memory. Row buffers
// made whole before the data reach them cost gigabytes at full scale. Of
// all that, it touches only what the file's few bytes can fill: a buffer or
// section cleared whole would cost every page.
TEST_P(ExtremeShapes, CostTheSectionAndAFewRowsAtMost) {
    const hostile::ShapeCase& c = GetParam();
    CapGuard cap(kShapeCap);
    const int64_t rowBytes = DibRowBytes(int32_t(c.width), c.sectionBits);
    const int64_t sectionBytes = rowBytes * c.height;
    ASSERT_LE(uint64_t(sectionBytes), kShapeCap) << "the case's picture must fit the cap";
    // A kept block handed out again is cleared, every page of it: the
    // section must be a fresh mapping for what the read touches to count.
    ReleaseKeptMemory();
    ResetLargeMemoryPeak();
    const int64_t largeBase = int64_t(LargeMemoryInUse());
    const testsupport::HeapPeak heap;
    const testsupport::ResidentPeak resident;
    const hostile::ReadOutcome r = hostile::ReadBytes(c.factory, c.file);
    const int64_t touched = resident.Added();  // the section is still alive
    const int64_t heapBytes = heap.Bytes();
    const int64_t largeBytes = int64_t(LargeMemoryPeak()) - largeBase;
    EXPECT_LE(heapBytes + largeBytes, sectionBytes + 2 * rowBytes + kWorkingBytes)
        << "heap " << heapBytes << ", large blocks " << largeBytes << ", code " << int(r.error);
    // Touched memory is counted in whole pages, and the section's in huge
    // pages (2 MB) where the system gives them.
    EXPECT_LE(touched, hostile::FillableBytes(c, rowBytes) + kWorkingBytes + kTouchedPages)
        << "touched " << touched << " of a section of " << sectionBytes << ", code " << int(r.error);
    EXPECT_NE(r.error, EC_OK) << "a few bytes cannot hold the picture";
}

INSTANTIATE_TEST_SUITE_P(Readers, ExtremeShapes, ::testing::ValuesIn(hostile::ShapeCases(kShapeCap)), ShapeName);

// Text chunks add to the description one after another: the whole text
// comes out in file order, each chunk costing its own bytes only (the time
// is the benchmark's to show).
TEST(HostileFileFaults, PngManyTextChunksMakeTheWholeDescription) {
    constexpr int kChunks = 5000;
    const Bytes file = hostile::PngManyTexts(kChunks);
    std::unique_ptr<TzalImageFile> reader = NewPNGImage();
    TzalImageInfo info;
    reader->SetImageInfo(&info);
    platform::TMemoryStream stream(file);
    reader->LoadFromStream(&stream);
    const UniqueSection h(reader->TakeSection());
    ASSERT_EQ(reader->Error(), EC_OK);
    std::string expected;
    for (int i = 0; i < kChunks; ++i) expected += "\rCOMMENT\rabc";
    EXPECT_EQ(info.Description(), expected);
}

// ---- faults found by going through the readers, one regression each ----

namespace {

// A file of `bytes` followed by a hole, so it is `size` long on disk
// without taking the space.
std::string SparseFile(const testsupport::TempDir& dir, const std::string& name, const Bytes& bytes, int64_t size) {
    const std::string path = dir.file(name);
    testsupport::WriteFileBytes(path, bytes);
    std::filesystem::resize_file(path, uint64_t(size));
    return path;
}

using hostile::kHugeFile;

// The process's peak resident memory in megabytes (a high-water mark: a
// reader that takes gigabytes shows, whatever it frees afterwards).
int64_t PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_maxrss) / 1024;
}
constexpr int64_t kPeakAllowance = 200;

// Reading the rest of the file into memory was bounded by the file only:
// a 3 GB file behind a 4 x 4 run-length picture was read whole.
TEST(HostileFileFaults, BmpRunLengthDataAreReadNoFurtherThanThePictureNeeds) {
    const Bytes b = hostile::BigBmpRle();
    testsupport::TempDir dir;
    const std::string path = SparseFile(dir, "rle.bmp", b, kHugeFile);
    const int64_t before = PeakMegabytes();
    std::unique_ptr<TzalImageFile> reader = NewBmpImage();
    const UniqueSection h(reader->LoadFromFile(path));
    EXPECT_NE(reader->Error(), EC_MEMORY);
    EXPECT_LT(PeakMegabytes() - before, kPeakAllowance);
}

// A coded strip's byte count (or "the rest of the file" for a count of 0)
// sized the strip buffer whatever the picture: 3 GB for a 64 x 1 page.
TEST(HostileFileFaults, TiffStripCountsBeyondThePictureAreNotFollowed) {
    testsupport::TempDir dir;
    for (uint32_t count : {0u, 0xC0000000u}) {
        const Bytes b = hostile::BigTiffStrip(count);
        const std::string path = SparseFile(dir, "strip.tif", b, kHugeFile);
        const int64_t before = PeakMegabytes();
        std::unique_ptr<TzalImageFile> reader = NewTIFFImage(true);
        const UniqueSection h(reader->LoadFromFile(path));
        EXPECT_NE(reader->Error(), EC_MEMORY) << count;
        EXPECT_NE(reader->Error(), EC_OK) << count;  // zero bits are no G4 page
        EXPECT_LT(PeakMegabytes() - before, kPeakAllowance) << count;
    }
}

// StripOffsets with a count of 700 million in a 3 GB file were all read
// (2.8 GB of offsets) for a page of one row.
TEST(HostileFileFaults, TiffStripOffsetsBeyondTheLastRowAreNotRead) {
    testsupport::TempDir dir;
    const Bytes b = hostile::BigTiffOffsets();
    const std::string path = SparseFile(dir, "offsets.tif", b, kHugeFile);
    const int64_t before = PeakMegabytes();
    std::unique_ptr<TzalImageFile> reader = NewTIFFImage(true);
    const UniqueSection h(reader->LoadFromFile(path));
    ASSERT_EQ(reader->Error(), EC_OK);
    ASSERT_TRUE(h);
    DIBSECTION ds;
    ASSERT_TRUE(GetDIBSection(h.Get(), &ds));
    EXPECT_EQ(static_cast<const uint8_t*>(ds.dsBm.bmBits)[7], 210);
    EXPECT_LT(PeakMegabytes() - before, kPeakAllowance);
}

// The positions of a JPEG file's segments, by marker.
struct SegmentSpan {
    uint8_t marker;
    size_t start, end;  // the marker's first byte; just after its entropy data (scans) or its length
};
std::vector<SegmentSpan> SegmentSpans(const Bytes& f) {
    std::vector<SegmentSpan> out;
    size_t p = 2;
    while (p + 4 <= f.size() && f[p] == 0xFF) {
        const uint8_t m = f[p + 1];
        if (m == 0xD9) break;
        size_t end = p + 2 + (size_t(f[p + 2]) << 8 | f[p + 3]);
        if (m == 0xDA) {
            while (end + 1 < f.size() && !(f[end] == 0xFF && f[end + 1] != 0 && (f[end + 1] < 0xD0 || f[end + 1] > 0xD7)))
                ++end;
        }
        out.push_back({m, p, end});
        p = end;
    }
    return out;
}

// The coefficient grids were each checked against the cap, but not all of
// them together: three grids could take three times the cap.
TEST(HostileFileFaults, JpegCoefficientGridsTogetherStayWithinTheCap) {
    // 4:2:2: the luma grid is 2 bytes a pixel, each chroma grid 1; the
    // section 3 bytes a pixel; all grids 4 bytes a pixel.
    const Bytes file = hostile::Written(NewJPEGImage(2), 64, 64, 24, CP_JPEG_PROGRESSIVE);
    ASSERT_FALSE(file.empty());
    {
        const hostile::ReadOutcome r = hostile::ReadBytes([] { return NewJPEGImage(1); }, file);
        ASSERT_EQ(r.error, EC_OK);
    }
    CapGuard cap(64 * 64 * 3);  // the section fits, and each grid alone
    const hostile::ReadOutcome r = hostile::ReadBytes([] { return NewJPEGImage(1); }, file);
    EXPECT_EQ(r.error, EC_MEMORY);
}

// Every scan walks all the blocks of its components: a small file of
// hundreds of scans cost hundreds of frame walks, and legal files of many
// scans were refused as "Duplicate component scan.". Scans past a fixed
// number of passes over the frame now stop the read with EC_NOTSUPPORTED,
// keeping what the scans before them decoded.
TEST(HostileFileFaults, JpegScansStopAfterABoundedNumberOfPasses) {
    using hostile::ManyScanJpeg;
    const auto read = [](const Bytes& file) { return hostile::ReadBytes([] { return NewJPEGImage(1); }, file); };
    const uint64_t passes = TzalJPEGImage::kMaxPasses;
    struct Case {
        const char* name;
        Bytes file;
        TzalErrorCode expected;
    };
    const Case cases[] = {
        // One pass for the DC scan and one for each whole-band AC scan.
        {"exactly the bound", ManyScanJpeg(64, 48, 1, hostile::RepeatedScans(int(passes) - 1)), EC_OK},
        {"one scan more", ManyScanJpeg(64, 48, 1, hostile::RepeatedScans(int(passes))), EC_NOTSUPPORTED},
        // A legal progression of 883 scans, each coefficient coded bit by bit.
        {"grey, bit by bit", ManyScanJpeg(64, 48, 1, hostile::BitByBitScans(1, 14)), EC_NOTSUPPORTED},
        // Chroma scans of 4:2:0 walk a quarter of the luma blocks each.
        {"colour, bit by bit", ManyScanJpeg(80, 48, 3, hostile::BitByBitScans(3, 1)), EC_OK},
        {"colour, two bits", ManyScanJpeg(80, 48, 3, hostile::BitByBitScans(3, 2)), EC_NOTSUPPORTED},
    };
    for (const Case& c : cases) {
        const hostile::ReadOutcome r = read(c.file);
        EXPECT_EQ(r.error, c.expected) << c.name;
        EXPECT_TRUE(r.section) << c.name << ": the picture decoded so far stays";
    }

    // What is kept is what the scans before the bound gave: a real file
    // with copies of its DC scan reads as the same file cut after them.
    const Bytes file = hostile::Written(NewJPEGImage(1), 64, 64, 24, CP_JPEG_PROGRESSIVE);
    const std::vector<SegmentSpan> segments = SegmentSpans(file);
    auto firstScan = std::find_if(segments.begin(), segments.end(), [](const SegmentSpan& s) { return s.marker == 0xDA; });
    ASSERT_NE(firstScan, segments.end());
    const Bytes scan(file.begin() + std::ptrdiff_t(firstScan->start), file.begin() + std::ptrdiff_t(firstScan->end));
    Bytes dcOnly(file.begin(), file.begin() + std::ptrdiff_t(firstScan->end));
    dcOnly.insert(dcOnly.end(), {0xFF, 0xD9});
    const hostile::ReadOutcome expected = read(dcOnly);
    ASSERT_EQ(expected.error, EC_OK);
    Bytes many(file.begin(), file.begin() + std::ptrdiff_t(firstScan->end));
    // Enough copies to pass the bound whatever share of the frame the scan covers.
    for (uint64_t i = 0; i < 4 * passes; ++i) many.insert(many.end(), scan.begin(), scan.end());
    many.insert(many.end(), file.begin() + std::ptrdiff_t(firstScan->end), file.end());
    const hostile::ReadOutcome r = read(many);
    EXPECT_EQ(r.error, EC_NOTSUPPORTED);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(hostile::Picture(r.section.Get()), hostile::Picture(expected.section.Get()));
}

// Scan data cut short and followed by the next marker were decoded from
// zero bits as if they were there, and the read reported success.
TEST(HostileFileFaults, JpegScanDataCutAtAMarkerIsAnError) {
    for (TzalCompress c : {CP_JPEG_STANDARD, CP_JPEG_PROGRESSIVE}) {
        const Bytes file = hostile::Written(NewJPEGImage(1), 64, 64, 24, c);
        const std::vector<SegmentSpan> segments = SegmentSpans(file);
        auto scan = std::find_if(segments.begin(), segments.end(), [](const SegmentSpan& s) { return s.marker == 0xDA; });
        ASSERT_NE(scan, segments.end());
        const size_t dataStart = scan->start + 2 + (size_t(file[scan->start + 2]) << 8 | file[scan->start + 3]);
        size_t cut = dataStart + (scan->end - dataStart) / 4;
        if (file[cut - 1] == 0xFF) --cut;  // never in the middle of a stuffed byte
        Bytes damaged(file.begin(), file.begin() + std::ptrdiff_t(cut));
        damaged.insert(damaged.end(), {0xFF, 0xD9});
        const hostile::ReadOutcome r = hostile::ReadBytes([] { return NewJPEGImage(1); }, damaged);
        EXPECT_EQ(r.error, EC_READFILE) << int(c);
        EXPECT_TRUE(r.section) << "the rows decoded so far stay";
    }
}

// A packed 4-bit file (one plane of 4 bits per pixel, as ppmtopcx -packed
// writes) was refused as not supported, though 4 bits per pixel are read.
TEST(HostileFileFaults, PcxPackedFourBitPixelsRead) {
    Bytes b = hostile::PcxHeader(3, 2, 4, 1);
    for (int i = 0; i < 16; ++i) b[16 + 3 * i] = uint8_t(i * 16);  // red ramp
    b.insert(b.end(), {0x12, 0x30, 0xC2, 0xFF});  // row 1: 1 2 3; row 2: 15 15 15 (a run of two bytes)
    const hostile::ReadOutcome r = hostile::ReadBytes([] { return NewPCXImage(); }, b);
    ASSERT_EQ(r.error, EC_OK);
    ASSERT_TRUE(r.section);
    DIBSECTION ds;
    ASSERT_TRUE(GetDIBSection(r.section.Get(), &ds));
    EXPECT_EQ(ds.dsBmih.biBitCount, 4);
    const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    EXPECT_EQ(bits[4], 0x12);  // the top row is the second in memory
    EXPECT_EQ(bits[5] & 0xF0, 0x30);
    EXPECT_EQ(bits[0], 0xFF);
    RGBQUAD colour;
    GetDIBColorTable(r.section.Get(), 3, 1, &colour);
    EXPECT_EQ(colour.rgbRed, 48);
}

}  // namespace
