#include "imaging/formats/image_file_mgr.h"

#include "common/section_fixture.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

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
