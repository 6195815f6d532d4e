#include "imaging/formats/format_table.h"
#include "imaging/formats/image_file_mgr.h"

#include "common/rgb_picture.h"
#include "common/section_fixture.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(FileManager, FormatFromName) {
    struct Case {
        const char* name;
        TzalFileFormat expected;
    } cases[] = {
        {"photo.JPEG", FF_JPEG}, {"a.jpg", FF_JPEG},   {"scan.tiff", FF_TIFF}, {"x.TIF", FF_TIFF},
        {"x.rle", FF_BMP},       {"x.dib", FF_DIB},    {"x.cri", FF_CRI},      {"x.bw", FF_SGI},
        {"x.rgba", FF_SGI},      {"x.vda", FF_UNKNOWN}, {"noextension", FF_UNKNOWN},
        {"dir.png/file", FF_UNKNOWN}, {"Mixed.Case.PcX", FF_PCX}, {"x.ico", FF_ICO},
    };
    for (const Case& c : cases) EXPECT_EQ(TzalImageFileMgr::GetFormatFromName(c.name), c.expected) << c.name;
}

TEST(FileManager, FilterStrings) {
    TzalImageFileMgr mgr;
    EXPECT_EQ(mgr.GetReadFilter(),
              "CRI (*.cri)|*.cri|"
              "Joint Photographics Expert Group (*.jpg, *.jpeg)|*.jpg;*.jpeg|"
              "Portable Bitmap (*.pbm)|*.pbm|"
              "Portable Greymap (*.pgm)|*.pgm|"
              "Portable Network Graphics (*.png)|*.png|"
              "Portable Pixelmap (*.ppm)|*.ppm|"
              "Silicon Graphics Image (*.bw, *.rgb, *.rgba, *.sgi)|*.bw;*.rgb;*.rgba;*.sgi|"
              "Tag Image File Format (*.tif)|*.tif|"
              "Truevision Targa (*.tga, *.vda, *.icb, *.vst)|*.tga;*.vda;*.icb;*.vst|"
              "Windows or OS/2 Bitmap (*.bmp, *.rle)|*.bmp;*.rle|"
              "Windows or OS/2 DIB (*.dib)|*.dib|"
              "Windows Icon (*.ico)|*.ico|"
              "Zsoft Paintbrush (*.pcx)|*.pcx|"
              "All image file formats |*.cri;*.jpg;*.jpeg;*.pbm;*.pgm;*.png;*.ppm;*.bw;*.rgb;*.rgba;*.sgi;"
              "*.tif;*.tiff;*.tga;*.vda;*.icb;*.vst;*.bmp;*.rle;*.dib;*.ico;*.pcx|");
    const std::string write = mgr.GetWriteFilter();
    EXPECT_NE(write.find("Tag Image File Format (*.tif, *.tiff)|*.tif;*.tiff|"), std::string::npos);
    EXPECT_NE(write.find("Windows or OS/2 Bitmap (*.bmp)|*.bmp|"), std::string::npos);
    EXPECT_EQ(write.find("All image"), std::string::npos);

    // Without the icon the PCX entry is the twelfth of twelve.
    mgr.SetSupportedFormats(mgr.SupportedFormats().Exclude(FF_ICO));
    const std::string filter = mgr.GetWriteFilter();
    int bars = 0;
    for (char c : filter) bars += c == '|';
    EXPECT_EQ(bars, 24);
    EXPECT_EQ(filter.rfind("Zsoft Paintbrush", std::string::npos), filter.find("Zsoft"));
    EXPECT_EQ(mgr.GetFormatName(FF_DETECT), "");
    EXPECT_EQ(mgr.GetFormatName(FF_PNG), "Portable Network Graphics");
}

TEST(FileManager, NamesWithoutAClassWriteNothing) {
    TzalImageFileMgr mgr;
    const testsupport::Section s(2, 2, 24);
    mgr.SaveImage("/nonexistent-dir/picture.gif", FF_DETECT, s.Handle());
    EXPECT_EQ(mgr.Error(), EC_FILEFORMAT);
    mgr.SaveImage("/nonexistent-dir/picture.xyz", FF_DETECT, s.Handle());
    EXPECT_EQ(mgr.Error(), EC_FILEFORMAT);
    // No class for GIF, and no reader knows the file: the search ends with
    // EC_FILEFORMAT. (A missing file would stop it at the first reader
    // with EC_OPENFILE.)
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.file("x.gif"), {'G', 'I', 'F', '8', '9', 'a', 0, 0});
    EXPECT_FALSE(mgr.LoadImage(dir.file("x.gif"), FF_GIF));
    EXPECT_EQ(mgr.Error(), EC_FILEFORMAT);
    EXPECT_FALSE(mgr.IsMultiImage());
    // A missing file: the first reader tried cannot open it, which ends the search.
    EXPECT_FALSE(mgr.LoadImage("/nonexistent-dir/x.gif", FF_GIF));
    EXPECT_EQ(mgr.Error(), EC_OPENFILE);
}

TEST(FileManager, QualityClamps) {
    TzalImageFileMgr mgr;
    mgr.SetQuality(0);
    EXPECT_EQ(mgr.Quality(), 1);
    mgr.SetQuality(101);
    EXPECT_EQ(mgr.Quality(), 100);
}

// Each row of the format table through the manager: a picture saved under
// the row's first name is read back under it, takes a further page where
// the format has pages, and is read under a name of no format by the
// search over the readers (which meets the first class, in enumeration
// order, that knows the file).
TEST(FileManager, EveryRowSavesAndReadsBack) {
    using testsupport::Section;
    struct Case {
        TzalFileFormat format;
        int bits;
        TzalCompress asked, read;
        TzalFileFormat foundElsewhere;  // under a name of no format
        bool exact;                     // the picture comes back unchanged
        bool appends;
    };
    const Case cases[] = {
        {FF_CRI, 24, CP_NONE, CP_NONE, FF_CRI, true, true},
        {FF_JPEG, 24, CP_JPEG_STANDARD, CP_JPEG_STANDARD, FF_JPEG, false, false},
        {FF_PBM, 1, CP_PBM_BINARY, CP_PBM_BINARY, FF_PBM, true, false},
        {FF_PGM, 8, CP_PGM_BINARY, CP_PGM_BINARY, FF_PBM, true, false},
        {FF_PNG, 24, CP_DEFLATE, CP_DEFLATE, FF_PNG, true, false},
        {FF_PPM, 24, CP_PPM_BINARY, CP_PPM_BINARY, FF_PBM, true, false},
        {FF_SGI, 32, CP_SGI_RLE, CP_SGI_RLE, FF_SGI, true, false},
        {FF_TIFF, 24, CP_PACKBITS, CP_PACKBITS, FF_CRI, true, true},
        {FF_TGA, 24, CP_TGA_RLE, CP_TGA_RLE, FF_TGA, true, false},
        {FF_BMP, 8, CP_RLE8, CP_RLE8, FF_BMP, true, false},
        {FF_DIB, 24, CP_NONE, CP_NONE, FF_BMP, true, false},
        // PCX is always run-length coded, whatever is asked.
        {FF_PCX, 24, CP_TGA_RLE, CP_PCX_RLE, FF_PCX, true, false},
    };
    auto caseOf = [&](TzalFileFormat format) -> const Case* {
        for (const Case& c : cases)
            if (c.format == format) return &c;
        return nullptr;
    };
    testsupport::TempDir dir;
    for (const TzalFormatRow& row : FormatRows()) {
        // Icons are read, but written as an empty file.
        if (row.format == FF_ICO) continue;
        const Case* c = caseOf(row.format);
        ASSERT_TRUE(c) << "no case for " << int(row.format);
        SCOPED_TRACE(row.extensions);
        const std::string name = dir.file("a." + std::string(Words(row.extensions).front()));
        Section image = c->bits <= 8 ? Section(9, 4, c->bits, testsupport::GreyTable(c->bits)) : Section(9, 4, c->bits);
        testsupport::Fill(image, testsupport::Pattern::Runs);

        TzalImageFileMgr mgr;
        mgr.SetCompression(c->asked);
        mgr.SaveImage(name, FF_DETECT, image.Handle());
        ASSERT_EQ(mgr.Error(), EC_OK);
        Section back(mgr.LoadImage(name, FF_DETECT));
        ASSERT_TRUE(back);
        EXPECT_EQ(mgr.ImageInfo()->FileFormat(), row.format);
        EXPECT_EQ(mgr.Compression(), c->read);
        if (c->exact) { EXPECT_EQ(testsupport::ToRgb(back), testsupport::ToRgb(image)); }
        mgr.AppendImage(name, FF_DETECT, image.Handle());
        EXPECT_EQ(int(mgr.Error()), int(c->appends ? EC_OK : EC_NOAPPEND));

        const std::string elsewhere = dir.file("b.xyz");
        std::filesystem::rename(name, elsewhere);
        Section found(mgr.LoadImage(elsewhere, FF_DETECT));
        ASSERT_TRUE(found);
        EXPECT_EQ(mgr.Error(), EC_OK);
        EXPECT_EQ(mgr.ImageInfo()->FileFormat(), c->foundElsewhere);
        std::filesystem::remove(elsewhere);
    }
}
