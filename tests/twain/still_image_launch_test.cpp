// The launch stand-in: options a button daemon passes on the command line,
// and the per-user launch entry written only when it changes.
#include "twain/app/still_image_launch.h"

#include "common/scratch_home.h"
#include "qt_print.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One command line and what the launch parser must read from it; an empty value means the option
// counts as absent.
struct LaunchCase {
    const char* what;
    QStringList arguments;
    QString source, device, event;
    TSTI_DEVICE_MJ_TYPE type;
};

TEST(StillImageLaunch, ReadsTheOptionsTheLauncherPasses) {
    const QString prog = QStringLiteral("/usr/bin/scanwright");
    // Options come as --name=value or as --name followed by the value. A TWAIN source is read only
    // when a device name is also present. An unknown device type gives the default type. A final
    // option with no value following it is ignored.
    const LaunchCase cases[] = {
        {"not started by a device", {prog, "picture.bmp"}, "", "", "", StiDeviceTypeDefault},
        {"options with '='",
         {prog, "--device-name=usb:04a9", "--device-event=ScanButton", "--device-type=scanner",
          "--twain-source=Virtual Flatbed"},
         "Virtual Flatbed", "usb:04a9", "ScanButton", StiDeviceTypeScanner},
        {"values as the next argument",
         {prog, "--twain-source", "Cam", "--device-type", "2", "--device-name", "cam0"},
         "Cam", "cam0", "", StiDeviceTypeDigitalCamera},
        {"a source without a device is no launch", {prog, "--twain-source=Virtual Flatbed"}, "", "", "",
         StiDeviceTypeDefault},
        {"an unknown type is the default one", {prog, "--device-name=d", "--device-type=toaster"}, "", "d", "",
         StiDeviceTypeDefault},
        {"an option at the end without its value", {prog, "--device-name=d", "--twain-source"}, "", "d", "",
         StiDeviceTypeDefault},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.what);
        TzalSTI sti(c.arguments);
        // Preset, so the test proves that GetLaunchInfo overwrites it even when the answer is
        // empty.
        QString actual = QStringLiteral("stale");
        sti.GetLaunchInfo(actual);
        EXPECT_EQ(actual, c.source);
        EXPECT_EQ(sti.ActualDeviceName(), c.source);
        EXPECT_EQ(sti.DeviceName(), c.device);
        EXPECT_EQ(sti.EventName(), c.event);
        EXPECT_EQ(sti.DeviceType(), c.type);
        // ReadDeviceInfo succeeds exactly when a device name was given.
        EXPECT_EQ(sti.ReadDeviceInfo(c.device), !c.device.isEmpty());
    }
}

TEST(StillImageLaunch, LongNamesAreCutBetweenCharacters) {
    // 63 letters and a character outside the basic plane: the cut at 64
    // units would split its surrogate pair.
    const QString device = QString(63, u'd') + QString::fromUtf8("\xF0\x9F\x93\xB7");
    // 254 bytes and a two-byte character: 255 bytes would split it.
    const QString source = QString(254, u's') + QString::fromUtf8("\xC3\xA9");
    TzalSTI sti({"prog", "--device-name=" + device, "--twain-source=" + source});
    QString actual;
    sti.GetLaunchInfo(actual);
    // The whole character is dropped at the cut, leaving 63 letters of the device name and 254 of
    // the source.
    EXPECT_EQ(sti.DeviceName(), QString(63, u'd'));
    EXPECT_EQ(actual, QString(254, u's'));
}

TEST(StillImageLaunch, ProgramArgumentsWithoutTheLaunchOptions) {
    const QStringList args{"prog", "--device-name", "d", "a.bmp", "--device-type=scanner", "b.tif",
                           "--twain-source"};
    // Launch options are removed with their values, in both forms, and so is a last option with no
    // value; all other arguments keep their order.
    EXPECT_EQ(TzalSTI::WithoutLaunchOptions(args), (QStringList{"prog", "a.bmp", "b.tif"}));
}

// Gives 0 when stat fails; the test requires a nonzero inode first.
ino_t Inode(const QString& path) {
    struct stat st{};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(StillImageLaunch, TheLaunchEntryIsWrittenOnlyWhenItChanges) {
    testsupport::ScratchHome home;
    TzalSTI sti(QStringList{"prog"});
    const QString path = TzalSTI::LaunchEntryPath("Scanwright");
    ASSERT_TRUE(sti.RegisterLaunchApp("Scanwright", "/opt/Veltrane 2/bin/scan%wright"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    file.close();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Scanwright\n")) << entry.constData();
    // A path with a space is one quoted argument; '%' is no field code.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Veltrane 2/bin/scan%%wright\"\n")) << entry.constData();

    // A rewrite replaces the file (a new inode); the same entry keeps it.
    const ino_t first = Inode(path);
    ASSERT_NE(first, ino_t(0));
    // Registering the same name and path again leaves the file alone, so the inode stays the same.
    ASSERT_TRUE(sti.RegisterLaunchApp("Scanwright", "/opt/Veltrane 2/bin/scan%wright"));
    EXPECT_EQ(Inode(path), first);
    // A different program path rewrites the entry, so the inode changes.
    ASSERT_TRUE(sti.RegisterLaunchApp("Scanwright", "/usr/bin/scanwright"));
    EXPECT_NE(Inode(path), first);
    // QFile opens by path, so this reads the new file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A path with no space is written without quotes.
    EXPECT_TRUE(file.readAll().contains("\nExec=/usr/bin/scanwright\n"));
}

TEST(StillImageLaunch, TheEntryStaysInItsFolderAndOnItsLines) {
    testsupport::ScratchHome home;
    TzalSTI sti(QStringList{"prog"});
    const QString name = QStringLiteral("../../evil\nExec=rm");
    const QString path = TzalSTI::LaunchEntryPath(name);
    // Slashes, dots and the newline in the name do not lead outside the launch folder under the
    // scratch data home.
    EXPECT_TRUE(path.startsWith(QString::fromStdString(home.DataHome()) + "/Veltrane/launch/"));
    EXPECT_FALSE(path.mid(path.lastIndexOf(u'/') + 1).contains(u'/'));
    EXPECT_FALSE(path.contains(u"..")) << path.toStdString();
    ASSERT_TRUE(sti.RegisterLaunchApp(name, "/bin/a\"b"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Nothing the name or path holds starts a line of its own.
    ASSERT_EQ(lines.size(), 6);
    // The newline in the name is written as a backslash and n, so Name stays on the third line.
    EXPECT_EQ(lines[2], "Name=../../evil\\nExec=rm");
    // The file holds Exec="/bin/a\\"b": the quote is escaped with a backslash, which is itself
    // doubled.
    EXPECT_EQ(lines[3], "Exec=\"/bin/a\\\\\"b\"");
}

}  // namespace
