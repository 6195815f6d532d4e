/*
 * Checks MapDrivePath. A drive-letter path is moved under drive_<letter> in the data home, with
 * backslashes turned into slashes, "." and ".." resolved, and ".." unable to climb above the drive
 * folder. Other paths only have their separators changed. The drive folder is created with mode
 * 0700 unless the second argument is false.
 */
#include "platform/path_mapper.h"

#include "common/scratch_home.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

TEST(PathMapper, DrivePathsLandInTheirDriveFolder) {
    testsupport::ScratchHome home;
    const QString c = QString::fromStdString(home.DataHome()) + "/Veltrane/drive_c";
    const QString d = QString::fromStdString(home.DataHome()) + "/Veltrane/drive_d";
    struct Case {
        const char* in;
        QString out;
    } cases[] = {
        {"C:\\APPTWN.LOG", c + "/APPTWN.LOG"},
        {"c:\\image.bmp", c + "/image.bmp"},
        {"C:\\", c + "/"},
        {"C:", c + "/"},
        {"C:\\Program Files\\Borland\\Delphi7\\Help\\", c + "/Program Files/Borland/Delphi7/Help/"},
        {"C:/Mixed\\Seps//Twice", c + "/Mixed/Seps/Twice"},
        {"C:\\a\\.\\b\\..\\Case.TIF", c + "/a/Case.TIF"},
        {"C:\\..\\..\\etc\\passwd", c + "/etc/passwd"},
        {"d:\\Data\\X.png", d + "/Data/X.png"},
        {"/tmp/Already/Linux.bmp", "/tmp/Already/Linux.bmp"},
        {"relative\\Name.bmp", "relative/Name.bmp"},
    };
    for (const auto& k : cases) EXPECT_EQ(MapDrivePath(QString(k.in)), k.out) << k.in;
    EXPECT_EQ(MapDrivePath(std::string("C:\\x")), (c + "/x").toStdString());
    // "1:" is not a drive letter, so the next line only has its separators changed.
    EXPECT_FALSE(IsDrivePath("1:\\x"));
    EXPECT_EQ(MapDrivePath(QString("1:\\x")), "1:/x");
}

TEST(PathMapper, DriveFolderIsCreatedPrivateOnlyWhenAsked) {
    testsupport::ScratchHome home;
    const std::string root = home.DataHome() + "/Veltrane/drive_c";
    // With false the path is still mapped but no folder is made.
    MapDrivePath(QString("C:\\image.bmp"), false);
    EXPECT_FALSE(std::filesystem::exists(root));
    MapDrivePath(QString("C:\\image.bmp"));
    struct stat st;
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
