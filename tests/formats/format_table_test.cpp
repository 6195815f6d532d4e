// The format table is the one list of formats: the file manager's names
// and objects come from it, and the fuzz targets, their seeds and
// dictionaries and the hostile-file cases must follow it.
#include "imaging/formats/format_table.h"
#include "imaging/formats/image_file_mgr.h"

#include "common/test_support.h"
#include "hostile_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string ReadText(const std::string& relative) {
    std::ifstream in(testsupport::SourcePath(relative));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(FormatTable, EveryFormatWithAClassHasOneRowAndEveryOtherNone) {
    std::set<TzalFileFormat> seen;
    for (const TzalFormatRow& row : FormatRows()) {
        EXPECT_TRUE(seen.insert(row.format).second) << "two rows for " << int(row.format);
        EXPECT_EQ(FindFormatRow(row.format), &row);
        EXPECT_TRUE(MakeFormatObject(row.format)) << int(row.format);
        for (std::string_view ext : Words(row.extensions))
            EXPECT_EQ(TzalImageFileMgr::GetFormatFromName("name." + std::string(ext)), row.format) << ext;
    }
    for (int f = 0; f < kFileFormatCount; ++f) {
        if (seen.count(TzalFileFormat(f))) continue;
        EXPECT_FALSE(MakeFormatObject(TzalFileFormat(f))) << f;
    }
}

// The dialogs list CRI, JPEG, PBM .. PCX and the all-formats entry by
// default, and a file of unknown name meets the readers in enumeration
// order.
TEST(FormatTable, DefaultListAndDetectionOrder) {
    EXPECT_EQ(TableFormats().Bits(), 0x017FF084u);
    EXPECT_EQ(TzalImageFileMgr().SupportedFormats().Bits(), 0x017FF084u);
    const std::vector<TzalFileFormat> expected{FF_CRI, FF_JPEG, FF_PBM, FF_PGM, FF_PNG, FF_PPM, FF_SGI,
                                               FF_TIFF, FF_TGA, FF_ICO, FF_BMP, FF_DIB, FF_PCX};
    EXPECT_EQ(DetectionOrder(), expected);
}

TEST(FormatTable, FilterEntriesAndTheAllFormatsList) {
    EXPECT_EQ(FilterPatterns("tga vda icb vst"), " (*.tga, *.vda, *.icb, *.vst)|*.tga;*.vda;*.icb;*.vst|");
    EXPECT_EQ(FilterPatterns("png"), " (*.png)|*.png|");
    // Every name a reader is found by, and only those.
    EXPECT_EQ(AllFormatsPatterns(),
              " |*.cri;*.jpg;*.jpeg;*.pbm;*.pgm;*.png;*.ppm;*.bw;*.rgb;*.rgba;*.sgi;*.tif;*.tiff;*.tga;*.vda;"
              "*.icb;*.vst;*.bmp;*.rle;*.dib;*.ico;*.pcx|");
}

// fuzz/CMakeLists.txt builds one target per row that names one, and each
// target has its seed script and dictionary.
TEST(FormatTable, FuzzTargetsFollowTheTable) {
    std::set<std::string> fromTable;
    for (const TzalFormatRow& row : FormatRows()) {
        if (!*row.fuzzTarget) continue;
        EXPECT_TRUE(fromTable.insert(row.fuzzTarget).second) << row.fuzzTarget;
    }
    std::istringstream cmake(ReadText("fuzz/CMakeLists.txt"));
    const std::string call = "veltrane_reader_fuzzer(";
    std::set<std::string> built;
    for (std::string line; std::getline(cmake, line);) {
        if (line.rfind(call, 0) == 0) built.insert(line.substr(call.size(), line.find(')') - call.size()));
    }
    EXPECT_EQ(built, fromTable);
    for (const std::string& name : fromTable) {
        EXPECT_TRUE(std::filesystem::exists(testsupport::SourcePath("fuzz/seeds/" + name + ".sh"))) << name;
        EXPECT_TRUE(std::filesystem::exists(testsupport::SourcePath("fuzz/dict/" + name + ".dict"))) << name;
    }
}

// The targets for what a scanner hands over follow the readers' manner:
// a source file, a seed script and a dictionary each.
TEST(FormatTable, ScannerFuzzTargetsHaveSeedsAndDictionaries) {
    std::istringstream cmake(ReadText("fuzz/CMakeLists.txt"));
    const std::string call = "veltrane_scanner_fuzzer(";
    int targets = 0;
    for (std::string line; std::getline(cmake, line);) {
        if (line.rfind(call, 0) != 0) continue;
        const std::string name = line.substr(call.size(), line.find(')') - call.size());
        ++targets;
        EXPECT_TRUE(std::filesystem::exists(testsupport::SourcePath("fuzz/" + name + "_fuzzer.cpp"))) << name;
        EXPECT_TRUE(std::filesystem::exists(testsupport::SourcePath("fuzz/seeds/" + name + ".sh"))) << name;
        EXPECT_TRUE(std::filesystem::exists(testsupport::SourcePath("fuzz/dict/" + name + ".dict"))) << name;
    }
    EXPECT_GT(targets, 0) << "no scanner targets found in fuzz/CMakeLists.txt";
}

TEST(FormatTable, EveryFuzzedReaderHasHostileCases) {
    const std::vector<hostile::ReaderCase> cases = hostile::ReaderCases();
    for (const TzalFormatRow& row : FormatRows()) {
        if (!*row.fuzzTarget) continue;
        bool covered = false;
        for (const hostile::ReaderCase& c : cases)
            covered |= TzalImageFileMgr::GetFormatFromName("x." + c.extension) == row.format;
        EXPECT_TRUE(covered) << "no hostile case for " << row.fuzzTarget;
    }
}
