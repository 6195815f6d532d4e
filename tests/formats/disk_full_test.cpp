// Every writer on a full disk: a write the file system refuses with ENOSPC
// or EDQUOT is reported as EC_DISKFULL ("Insufficient disk space."),
// whether the disk fills at the first byte, half-way or at the last; any
// other refused write keeps the code the writer gives it.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"
#include "common/test_support.h"
#include "full_disk_stream.h"
#include "hostile_cases.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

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

}  // namespace
