/*
 * Tests ScanImageFiles, WithTrailingSeparator and SortThumbFiles on real folders. The scan keeps
 * regular files and links to them whose extension names an image type, in any letter case. Hidden
 * files, folders, pipes and dangling links are left out. Each sort method is checked both ways on
 * four files whose names, extensions, sizes and times all differ.
 */
#include "common/test_support.h"
#include "imaging/components/thumb_scan.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <utime.h>

using namespace thumbs;
namespace fs = std::filesystem;

namespace {

// Writes the given number of bytes; an mtime of 0 leaves the file's time as written.
void Touch(const std::string& path, size_t bytes = 1, time_t mtime = 0) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    if (mtime) {
        utimbuf times{mtime, mtime};
        utime(path.c_str(), &times);
    }
}

// Keeps only the last path component, so expectations do not depend on the temporary folder.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(fs::path(p).filename().string());
    return names;
}

}  // namespace

TEST(ThumbScan, ListsRegularImageFilesOnly) {
    testsupport::TempDir dir;
    for (const char* name : {"b.bmp", "A.JPG", "c.Png", "notes.txt", "noext", ".hidden.bmp", "z.tif"})
        Touch(dir.file(name));
    fs::create_directory(dir.file("folder.bmp"));
    ASSERT_EQ(mkfifo(dir.file("pipe.bmp").c_str(), 0600), 0);
    fs::create_symlink(dir.file("pipe.bmp"), dir.file("link to pipe.pcx"));
    fs::create_symlink(dir.file("b.bmp"), dir.file("link.tga"));
    fs::create_symlink(dir.file("gone.bmp"), dir.file("dangling.bmp"));

    // Order is by name regardless of case, so A.JPG comes before b.bmp; link.tga is kept because
    // it points at a regular file.
    const auto files = ScanImageFiles(dir.path().string());
    EXPECT_EQ(Names(files), (std::vector<std::string>{"A.JPG", "b.bmp", "c.Png", "link.tga", "z.tif"}));
    // Each result is the folder followed by '/' and the entry's name.
    for (const auto& f : files) EXPECT_EQ(f.rfind(dir.path().string() + "/", 0), 0u) << f;

    EXPECT_TRUE(ScanImageFiles(dir.file("missing")).empty());
    EXPECT_TRUE(ScanImageFiles("").empty());
    EXPECT_EQ(WithTrailingSeparator("/a/b"), "/a/b/");
    EXPECT_EQ(WithTrailingSeparator("/a/b/"), "/a/b/");
    EXPECT_EQ(WithTrailingSeparator(""), "");
}

TEST(ThumbScan, SortTables) {
    testsupport::TempDir dir;
    // Each time is base plus an offset, so the timestamp order is C, b, a, d.
    const time_t base = 1600000000;
    // name, size, age order (newest last)
    Touch(dir.file("b.png"), 300, base + 20);
    Touch(dir.file("a.tif"), 100, base + 30);
    Touch(dir.file("C.bmp"), 200, base + 10);
    Touch(dir.file("d.bmp"), 400, base + 40);
    const auto listed = ScanImageFiles(dir.path().string());
    using V = std::vector<std::string>;
    const struct {
        TThumbSortMethod method;
        bool descending;
        V names;
    } cases[] = {
        {TSM_None, true, V{"a.tif", "b.png", "C.bmp", "d.bmp"}},
        {TSM_FileName, false, V{"a.tif", "b.png", "C.bmp", "d.bmp"}},
        {TSM_FileName, true, V{"d.bmp", "C.bmp", "b.png", "a.tif"}},
        {TSM_FileExt, false, V{"C.bmp", "d.bmp", "b.png", "a.tif"}},
        {TSM_FileExt, true, V{"a.tif", "b.png", "d.bmp", "C.bmp"}},
        {TSM_FileSize, false, V{"a.tif", "C.bmp", "b.png", "d.bmp"}},
        {TSM_FileSize, true, V{"d.bmp", "b.png", "C.bmp", "a.tif"}},
        {TSM_FileTimeStamp, true, V{"d.bmp", "a.tif", "b.png", "C.bmp"}},
        {TSM_FileTimeStamp, false, V{"C.bmp", "b.png", "a.tif", "d.bmp"}},
    };
    for (const auto& c : cases) {
        auto files = listed;
        SortThumbFiles(files, c.method, c.descending);
        EXPECT_EQ(Names(files), c.names) << int(c.method) << " " << c.descending;
    }
}
