// Scanwright's parts that need no source: device event texts, the memory
// buffer size, transfer file names, the source information form and JPEG
// transfer files.
#include "apps/scanwright/device_event_text.h"
#include "apps/scanwright/form_src_info.h"
#include "apps/scanwright/jpeg_file.h"
#include "apps/scanwright/mem_xfer_size.h"
#include "apps/scanwright/transfer_file_names.h"
#include "common/scratch_home.h"
#include "common/test_support.h"
#include "imaging/model/image.h"
#include "platform/registry.h"
#include "twain/app/twain_component.h"
#include "twain/protocol/twain_strings.h"

#include <QLabel>
#include <fstream>

namespace {

using E = TTwnDeviceEvent;

// Each row gives an event, up to three values and the text expected; empty braces leave a value
// default. The rows show that a non-zero battery minutes value gives the minutes line while zero
// minutes falls back to the percentage line, that a flash value the table does not know ends the
// sentence after "turned ", and that an event number outside the enumeration gives "Unknown Device
// Event!".
TEST(ScanwrightDeviceEvents, EachEventHasItsText) {
    const struct {
        E event;
        TTwnValue a, b, c;
        const char* text;
    } cases[] = {
        {E::TWDE_CHECKAUTOMATICCAPTURE, 3, 2, 50,
         "Check - Automatic capture settings changed.\nImages to capture: 3\nSec. to first capture: 2\n"
         "Hundreths of a seconds between captures: 50"},
        {E::TWDE_CHECKBATTERY, 42, 80, {}, "Check - Battery status changed.\nBattery minutes: 42"},
        {E::TWDE_CHECKBATTERY, 0, 80, {}, "Check - Battery status changed.\nBattery percentage: 80"},
        {E::TWDE_CHECKFLASH, 0, {}, {}, "Flash has been turned None."},
        {E::TWDE_CHECKFLASH, 3, {}, {}, "Flash has been turned to Auto."},
        {E::TWDE_CHECKFLASH, 4, {}, {}, "Flash has been turned Redeye."},
        {E::TWDE_CHECKFLASH, 9, {}, {}, "Flash has been turned "},
        {E::TWDE_CHECKPOWERSUPPLY, 1, {}, {}, "Power supply has changed to Battery"},
        {E::TWDE_CHECKPOWERSUPPLY, 0, {}, {}, "Power supply has changed to AC"},
        {E::TWDE_CHECKRESOLUTION, 300.0, 150.5, {}, "Current resolution has been changed to\nX: 300.0000\nY: 150.5000"},
        {E::TWDE_DEVICEADDED, {}, {}, {}, "Device added (Memory card, etc.)"},
        {E::TWDE_DEVICEOFFLINE, {}, {}, {}, "Device is unavailable."},
        {E::TWDE_DEVICEREADY, {}, {}, {}, "Device is ready to acquire an image."},
        {E::TWDE_DEVICEREMOVED, {}, {}, {}, "Device has been removed."},
        {E::TWDE_IMAGECAPTURED, {}, {}, {}, "Image has been captured."},
        {E::TWDE_IMAGEDELETED, {}, {}, {}, "Image has been deleted."},
        {E::TWDE_PAPERDOUBLEFEED, {}, {}, {}, "?"},
        {E::TWDE_PAPERJAM, {}, {}, {}, "Paper jam."},
        {E::TWDE_LAMPFAILURE, {}, {}, {}, "Light source failed."},
        {E::TWDE_POWERSAVE, {}, {}, {}, "Device powered down to save energy."},
        {E::TWDE_POWERSAVENOTIFY, {}, {}, {}, "Device is about to power down."},
        {E(200), {}, {}, {}, "Unknown Device Event!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The last argument, the online query, is left empty here; the next test covers the event
        // that calls it.
        EXPECT_EQ(scanwright::DeviceEventText(c.event, c.a, c.b, c.c, {}), QString::fromUtf8(c.text));
    }
    // The message is the source's name, a fixed middle line and the event text, joined by
    // newlines.
    EXPECT_EQ(scanwright::DeviceEventMessage(QStringLiteral("Virtual Sheet Feeder"), QStringLiteral("Paper jam.")),
              QStringLiteral("Virtual Sheet Feeder\nfired the following event:\nPaper jam."));
}

// The online state comes from a query that returns an optional bool: true gives ON, false gives
// OFF and no answer gives "ON/OFF ?".
TEST(ScanwrightDeviceEvents, OnlineStateIsAskedOfTheSource) {
    const struct {
        std::optional<bool> online;
        const char* text;
    } cases[] = {{true, "Device has been turned ON"}, {false, "Device has been turned OFF"},
                 {std::nullopt, "Device has been turned ON/OFF ?"}};
    for (const auto& c : cases) {
        int asked = 0;
        // The counter proves the query runs exactly once per TWDE_CHECKDEVICEONLINE text.
        const QString text = scanwright::DeviceEventText(E::TWDE_CHECKDEVICEONLINE, {}, {}, {}, [&] {
            ++asked;
            return c.online;
        });
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_EQ(asked, 1);
    }
    // An event that does not concern the online state must not call the query at all, checked here
    // with a paper jam.
    int asked = 0;
    scanwright::DeviceEventText(E::TWDE_PAPERJAM, {}, {}, {}, [&] {
        ++asked;
        return std::optional<bool>(true);
    });
    EXPECT_EQ(asked, 0);
}

// One row of bytes is width times bits over eight, padded up to four, and the buffer is a quarter
// of the rows, at least one. For example, 1000 x 24 bits gives 3000 bytes a row and 1000 / 4 = 250
// rows, so 750000. A minimum of 1000000 is 333.3 rows, rounded up to 334; a maximum of 100000 is
// 33.3 rows, rounded down to 33. A maximum of -1 sets no limit, and a negative height counts as
// its size.
TEST(ScanwrightMemoryBuffer, AQuarterOfTheImageInWholeRowsWithinTheSourcesLimits) {
    const struct {
        int32_t width, bits, height, minSize, maxSize, expected;
    } cases[] = {
        {1000, 24, 1000, 0, -1, 3000 * 250},
        {1000, 24, 1000, 1000000, -1, 334 * 3000},        // the minimum, rounded up to whole rows
        {1000, 24, 1000, 0, 100000, 33 * 3000},           // the maximum, rounded down
        {1000, 24, -1000, 0, -1, 3000 * 250},             // a top-down header
        {10, 1, 1000, 0, -1, 4 * 250},                    // rows padded to 4 bytes
        {1000, 24, 3, 0, -1, 3000},                       // fewer than four rows: still one
        {1000, 24, 1000, 0, 1000, 3000},                  // a maximum below one row: one row
        {1000, 24, 4, 9000, -1, 9000},                    // a minimum of exactly three rows
        {70000, 32, 70000, 0, -1, 280000 * (2147483647 / 280000)},  // capped to what an int holds
    };
    // In the last row, 280000 bytes a row times 17500 rows is over what an int holds, so the size
    // drops to the 7669 whole rows that fit under 2147483647.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits << " min " << c.minSize
                                        << " max " << c.maxSize);
        EXPECT_EQ(scanwright::MemXferBufferSize(c.width, c.bits, c.height, c.minSize, c.maxSize), c.expected);
    }
}

// Names count from one; Next takes the extension of the path it is given, so an empty path or
// "/a.b/image" gives a name without one, since the dot in a folder name is not an extension.
TEST(ScanwrightTransferFiles, NamesRunFromOneWithTheCurrentExtension) {
    testsupport::ScratchHome home;
    scanwright::TTransferFileNames names;
    EXPECT_EQ(names.Number(), 1);
    EXPECT_EQ(names.Name(), QStringLiteral("c:\\image1.bmp"));
    // Only the file's extension is kept, not its folder.
    EXPECT_EQ(names.Next(QStringLiteral("/home/u/drive_c/image1.jpg")), QStringLiteral("c:\\image2.jpg"));
    EXPECT_EQ(names.Next(QString()), QStringLiteral("c:\\image3"));
    EXPECT_EQ(names.Next(QStringLiteral("/a.b/image")), QStringLiteral("c:\\image4"));
    // Restart brings the number back to one and the name back to its first form.
    names.Restart();
    EXPECT_EQ(names.Number(), 1);
    EXPECT_EQ(names.Name(), QStringLiteral("c:\\image1.bmp"));
}

// The two settings under the program's key set the first name and the prefix that later numbers
// follow; paths on a drive letter are taken as they are.
TEST(ScanwrightTransferFiles, SettingsNameOtherDrivePathsOnly) {
    testsupport::ScratchHome home;
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(scanwright::kScanwrightKey, true));
    reg.WriteString(QStringLiteral("FirstTransferFile"), QStringLiteral("d:\\scans\\page1.bmp"));
    reg.WriteString(QStringLiteral("TransferFilePrefix"), QStringLiteral("d:\\scans\\page"));
    scanwright::TTransferFileNames names;
    EXPECT_EQ(names.Name(), QStringLiteral("d:\\scans\\page1.bmp"));
    EXPECT_EQ(names.Next(QStringLiteral("x.bmp")), QStringLiteral("d:\\scans\\page2.bmp"));
    // Paths outside the drive folders are not taken.
    reg.WriteString(QStringLiteral("FirstTransferFile"), QStringLiteral("/etc/page1.bmp"));
    reg.WriteString(QStringLiteral("TransferFilePrefix"), QStringLiteral("../../page"));
    // Restart reads the settings again, as the defaults that follow show.
    names.Restart();
    EXPECT_EQ(names.Name(), QStringLiteral("c:\\image1.bmp"));
    EXPECT_EQ(names.Next(QStringLiteral("x.bmp")), QStringLiteral("c:\\image2.bmp"));
}

// The identity is shown field by field: the Id as eight upper-case hex digits, the version and the
// protocol as major.minor, and the groups by name.
TEST(ScanwrightSourceInfo, ShowsTheIdentity) {
    TW_IDENTITY id{};
    id.Id = 0x2a;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 3;
    id.Version.Language = 2;
    id.Version.Country = 44;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 8;
    // The extra bit has no name, so it adds nothing to the groups text.
    id.SupportedGroups = DG_CONTROL | DG_IMAGE | 0x10000000;
    SetFieldText(id.Version.Info, "Version one");
    SetFieldText(id.Manufacturer, "Veltrane");
    SetFieldText(id.ProductFamily, "Virtual");
    SetFieldText(id.ProductName, "Virtual Sheet Feeder");
    TTwnSourceInfo info;
    info.Assign(id);
    TFormSrcInfo form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Data Source Info"));
    // With no source the labels stay empty.
    ShowSourceInfo(form, nullptr);
    EXPECT_EQ(form.Value("lValTWAINID")->text(), QString());
    ShowSourceInfo(form, &info);
    const struct {
        const char* label;
        const char* text;
    } rows[] = {{"lValTWAINID", "0000002A"},         {"lValVersion", "1.3"},
                {"lValLanguage", "2"},               {"lValCountry", "44"},
                {"lValInfo", "Version one"},         {"lValProtocol", "1.8"},
                {"lValGroups", "DG_CONTROL, DG_IMAGE"}, {"lValManufacturer", "Veltrane"},
                {"lValProductFamily", "Virtual"},    {"lValProductName", "Virtual Sheet Feeder"}};
    for (const auto& r : rows) EXPECT_EQ(form.Value(r.label)->text(), QString::fromLatin1(r.text)) << r.label;
}

// Each known group bit adds its name, in the order control, image, audio, with ", " only between
// names; zero gives an empty text and an unknown bit is skipped.
TEST(ScanwrightSourceInfo, GroupsAreJoinedWithoutATrailingComma) {
    const struct {
        uint32_t groups;
        const char* text;
    } cases[] = {{0, ""}, {1, "DG_CONTROL"}, {2, "DG_IMAGE"}, {3, "DG_CONTROL, DG_IMAGE"},
                 {7, "DG_CONTROL, DG_IMAGE, DG_AUDIO"}, {4 | 0x20000000, "DG_AUDIO"}};
    for (const auto& c : cases) EXPECT_EQ(SupportedGroupsText(c.groups), QString::fromLatin1(c.text)) << c.groups;
}

// A small picture with a different colour in each corner, so that a flip or
// a channel swap shows.
std::string WritePpm(const testsupport::TempDir& dir) {
    // At 37 by 21 pixels neither side is a multiple of eight, and a row is 111 bytes, not a
    // multiple of four.
    const std::string path = dir.file("corners.ppm");
    std::ofstream out(path, std::ios::binary);
    const int w = 37, h = 21;
    // A binary PPM: magic, width and height, the largest sample value, then three bytes a pixel,
    // top row first.
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The picture splits at x = 18 and y = 10; blue is high only in the bottom right, so
            // each corner differs from the others.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const unsigned char rgb[3] = {static_cast<unsigned char>(right ? 230 : 20),
                                          static_cast<unsigned char>(bottom ? 200 : 40),
                                          static_cast<unsigned char>(right && bottom ? 250 : 60)};
            out.write(reinterpret_cast<const char*>(rgb), 3);
        }
    return path;
}

// The reference is the system's djpeg output for the same file, so the loader must match it byte
// for byte, for a colour JPEG and for a grey one.
TEST(ScanwrightJpegFiles, DecodesAsTheSystemLibraryDoes) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    testsupport::TempDir dir;
    const std::string ppm = WritePpm(dir);
    for (const char* options : {"", "-grayscale"}) {
        SCOPED_TRACE(options);
        const std::string jpg = dir.file("page.jpg"), ref = dir.file("ref.ppm");
        ASSERT_EQ(testsupport::Run("cjpeg " + std::string(options) + " -outfile " + jpg + " " + ppm), 0);
        ASSERT_EQ(testsupport::Run("djpeg -pnm -outfile " + ref + " " + jpg), 0);
        QImage expected(QString::fromStdString(ref));
        // Converting to RGB888 lets a grey reference be compared by its red, green and blue like a
        // colour one.
        expected = expected.convertToFormat(QImage::Format_RGB888);
        auto image = scanwright::LoadJpegFile(QString::fromStdString(jpg));
        ASSERT_NE(image, nullptr);
        // A grey JPEG is loaded as 24 bits too.
        ASSERT_EQ(image->BitCount(), 24);
        ASSERT_EQ(image->Width(), 37);
        ASSERT_EQ(image->Height(), 21);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                // The loaded rows hold pixels in blue, green, red order, so red is at offset two.
                const uint8_t* bgr = image->ScanLine(y) + 3 * x;
                const QRgb want = expected.pixel(x, y);
                ASSERT_EQ(bgr[2], qRed(want)) << x << "," << y;
                ASSERT_EQ(bgr[1], qGreen(want)) << x << "," << y;
                ASSERT_EQ(bgr[0], qBlue(want)) << x << "," << y;
            }
    }
}

TEST(ScanwrightJpegFiles, WhatIsNoJpegGivesNothing) {
    testsupport::TempDir dir;
    const std::string cut = dir.file("cut.jpg"), text = dir.file("text.jpg");
    // A start-of-image marker and then the end of the file.
    testsupport::WriteFileBytes(cut, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10});
    testsupport::WriteFileBytes(text, {'h', 'e', 'l', 'l', 'o'});
    // A file cut short, plain text, a folder and a missing file must each give a null image.
    for (const std::string& path : {cut, text, dir.path().string(), dir.file("missing.jpg")})
        EXPECT_EQ(scanwright::LoadJpegFile(QString::fromStdString(path)), nullptr) << path;
}

}  // namespace
