// Every reader against hostile files: headers declaring pictures no section
// may hold, the section cap lowered below a valid file's needs, and valid
// files cut short at every 7th byte, to nothing and to half. A reader
// answers with an error code (the cut files may keep the rows decoded so
// far); success is only allowed when what was read is the whole picture,
// which happens when only trailing bytes the picture does not need were
// cut. The same cases also go through the file manager's detection and
// TzalImage::FileOpen.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/image.h"
#include "common/test_support.h"
#include "hostile_cases.h"

#include <gtest/gtest.h>

#include <map>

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
        f.picture = hostile::Picture(r.section);
        DIBSECTION ds;
        GetDIBSection(r.section, &ds);
        f.sectionBytes = ds.dsBmih.biSizeImage;
    }
    if (r.section) DeleteObject(r.section);
    return cache.emplace(c.name, std::move(f)).first->second;
}

class HostileFiles : public ::testing::TestWithParam<ReaderCase> {};

std::string CaseName(const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }

TEST_P(HostileFiles, ValidFileReads) {
    const Full& full = FullRead(GetParam());
    ASSERT_FALSE(full.file.empty()) << "our writer made no file";
    EXPECT_FALSE(full.picture.empty()) << "the complete file does not read";
}

TEST_P(HostileFiles, HugeDeclaredPictureIsRefused) {
    const Bytes file = GetParam().huge();
    const hostile::ReadOutcome r = hostile::ReadBytes(GetParam().factory, file);
    EXPECT_NE(r.error, EC_OK);
    EXPECT_FALSE(r.section) << "a section was made for " << GetParam().name;
    if (r.section) DeleteObject(r.section);
}

TEST_P(HostileFiles, CapBelowThePictureIsRefused) {
    const Full& full = FullRead(GetParam());
    ASSERT_GT(full.sectionBytes, 0u);
    CapGuard cap(full.sectionBytes - 1);
    const hostile::ReadOutcome r = hostile::ReadBytes(GetParam().factory, full.file);
    EXPECT_NE(r.error, EC_OK);
    EXPECT_FALSE(r.section);
    if (r.section) DeleteObject(r.section);
}

TEST_P(HostileFiles, CutFilesGiveAnErrorOrTheWholePicture) {
    const Full& full = FullRead(GetParam());
    ASSERT_FALSE(full.picture.empty());
    for (size_t n : hostile::CutLengths(full.file.size())) {
        const Bytes cut(full.file.begin(), full.file.begin() + std::ptrdiff_t(n));
        const hostile::ReadOutcome r = hostile::ReadBytes(GetParam().factory, cut);
        if (r.error == EC_OK) {
            ASSERT_TRUE(r.section) << "success without a picture, cut at " << n;
            EXPECT_EQ(hostile::Picture(r.section), full.picture) << "success with a wrong picture, cut at " << n
                                                                 << " of " << full.file.size();
        }
        if (r.section) DeleteObject(r.section);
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
        const HBITMAP h = mgr.LoadImage(unnamed, FF_DETECT);
        if (mgr.Error() == EC_OK) {
            EXPECT_TRUE(h);
            EXPECT_EQ(hostile::Picture(h), full.picture)
                << "detection read a cut file as "
                << (mgr.ImageInfo() ? int(mgr.ImageInfo()->FileFormat()) : -1) << ", cut at " << n;
        }
        if (h) DeleteObject(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileFiles, ::testing::ValuesIn(hostile::ReaderCases()), CaseName);

}  // namespace
