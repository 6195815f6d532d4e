// The format base class, driven through a minimal format of the test's own:
// a 4-byte signature "RAW1", width and height as 32-bit values, then 24-bit
// rows.
#include "imaging/formats/image_file.h"
#include "common/section_fixture.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

using namespace platform;
using testsupport::Section;

namespace {

// A minimal format built on the base class. It overrides CheckSignature and the two stream methods
// and exposes protected helpers and fields, so the tests can reach the base class's file handling,
// section ownership and palette code.
class RawFormat : public TzalImageFile {
public:
    // When set, saving stops after the 12-byte header with EC_WRITEFILE, to show what the base
    // class does with a failed write.
    bool failWrite = false;
    // When set, loading throws once the section exists, to check that no section outlives an
    // interrupted read.
    bool throwAfterSection = false;

    TzalErrorCode CheckSignature(TStream* stream) override {
        // If the base check finds no open stream, its error stands. Otherwise error_ keeps what
        // the base set unless the first four bytes read RAW1.
        if (TzalImageFile::CheckSignature(stream) == EC_FILENOTOPEN) return error_;
        char sig[4] = {};
        SeekFromStart(0);
        if (bufferStream_.Read(sig, 4) == 4 && std::memcmp(sig, "RAW1", 4) == 0) error_ = EC_OK;
        return error_;
    }
    void LoadFromStream(TStream* stream) override {
        // Any section from an earlier load is released first, so each load starts without one.
        DropSection();
        if (!stream) {
            error_ = EC_FILENOTOPEN;
            return;
        }
        bufferStream_.SetStream(stream);
        if (CheckSignature(stream) != EC_OK) return;
        bitmapInfo_.bmiHeader = BITMAPINFOHEADER{};
        // Width and height are read as 32-bit values right after the signature.
        bitmapInfo_.bmiHeader.biWidth = int32_t(bufferStream_.ReadLong());
        bitmapInfo_.bmiHeader.biHeight = int32_t(bufferStream_.ReadLong());
        bitmapInfo_.bmiHeader.biBitCount = 24;
        // When allocation fails the load ends here; the huge-header test expects EC_MEMORY from
        // this step.
        if (!CreateDIB()) return;
        if (throwAfterSection) throw std::runtime_error("stopped half-way");
        for (int32_t y = 0; y < Height(); ++y) {
            // Rows are read unpadded at three bytes per pixel. A short count marks the end of the
            // data but keeps the section and the rows already read.
            ReadBlock(stream, ScanLine(y), Width() * 3);
            if (LastBlockCount() < Width() * 3) {
                error_ = EC_ENDOFFILE;
                return;
            }
        }
    }
    void SaveToStream(TStream* stream) override {
        if (!stream) {
            error_ = EC_FILENOTOPEN;
            return;
        }
        bufferStream_.SetStream(stream);
        bufferStream_.SetWriteMode(true);
        // GetDIBInfo fills the header from the handle passed to SaveToFile; when it fails, nothing
        // is written.
        if (!GetDIBInfo()) return;
        bufferStream_.Write("RAW1", 4);
        bufferStream_.WriteLong(uint32_t(Width()));
        bufferStream_.WriteLong(uint32_t(Height()));
        if (failWrite) {
            error_ = EC_WRITEFILE;
            return;
        }
        for (int32_t y = 0; y < Height(); ++y) WriteBlock(stream, ScanLine(y), Width() * 3);
        // Flush pushes out the buffered bytes once every row is written.
        bufferStream_.Flush();
    }

    // Expose the helpers under test.
    using TzalImageFile::GetColorClass;
    using TzalImageFile::MakeGreyPalette;
    // Gives the tests the header and palette, so they can set bit counts and read entries
    // directly.
    BITMAPINFO& Info() { return bitmapInfo_; }
    // Sets the stored bit count apart from the header's biBitCount.
    void SetBitCount(int bits) { bitCount_ = bits; }
};

}  // namespace

TEST(ImageFile, RoundTripAndMetadata) {
    testsupport::TempDir dir;
    const std::string name = dir.file("a.raw");
    const Section h(3, 2, 24);
    h.Bits()[0] = 99;
    TzalImageInfo info;
    RawFormat writer;
    writer.SetImageInfo(&info);
    // The image info attached here receives the file's size and date on the load that follows.
    writer.SaveToFile(name, h.Handle());
    EXPECT_EQ(writer.Error(), EC_OK);

    RawFormat reader;
    reader.SetImageInfo(&info);
    const Section read(reader.LoadFromFile(name));
    ASSERT_TRUE(read);
    EXPECT_EQ(reader.Error(), EC_OK);
    // 12 header bytes plus two rows of 3 pixels x 3 bytes: 12 + 18 = 30.
    EXPECT_EQ(info.FileSize(), 12u + 2 * 9);
    EXPECT_GT(info.DateTime(), 40000.0) << "the file's date is taken";
    EXPECT_EQ(read.Bits()[0], 99);
}

TEST(ImageFile, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    testsupport::TempDir dir;
    const std::string name = dir.file("keep.raw");
    testsupport::WriteFileBytes(name, {1, 2, 3});
    const Section h(2, 2, 24);
    RawFormat writer;
    writer.failWrite = true;
    // The write fails after the header, so the 3-byte file must survive and no temporary copy may
    // be left beside it.
    writer.SaveToFile(name, h.Handle());
    EXPECT_EQ(writer.Error(), EC_WRITEFILE);
    EXPECT_EQ(testsupport::ReadFileBytes(name), (std::vector<uint8_t>{1, 2, 3}));
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    RawFormat bad;
    // For a handle that names no section, the error is EC_INVALIDHANDLE and no file is created.
    bad.SaveToFile(dir.file("nothing.raw"), HBITMAP{0x7FFF0000});
    EXPECT_EQ(bad.Error(), EC_INVALIDHANDLE);
    EXPECT_FALSE(std::filesystem::exists(dir.file("nothing.raw")));
}

TEST(ImageFile, OpenErrorsAndAppend) {
    testsupport::TempDir dir;
    RawFormat f;
    EXPECT_FALSE(f.LoadFromFile(dir.file("missing.raw")));
    EXPECT_EQ(f.Error(), EC_OPENFILE);
    // A folder path cannot be opened as a file, so it gives the same error as a missing file.
    EXPECT_FALSE(f.LoadFromFile(dir.path().string())) << "a folder is not read";
    EXPECT_EQ(f.Error(), EC_OPENFILE);
    const Section h(1, 1, 24);
    // A missing parent folder makes creating the file fail.
    f.SaveToFile(dir.file("no-such-dir/x.raw"), h.Handle());
    EXPECT_EQ(f.Error(), EC_CREATEFILE);
    testsupport::WriteFileBytes(dir.file("one.raw"), {9});
    // RawFormat cannot append, so appending is refused and the 1-byte file stays as it is.
    f.AppendToFile(dir.file("one.raw"), h.Handle());
    EXPECT_EQ(f.Error(), EC_NOAPPEND);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("one.raw")).size(), 1u);
}

TEST(ImageFile, TruncatedPixelsKeepThePartialImage) {
    testsupport::TempDir dir;
    // A 2 x 2 image needs 12 pixel bytes, but only 3 follow the header, so the first row is short.
    std::vector<uint8_t> bytes = {'R', 'A', 'W', '1', 2, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3};
    testsupport::WriteFileBytes(dir.file("short.raw"), bytes);
    RawFormat f;
    const Section h(f.LoadFromFile(dir.file("short.raw")));
    EXPECT_TRUE(h);
    EXPECT_EQ(f.Error(), EC_ENDOFFILE);
}

TEST(ImageFile, ReadSectionIsTheReadersUntilHandedOver) {
    const std::vector<uint8_t> bytes = {'R', 'A', 'W', '1', 1, 0, 0, 0, 1, 0, 0, 0, 7, 8, 9};
    // Counting live sections before and after shows which ones the reader frees.
    const size_t before = LiveSectionCount();
    {
        RawFormat f;
        TMemoryStream stream(bytes);
        f.LoadFromStream(&stream);
        ASSERT_EQ(f.Error(), EC_OK);
        // Taking hands the reader's section to the caller. The reader still reports the same
        // handle but no longer owns it.
        UniqueSection taken = f.TakeSection();
        EXPECT_EQ(taken.Get(), f.DibHandle());
        EXPECT_EQ(taken.Bits()[2], 9);
        EXPECT_FALSE(f.TakeSection()) << "taken twice, the second caller gets nothing";
        stream.SetPosition(0);
        // This second load makes a new section that the reader keeps, so two are alive: the taken
        // one and the reader's.
        f.LoadFromStream(&stream);  // a second read, never taken
        EXPECT_EQ(LiveSectionCount(), before + 2);
    }
    EXPECT_EQ(LiveSectionCount(), before) << "the reader deleted the section nobody took";

    // A read that stops half-way by an exception leaves no section behind,
    // however the exception is reported.
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.file("one.raw"), bytes);
    {
        RawFormat f;
        f.throwAfterSection = true;
        HBITMAP h{};
        try {
            // The exception may surface here or become an error inside LoadFromFile; either way no
            // handle comes back.
            h = f.LoadFromFile(dir.file("one.raw"));
        } catch (const std::exception&) {
        }
        EXPECT_FALSE(h);
    }
    EXPECT_EQ(LiveSectionCount(), before);
}

TEST(ImageFile, RefusesHugeHeadersWithoutAllocating) {
    testsupport::TempDir dir;
    // A little-endian width and height of 100000 each would need about 30 GB of 24-bit pixels,
    // which the reader must refuse before allocating.
    std::vector<uint8_t> bytes = {'R', 'A', 'W', '1', 0xA0, 0x86, 0x01, 0, 0xA0, 0x86, 0x01, 0};
    testsupport::WriteFileBytes(dir.file("huge.raw"), bytes);
    RawFormat f;
    EXPECT_FALSE(f.LoadFromFile(dir.file("huge.raw")));
    EXPECT_EQ(f.Error(), EC_MEMORY);
}

TEST(ImageFile, ColorClassAndGreyPalettes) {
    RawFormat f;
    BITMAPINFO& info = f.Info();
    info.bmiHeader.biBitCount = 8;
    f.SetBitCount(8);
    // With 8 bits, an inverted grey palette runs from 255 at entry 0 down to 0 at entry 255.
    f.MakeGreyPalette(CC_INVERTED_GREY);
    EXPECT_EQ(info.bmiColors[0].rgbRed, 255);
    EXPECT_EQ(info.bmiColors[255].rgbRed, 0);
    EXPECT_EQ(f.GetColorClass(), CC_INVERTED_GREY);
    f.MakeGreyPalette(CC_GREY);
    EXPECT_EQ(f.GetColorClass(), CC_GREY);
    // One entry off the grey ramp turns the grey palette into a general one.
    info.bmiColors[7].rgbGreen = 1;
    EXPECT_EQ(f.GetColorClass(), CC_PALETTE);
    // The palette size follows the header's bit count: 1 bit gives two entries, 255 then 0 when
    // inverted.
    info.bmiHeader.biBitCount = 1;
    f.MakeGreyPalette(CC_INVERTED_GREY);
    EXPECT_EQ(info.bmiColors[0].rgbBlue, 255);
    EXPECT_EQ(info.bmiColors[1].rgbBlue, 0);
    info.bmiHeader.biBitCount = 2;
    f.MakeGreyPalette(CC_GREY);
    // Two bits give four grey steps of 255 / 3 = 85.
    EXPECT_EQ(info.bmiColors[1].rgbRed, 85);
    EXPECT_EQ(info.bmiColors[3].rgbRed, 255);
    // 15- and 16-bit pixels share one colour class.
    for (int bits : {15, 16}) {
        f.SetBitCount(bits);
        EXPECT_EQ(f.GetColorClass(), CC_RGB16);
    }
    f.SetBitCount(32);
    EXPECT_EQ(f.GetColorClass(), CC_RGB32);
    f.SetBitCount(24);
    EXPECT_EQ(f.GetColorClass(), CC_RGB);
}
