// Every writer's failures, each reported as what it is. A write the file
// system refuses with ENOSPC or EDQUOT is EC_DISKFULL ("Insufficient disk
// space."), whether the disk fills at the first byte, half-way or at the
// last, and so is a file that cannot even be created for lack of room; any
// other refused write or create keeps the code the writer gives it. A save
// with nothing to write to or from says so and writes nothing.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"
#include "common/test_support.h"
#include "full_disk_stream.h"
#include "hostile_cases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <utility>

// ---- calls below the writers, made to fail on demand ----------------------
// This program stands in for two calls the writers make through the file
// layer and the section table, so that a test can make them fail as a disk
// without a free inode or a section without pixel memory would. Each passes
// the call on to the real one unless a test has armed it.

namespace {
std::atomic<int> g_createError{0};  // errno for every temporary file made, 0: none
std::atomic<uint32_t> g_withoutPixels{0};  // a section described without pixels
}  // namespace

extern "C" int mkstemp(char* name) {
    using Make = int (*)(char*);
    static const Make real = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "mkstemp"));
    if (const int error = g_createError.load()) {
        errno = error;
        return -1;
    }
    return real(name);
}

namespace platform {
bool GetDIBSection(HBITMAP handle, DIBSECTION* out) {
    using Describe = bool (*)(HBITMAP, DIBSECTION*);
    static const Describe real =
        reinterpret_cast<Describe>(dlsym(RTLD_NEXT, "_ZN8platform13GetDIBSectionENS_7HBITMAPEPNS_10DIBSECTIONE"));
    const bool found = real(handle, out);
    if (found && out && handle.id == g_withoutPixels.load()) out->dsBm.bmBits = nullptr;
    return found;
}
}  // namespace platform

using namespace platform;

namespace {

struct WriterCase {
    std::string name;
    hostile::Factory factory;
    int bits;
    TzalCompress compression;
    bool grey = false;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

std::vector<WriterCase> WriterCases() {
    using hostile::Of;
    const hostile::Factory bmp = Of(FF_BMP), tiff = Of(FF_TIFF), jpeg = Of(FF_JPEG), png = Of(FF_PNG),
                           sgi = Of(FF_SGI), tga = Of(FF_TGA), pcx = Of(FF_PCX);
    return {
        {"BmpRgb24", bmp, 24, CP_NONE},
        {"BmpRle8", bmp, 8, CP_RLE8},
        {"BmpRle4", bmp, 4, CP_RLE4},
        {"TiffRgb", tiff, 24, CP_NONE},
        {"TiffPackBits", tiff, 8, CP_PACKBITS},
        {"TiffG3", tiff, 1, CP_CCITT3_1D, true},
        {"TiffG4", tiff, 1, CP_CCITT4, true},
        {"JpegBaseline", jpeg, 24, CP_JPEG_STANDARD},
        {"JpegProgressive", jpeg, 24, CP_JPEG_PROGRESSIVE},
        {"PngRgb", png, 24, CP_DEFLATE},
        {"PngPalette", png, 8, CP_DEFLATE},
        {"PbmAscii", Of(FF_PBM), 1, CP_PBM_ASCII, true},
        {"PgmBinary", Of(FF_PGM), 8, CP_PGM_BINARY, true},
        {"PpmBinary", Of(FF_PPM), 24, CP_PPM_BINARY},
        {"SgiVerbatim", sgi, 24, CP_NONE},
        {"SgiRle", sgi, 32, CP_SGI_RLE},
        {"TargaRgb", tga, 24, CP_NONE},
        {"TargaRle", tga, 8, CP_TGA_RLE},
        {"Pcx24", pcx, 24, CP_PCX_RLE},
    };
}

class DiskFull : public ::testing::TestWithParam<WriterCase> {
protected:
    // Large enough that every writer's output passes through its buffer
    // more than once.
    UniqueSection Picture() const { return hostile::PatternSection(301, 211, GetParam().bits, GetParam().grey); }

    TzalErrorCode SaveInto(TStream& stream) const {
        const UniqueSection s = Picture();
        std::unique_ptr<TzalImageFile> writer = GetParam().factory();
        return hostile::SaveWith(*writer, s.Get(), GetParam().compression, stream);
    }
};

std::string CaseName(const ::testing::TestParamInfo<WriterCase>& info) { return info.param.name; }

TEST_P(DiskFull, ARefusedWriteSaysWhy) {
    TMemoryStream whole;
    ASSERT_EQ(SaveInto(whole), EC_OK);
    const int64_t size = whole.Size();
    ASSERT_GT(size, 64);
    for (const int error : {ENOSPC, EDQUOT, EIO}) {
        for (int64_t room : {int64_t(0), size / 2, size - 1}) {
            testsupport::FullDiskStream stream(room, {}, error);
            const TzalErrorCode code = SaveInto(stream);
            const std::string where = "errno " + std::to_string(error) + ", room for " + std::to_string(room) +
                                      " of " + std::to_string(size);
            if (error == EIO) {
                EXPECT_NE(code, EC_OK) << where;
                EXPECT_NE(code, EC_DISKFULL) << where;
            } else {
                EXPECT_EQ(int(code), int(EC_DISKFULL)) << where;
            }
        }
    }
}

// The kernel's own full device: every write to it fails with ENOSPC.
TEST_P(DiskFull, AFullDeviceIsAFullDisk) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TFileStream full("/dev/full", fmCreate);
    EXPECT_EQ(SaveInto(full), EC_DISKFULL);
}

INSTANTIATE_TEST_SUITE_P(Writers, DiskFull, ::testing::ValuesIn(WriterCases()), CaseName);

// Arms a fault for as long as it lives.
template <typename T>
class Armed {
public:
    Armed(std::atomic<T>& slot, T value) : slot_(slot) { slot_.store(value); }
    ~Armed() { slot_.store(T{}); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

private:
    std::atomic<T>& slot_;
};

class WriterErrors : public DiskFull {};

// Nothing to write to, a section that is gone, a section without pixels:
// refused before a byte is written, never reported as success.
TEST_P(WriterErrors, NothingToWriteToOrFromWritesNothing) {
    const UniqueSection live = Picture();
    UniqueSection gone = Picture();
    const HBITMAP dead = gone.Get();
    gone.Reset();
    struct Start {
        const char* what;
        HBITMAP section;
        bool stream;
        bool withoutPixels;
        TzalErrorCode expected;
    };
    const Start starts[] = {
        {"no stream", live.Get(), false, false, EC_FILENOTOPEN},
        {"a deleted section", dead, true, false, EC_INVALIDHANDLE},
        {"a section without pixels", live.Get(), true, true, EC_INVALIDHANDLE},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        const Armed<uint32_t> noPixels(g_withoutPixels, start.withoutPixels ? start.section.id : 0);
        std::unique_ptr<TzalImageFile> writer = GetParam().factory();
        TMemoryStream stream;
        if (start.stream) {
            EXPECT_EQ(int(hostile::SaveWith(*writer, start.section, GetParam().compression, stream)),
                      int(start.expected));
        } else {
            writer->SaveToStream(nullptr);
            EXPECT_EQ(int(writer->Error()), int(start.expected));
        }
        EXPECT_EQ(stream.Size(), 0);
    }
}

// A file system without room for one more file (no free inode, or the
// user's quota of files used up) refuses the new file itself: that is a
// full disk too, and the file saved before stays as it was.
TEST_P(WriterErrors, NoRoomForTheNewFileIsAFullDisk) {
    testsupport::TempDir dir;
    const std::string target = dir.file("picture");
    const std::vector<uint8_t> before{1, 2, 3};
    testsupport::WriteFileBytes(target, before);
    const UniqueSection s = Picture();
    for (const auto& [error, expected] : {std::pair{ENOSPC, EC_DISKFULL}, std::pair{EDQUOT, EC_DISKFULL},
                                          std::pair{EACCES, EC_CREATEFILE}, std::pair{EROFS, EC_CREATEFILE}}) {
        SCOPED_TRACE("errno " + std::to_string(error));
        std::unique_ptr<TzalImageFile> writer = GetParam().factory();
        writer->SetCompression(GetParam().compression);
        {
            const Armed<int> noRoom(g_createError, error);
            writer->SaveToFile(target, s.Get());
        }
        EXPECT_EQ(int(writer->Error()), int(expected));
        EXPECT_EQ(testsupport::ReadFileBytes(target), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing else made";
    }
    // Once there is room, the save goes through.
    std::unique_ptr<TzalImageFile> writer = GetParam().factory();
    writer->SetCompression(GetParam().compression);
    writer->SaveToFile(target, s.Get());
    EXPECT_EQ(int(writer->Error()), int(EC_OK));
    EXPECT_NE(testsupport::ReadFileBytes(target), before);
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterErrors, ::testing::ValuesIn(WriterCases()), CaseName);

}  // namespace
