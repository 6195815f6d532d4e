/*
 * Tests the TWAIN call log: each test writes a small name table into a scratch data home, points
 * the log at it, then drives the log through WriteLine, LogTriplet and the Format helpers and
 * compares the file's text line by line. Every name the expectations show comes from looking codes
 * up in that table, so the fixture's sections decide the output. Capability containers are built
 * as raw bytes by ListBytes, copied into global memory blocks by GlobalContainer, and reach the
 * log as handles inside TW_CAPABILITY records. The last test checks the mapping from return codes
 * to log levels without any log.
 */
#include "twain/app/log_levels.h"
#include "twain/data/twain_log.h"

#include "common/scratch_home.h"
#include "dsm_test_support.h"
#include "qt_print.h"
#include "platform/global_memory.h"
#include "platform/path_mapper.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small name table with the sections the log reads.
const char kFixtureTable[] = R"(
[ReturnCode]
TWRC_SUCCESS=0
TWRC_FAILURE=1
TWRC_BIG=40000
[ConditionCode]
TWCC_SUCCESS=0
TWCC_BADVALUE=10
[DG]
DG_CONTROL=1
DG_IMAGE=2
[DG/DSM/DG_CONTROL]
DAT_IDENTITY=3
DAT_PARENT=4
DAT_STATUS=8
[DG/DS/DG_CONTROL]
DAT_CAPABILITY=1
DAT_EVENT=2
DAT_STATUS=8
DAT_XFERGROUP=10
[DG/DS/DG_IMAGE]
DAT_IMAGEINFO=257
[CAPABILITY]
MSG_GET=1
MSG_SET=6
[IDENTITY]
MSG_GETFIRST=4
MSG_OPENDS=1025
[PARENT]
MSG_OPENDSM=769
[EVENT]
MSG_PROCESSEVENT=1537
[STATUS]
MSG_GET=1
[IMAGEINFO]
MSG_GET=1
[XFERGROUP]
MSG_GET=1
[MSG]
MSG_NULL=0
MSG_XFERREADY=257
[CAP NUMBERS]
1=CAP_XFERCOUNT
257=ICAP_PIXELTYPE
4101=CAP_SUPPORTEDCAPS
4107=CAP_INDICATORS
[CAP]
CAP_XFERCOUNT=1
ICAP_PIXELTYPE=0x101
[ICAP_PIXELTYPE]
TWPT_BW=0
TWPT_GRAY=1
TWPT_RGB=2
[CAP_INDICATORS]
FALSE=0
TRUE=1
[ItemType]
TWTY_INT16=1
TWTY_UINT16=4
TWTY_BOOL=6
TWTY_FIX32=7
TWTY_FRAME=8
TWTY_STR32=9
[Planar]
TWPC_CHUNKY=0
[PixelType]
TWPT_RGB=2
[Compression]
TWCP_NONE=0
[DeviceEvents]
TWDE_CHECKBATTERY=1
TWDE_CHECKRESOLUTION=5
TWDE_PAPERJAM=13
)";

// Every test gets a scratch home (the log's drive folder lives there), a
// fixture table and a log of its own.
class TwainLogTest : public ::testing::Test {
protected:
    // The table is written before SetINIFile, so the log has it from the first call. A failed open
    // ends the test through ASSERT_TRUE before the table is set.
    void SetUp() override {
        std::filesystem::create_directories(home_.DataHome());
        tablePath_ = QString::fromStdString(home_.DataHome() + "/names.ini");
        QFile table(tablePath_);
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(kFixtureTable);
        table.close();
        log_.SetINIFile(tablePath_);
    }

    // Reads the whole file at the log's current path. A missing or unreadable file gives an empty
    // string, so tests that must tell absence from emptiness check QFile::exists separately.
    QString LogText() const {
        QFile f(log_.LogFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Lines of the log without their CR LF.
    QStringList LogLines() const { return LogText().split(QStringLiteral("\r\n")); }

    // Declared before log_, so the scratch home is built before the log and destroyed after it.
    // The table and the drive_c folder both live under it.
    testsupport::ScratchHome home_;
    QString tablePath_;
    // One log per test. Its default name maps into the drive_c folder under home_.
    TzalTWAINLog log_;
};

// A global block holding a container of the given bytes, freed with the object.
class GlobalContainer {
public:
    // Allocates a GHND block of exactly size bytes and copies the bytes in. That size is what the
    // oversized-container test relies on the log checking a container against.
    GlobalContainer(const void* bytes, size_t size) : block_(platform::GlobalAlloc(platform::GHND, size)) {
        std::memcpy(platform::GlobalLock(block_), bytes, size);
        platform::GlobalUnlock(block_);
    }
    // Frees the block, so a TW_CAPABILITY made by Capability must not be used once this object is
    // gone.
    ~GlobalContainer() { platform::GlobalFree(block_); }
    // The record holds the block's handle without owning it.
    TW_CAPABILITY Capability(TW_UINT16 cap, TW_UINT16 conType) const { return TW_CAPABILITY{cap, conType, block_}; }

private:
    platform::HGLOBAL block_;
};

// Bytes of a container: ItemType, then 32-bit counts, then the items.
template <typename Item>
std::vector<uint8_t> ListBytes(TW_UINT16 itemType, std::vector<uint32_t> counts, std::vector<Item> items) {
    // The layout is 2 bytes for ItemType, 4 per count, then the items packed. For example, counts
    // {3} with uint16_t items {0, 2, 7} give 2 + 4 + 6 = 12 bytes.
    std::vector<uint8_t> bytes(2 + 4 * counts.size() + sizeof(Item) * items.size());
    std::memcpy(bytes.data(), &itemType, 2);
    // Counts are copied one 32-bit word each in host order. So {2, 1, 0} lays out the three words
    // the enumeration case reads as NumItems, CurrentIndex and DefaultIndex.
    std::memcpy(bytes.data() + 2, counts.data(), 4 * counts.size());
    std::memcpy(bytes.data() + 2 + 4 * counts.size(), items.data(), sizeof(Item) * items.size());
    return bytes;
}

// Puts a CR LF after every line, the last one included, as the log writes them. An empty list
// gives an empty string.
QString Lines(std::initializer_list<const char*> lines) {
    QString text;
    for (const char* line : lines) text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

}  // namespace

// LogFilename keeps the drive-letter form, while LogFilePath maps drive C to the drive_c folder
// under the data home.
TEST_F(TwainLogTest, DefaultLogIsTheMappedDrivePathAndIsCreatedOwnerOnly) {
    EXPECT_EQ(log_.LogFilename(), "C:\\APPTWN.LOG");
    EXPECT_EQ(log_.LogFilePath(), QString::fromStdString(home_.DataHome()) + "/Veltrane/drive_c/APPTWN.LOG");
    log_.WriteLine("first");
    log_.WriteLine("second");
    EXPECT_EQ(LogText(), "first\r\nsecond\r\n");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(log_.LogFilePath()).constData(), &st), 0);
    // Only the permission bits are compared. 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Clearing removes the file rather than emptying it.
    log_.ClearLogFile();
    EXPECT_FALSE(QFile::exists(log_.LogFilePath()));
}

// The drive's folder is made when a line finds it missing, also when it
// went away after earlier lines; the folder of a log elsewhere is not made.
TEST_F(TwainLogTest, ALineMakesTheDriveFolderItFindsMissing) {
    // The drive folder does not exist until the first line is written.
    const std::string drive = home_.DataHome() + "/Veltrane/drive_c";
    EXPECT_FALSE(std::filesystem::exists(drive));
    log_.WriteLine("first");
    // The folder goes away after a line has been written, and the next line must still land in a
    // new file at the name.
    std::filesystem::remove_all(drive);
    log_.WriteLine("second");
    // Only the second line is present, because the first went with the removed folder.
    EXPECT_EQ(LogText(), "second\r\n");
    struct stat st;
    ASSERT_EQ(::stat(drive.c_str(), &st), 0);
    // 0700: the recreated drive folder is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string elsewhere = home_.DataHome() + "/no-such-folder";
    // The path is outside the drive folder, so the log makes no folder for it and the line is
    // dropped.
    log_.SetLogFilename(QString::fromStdString(elsewhere + "/log.txt"));
    log_.WriteLine("lost");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(TwainLogTest, ASymbolicLinkAtTheLogNameIsNeitherFollowedNorDeleted) {
    const QString target = QString::fromStdString(home_.DataHome()) + "/precious.txt";
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep me");
    t.close();
    // The link is placed at the log's own path before any line is written.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(log_.LogFilePath()).constData()), 0);

    // Neither clearing nor writing may remove the link or write through it.
    log_.ClearLogFile();
    log_.WriteLine("must not arrive");
    QFileInfo link(log_.LogFilePath());
    EXPECT_TRUE(link.isSymLink()) << "the link is not deleted";
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), "keep me") << "its target is untouched";
}

// The log keeps its file open between lines; whatever happens to the file
// under it, every line still goes to the file the name leads to when the
// line is written, in order.
TEST_F(TwainLogTest, EveryLineReachesTheFileTheNameLeadsToAtTheTime) {
    // The path is kept fixed, because every later step renames, removes or replaces the file at
    // this one name.
    const QString path = log_.LogFilePath();
    QStringList expected;
    // 300 lines in a row, each expected once and in order in one file.
    for (int i = 0; i < 300; ++i) {
        log_.WriteLine(QStringLiteral("strip %1").arg(i));
        expected << QStringLiteral("strip %1").arg(i);
    }
    // The text ends with CR LF, so splitting leaves one empty last element.
    expected << QString();
    EXPECT_EQ(LogLines(), expected);

    // The file is deleted under the log. The next line goes to a new file at the name, which holds
    // only that line.
    ASSERT_TRUE(QFile::remove(path));
    log_.WriteLine("after deleting");
    EXPECT_EQ(LogText(), "after deleting\r\n");

    // Moved away: the moved file keeps what it had, the name gets a new file.
    const QString moved = path + ".old";
    ASSERT_TRUE(QFile::rename(path, moved));
    log_.WriteLine("after moving");
    EXPECT_EQ(LogText(), "after moving\r\n");
    QFile old(moved);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The moved file keeps the line written before the move and gains nothing after it.
    EXPECT_EQ(old.readAll(), "after deleting\r\n");
    old.close();

    // Replaced by another file renamed over the name: lines go on in that one.
    const QString other = path + ".new";
    QFile replacement(other);
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write("someone else's line\r\n");
    replacement.close();
    // ::rename replaces the existing name in one step, while QFile::rename refuses to overwrite an
    // existing file.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    log_.WriteLine("after replacing");
    // The new line is appended after the replacement's own content, not written over it.
    EXPECT_EQ(LogText(), "someone else's line\r\nafter replacing\r\n");

    // Cleared as a component starts, then written again.
    log_.ClearLogFile();
    EXPECT_FALSE(QFile::exists(path));
    log_.WriteLine("after clearing");
    EXPECT_EQ(LogText(), "after clearing\r\n");

    // A link put in the file's place is not written through.
    ASSERT_TRUE(QFile::remove(path));
    // The link points at the moved file, whose content is checked afterwards to be unchanged.
    ASSERT_EQ(::symlink(QFile::encodeName(moved).constData(), QFile::encodeName(path).constData()), 0);
    log_.WriteLine("must not arrive");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "after deleting\r\n");
}

// Another name for the log: lines go to the new file from the next one on,
// and the copy of a log writes to the same file as the log.
TEST_F(TwainLogTest, ANewLogNameTakesTheNextLine) {
    log_.WriteLine("first");
    const QString first = log_.LogFilePath();
    // A drive-letter name, mapped into the drive folder like the default one.
    log_.SetLogFilename("C:\\OTHER.LOG");
    log_.WriteLine("second");
    // The copy is const yet can write, and it writes to the log's current name, OTHER.LOG.
    const TzalTWAINLog copy = log_;
    copy.WriteLine("third");
    log_.WriteLine("fourth");
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first file stops at the one line written before the name changed.
    EXPECT_EQ(f.readAll(), "first\r\n");
    EXPECT_EQ(LogText(), "second\r\nthird\r\nfourth\r\n");
}

// Every logged call reads the table as it is then: a table edited between
// two calls names the second call's codes by the edit.
TEST_F(TwainLogTest, ATableChangedBetweenCallsNamesTheNextCall) {
    TW_STATUS status{};
    // This call is logged with the unedited table and gives TWRC_SUCCESS.
    log_.LogTriplet(false, DG_CONTROL, DAT_STATUS, &status, MSG_GET, 0, 0, ML_INFO);
    QByteArray edited(kFixtureTable);
    // Code 0 gets a new name, so the next call's line shows which table it read.
    edited.replace("TWRC_SUCCESS=0", "TWRC_ALL_WELL=0");
    // Another size as well as another time, so that an edit within the
    // file system's clock tick shows too.
    edited.append("\n");
    QFile table(tablePath_);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
    table.write(edited);
    table.close();
    log_.LogTriplet(false, DG_CONTROL, DAT_STATUS, &status, MSG_GET, 0, 0, ML_INFO);
    // With the table gone the third call writes nothing, so only two call blocks are expected.
    ASSERT_TRUE(QFile::remove(tablePath_));
    log_.LogTriplet(false, DG_CONTROL, DAT_STATUS, &status, MSG_GET, 0, 0, ML_INFO);
    EXPECT_EQ(LogText(), Lines({"DG_CONTROL / DAT_STATUS / MSG_GET", "Return code=TWRC_SUCCESS", "",
                                "DG_CONTROL / DAT_STATUS / MSG_GET", "Return code=TWRC_ALL_WELL", ""}));
}

TEST_F(TwainLogTest, CodesBecomeNamesFromTheTable) {
    const struct {
        const char* section;
        int code;
        int maxLen;
        const char* name;
    } cases[] = {
        {"ReturnCode", 1, 1024, "TWRC_FAILURE"},
        {"returncode", 0, 1024, "TWRC_SUCCESS"},       // sections compare without case
        {"ReturnCode", 40000, 1024, "40000"},          // a value above 32767 never matches...
        {"ReturnCode", 40000 - 65536, 1024, "TWRC_BIG"},  // ...it reads as a signed 16-bit number
        {"ReturnCode", 7, 1024, "7"},                  // no name: the number
        {"Missing", 3, 1024, "3"},
        {"", 3, 1024, ""},
        {"ReturnCode", 1, 5, "TWRC"},                  // longer than MaxLen: MaxLen - 1 characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(log_.CodeToName(c.section, c.code, c.maxLen), c.name) << c.section << " " << c.code;
    // Capability numbers are looked up in the CAP NUMBERS section by decimal key. A number it
    // lacks, such as 999, gives ERROR.
    EXPECT_EQ(log_.CapabilityName(257), "ICAP_PIXELTYPE");
    EXPECT_EQ(log_.CapabilityName(999), "ERROR");
    // Container type names need no table, so the method is called without a log.
    EXPECT_EQ(TzalTWAINLog::ContainerTypeName(5), "TWON_ONEVALUE");
    EXPECT_EQ(TzalTWAINLog::ContainerTypeName(-1), "TWON_DONTCARE32");
    EXPECT_EQ(TzalTWAINLog::ContainerTypeName(7), "ERROR");
    // A capability's values are named from the section carrying the capability's name: in
    // ICAP_PIXELTYPE, 2 is TWPT_RGB and 9 has no entry, so it stays a number.
    EXPECT_EQ(log_.CapValueName("ICAP_PIXELTYPE", ICAP_PIXELTYPE, 2, TWTY_UINT16), "TWPT_RGB");
    EXPECT_EQ(log_.CapValueName("ICAP_PIXELTYPE", ICAP_PIXELTYPE, 9, TWTY_UINT16), "9");
    // A bool value of -1 is named TRUE, even though the table lists TRUE=1.
    EXPECT_EQ(log_.CapValueName("CAP_INDICATORS", CAP_INDICATORS, -1, TWTY_BOOL), "TRUE");
    // The supported-capabilities list names its items from "CAP", also where
    // the table writes the value in another form.
    EXPECT_EQ(log_.CapValueName("CAP_SUPPORTEDCAPS", CAP_SUPPORTEDCAPS, 257, TWTY_UINT16), "ICAP_PIXELTYPE");
}

TEST_F(TwainLogTest, ItemsAreReadAtTheirTypesSize) {
    // One byte read as signed gives -1, and as unsigned gives 255.
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_INT8, "\xff").toInt(), -1);
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_UINT8, "\xff").toInt(), 255);
    // Bytes FE FF read as a little-endian 16-bit value are 0xFFFE: 65534 unsigned, -2 signed.
    const uint8_t u16[] = {0xfe, 0xff};
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_INT16, u16).toInt(), -2);
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_UINT16, u16).toInt(), 65534);
    const uint32_t big = 0xfffffffe;
    // toLongLong is used because 4294967294 does not fit in an int.
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_UINT32, &big).toLongLong(), 4294967294LL);
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_INT32, &big).toInt(), -2);
    const TW_FIX32 half = FloatToFIX32(0.5);
    // 0.5 is exactly 32768/65536, so the FIX32 round trip compares equal with no tolerance.
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_FIX32, &half).toDouble(), 0.5);
    const TW_FRAME frame{FloatToFIX32(0), FloatToFIX32(0.5), FloatToFIX32(8.5), FloatToFIX32(11)};
    // A frame becomes its four edges with two decimals each, separated by single spaces.
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_FRAME, &frame).toString(), "0.00 0.50 8.50 11.00");
    TW_STR32 unterminated;
    std::memset(unterminated, 'a', sizeof unterminated);
    // Every one of the 34 chars of TW_STR32 is filled, leaving no terminator. The read stops at 34
    // rather than running past the array.
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(TWTY_STR32, unterminated).toString().size(), 34)
        << "a string item ends at its type's size";
    // An unknown item type gives a variant whose integer value is 0.
    EXPECT_EQ(TzalTWAINLog::ItemToVariant(99, &big).toInt(), 0);
}

TEST_F(TwainLogTest, RecordDumps) {
    TW_IDENTITY id = dsmtest::AppIdentity();
    // Id prints as eight uppercase hex digits: 0x1234 becomes 00001234.
    id.Id = 0x1234;
    SetFieldText(id.Version.Info, "Veltrane, Scanorion v 2.4");
    EXPECT_EQ(log_.FormatIdentity(id), Lines({"Product name=TWAIN Application", "Product family=Image Capture",
                                              "Manufacturer=Veltrane", "Id=00001234", "Version=2.4", "Language=2",
                                              "Country=44", "Information=Veltrane, Scanorion v 2.4",
                                              "Protocol=1.9", "Supported Groups=DG_CONTROL, DG_IMAGE"}));
    // With the second argument false, only the product name line is written.
    EXPECT_EQ(log_.FormatIdentity(id, false), Lines({"Product name=TWAIN Application"}));
    // 0x100 sets no bit in the low byte, so no group is listed.
    EXPECT_EQ(log_.FormatSupportedGroups(0x100), Lines({"Supported Groups="})) << "only the low byte's bits count";
    // Here DG_CONTROL, the lower bit, is listed before DG_AUDIO.
    EXPECT_EQ(log_.FormatSupportedGroups(DG_AUDIO | DG_CONTROL), Lines({"Supported Groups=DG_CONTROL, DG_AUDIO"}));

    const uint32_t window = 0x2a;
    // The 32-bit value prints as eight hex digits: 0x2a becomes 0000002A.
    EXPECT_EQ(log_.FormatParent(&window), Lines({"Window handle=0000002A"}));
    // A count of 0xffff prints as -1, so the count is read as a signed 16-bit number.
    EXPECT_EQ(log_.FormatPendingXfers(TW_PENDINGXFERS{0xffff, {0}}), Lines({"Pending transfers=-1"}));
    EXPECT_EQ(log_.FormatSetupMemXfer(TW_SETUPMEMXFER{64, 1048576, 65536}),
              Lines({"Min Buffer Size=64", "Max Buffer Size=1048576", "Preferred Buffer Size=65536"}));

    TW_SETUPFILEXFER file{};
    SetFieldText(file.FileName, "/tmp/image.bmp");
    file.Format = TWFF_BMP;
    file.VRefNum = -1;
    EXPECT_EQ(log_.FormatSetupFileXfer(file), Lines({"File name=/tmp/image.bmp", "Format=2", "VRefNum=-1"}));
    char name[1026] = "/tmp/image.tif";
    // The buffer is 1026 chars, matching the TWTY_STR1024 type given with it. Type and format
    // print as plain numbers, 13 and 0.
    TW_SETUPFILEXFER2 file2{name, TWTY_STR1024, TWFF_TIFF, 0, 7};
    EXPECT_EQ(log_.FormatSetupFileXfer2(file2), Lines({"File name=/tmp/image.tif", "File name type=13", "Format=0",
                                                       "VRefNum=0", "parID=7"}));

    TW_USERINTERFACE ui{1, 0, reinterpret_cast<TW_HANDLE>(uintptr_t(0x105))};
    // hParent prints the handle's value as eight hex digits.
    EXPECT_EQ(log_.FormatUserInterface(ui), Lines({"Show UI=1", "Modal UI=0", "hParent=00000105"}));

    TW_IMAGEINFO info{};
    info.XResolution = FloatToFIX32(300);
    info.YResolution = FloatToFIX32(299.5);
    info.ImageWidth = 2480;
    info.ImageLength = 3508;
    info.SamplesPerPixel = 3;
    info.BitsPerSample[0] = info.BitsPerSample[1] = info.BitsPerSample[2] = 8;
    info.BitsPerPixel = 24;
    info.PixelType = TWPT_RGB;
    // Resolutions print with four decimals, all eight BitsPerSample entries are listed, and
    // Planar, PixelType and Compression are named from the table sections of those names.
    EXPECT_EQ(log_.FormatImageInfo(info),
              Lines({"XResolution=300.0000", "YResolution=299.5000", "ImageWidth=2480", "ImageLength=3508",
                     "SamplesPerPixel=3", "BitsPerSample=8, 8, 8, 0, 0, 0, 0, 0", "BitsPerPixel=24",
                     "Planar=TWPC_CHUNKY", "PixelType=TWPT_RGB", "Compression=TWCP_NONE"}));

    const TW_IMAGELAYOUT layout{{FloatToFIX32(0), FloatToFIX32(0.25), FloatToFIX32(8.5), FloatToFIX32(11.6929)}, 1, 2, 3};
    // 11.6929 survives the FIX32 round trip at four decimals.
    EXPECT_EQ(log_.FormatImageLayout(layout),
              Lines({"Frame.Left=0.0000", "Frame.Top=0.2500", "Frame.Right=8.5000", "Frame.Bottom=11.6929",
                     "DocumentNumber=1", "PageNumber=2", "FrameNumber=3"}));

    TW_IMAGEMEMXFER mem{};
    mem.Compression = TWCP_NONE;
    mem.BytesPerRow = 7440;
    mem.Columns = 2480;
    mem.Rows = 16;
    mem.YOffset = 32;
    mem.BytesWritten = 119040;
    // Flags print as their names joined by commas. Pointing at mem itself just gives a non-null
    // address.
    mem.Memory = {TWMF_APPOWNS | TWMF_POINTER, 131072, &mem};
    QString dump = log_.FormatImageMemXfer(mem);
    // The address differs from run to run, so the pointer line is masked before the comparison.
    dump.replace(QRegularExpression("Memory pointer=[0-9A-F]+"), "Memory pointer=<address>");
    EXPECT_EQ(dump, Lines({"Compression=TWCP_NONE", "Bytes per row=7440", "Columns=2480", "Rows=16", "X offset=0",
                           "Y offset=32", "Bytes written=119040", "Memory flags=TWMF_APPOWNS, TWMF_POINTER",
                           "Memory length=131072", "Memory pointer=<address>"}));
}

TEST_F(TwainLogTest, DeviceEventDumpsTheFieldsOfItsKind) {
    TW_DEVICEEVENT event{};
    SetFieldText(event.DeviceName, "Flatbed");
    event.BatteryMinutes = 90;
    event.BatteryPercentage = 55;
    event.XResolution = FloatToFIX32(600);
    event.YResolution = FloatToFIX32(1200);
    // Each kind adds only its own fields after the name lines. TWDE_CHECKFLASH has no entry in the
    // DeviceEvents section, so it prints as its number.
    const struct {
        TW_UINT16 kind;
        QString lines;
    } cases[] = {
        {TWDE_CHECKBATTERY, Lines({"Device event=TWDE_CHECKBATTERY", "Device name=Flatbed", "Battery minutes=90",
                                   "Battery percentage=55"})},
        {TWDE_CHECKRESOLUTION, Lines({"Device event=TWDE_CHECKRESOLUTION", "Device name=Flatbed",
                                      "X resolution=600.0000", "Y resolution=1200.0000"})},
        {TWDE_PAPERJAM, Lines({"Device event=TWDE_PAPERJAM", "Device name=Flatbed"})},
        {TWDE_CHECKFLASH, Lines({"Device event=3", "Device name=Flatbed", "Flask used 2=0"})},
    };
    for (const auto& c : cases) {
        // One record is reused and only Event changes, so the battery and resolution values show
        // only for the kinds that print them.
        event.Event = c.kind;
        EXPECT_EQ(log_.FormatDeviceEvent(event), c.lines) << c.kind;
    }
}

TEST_F(TwainLogTest, CapabilityDumpsEachContainerKind) {
    // Items 0, 2 and 7 are named through the ICAP_PIXELTYPE section. 0 and 2 have names, and 7
    // stays a number.
    const auto array = ListBytes<uint16_t>(TWTY_UINT16, {3}, {0, 2, 7});
    // The counts 2, 1, 0 are NumItems, CurrentIndex and DefaultIndex. Items 1 and 2 become
    // TWPT_GRAY and TWPT_RGB.
    const auto enumeration = ListBytes<uint16_t>(TWTY_UINT16, {2, 1, 0}, {1, 2});
    const auto supported = ListBytes<uint16_t>(TWTY_UINT16, {2}, {CAP_XFERCOUNT, ICAP_PIXELTYPE});
    // uint32_t(-1) & 0xffff is 0xffff, which as TWTY_INT16 prints as -1.
    const TW_ONEVALUE one{TWTY_INT16, uint32_t(-1) & 0xffff};
    const TW_FIX32 min = FloatToFIX32(50), max = FloatToFIX32(600), step = FloatToFIX32(25),
                   def = FloatToFIX32(300), cur = FloatToFIX32(150);
    // The range fields are 32-bit integers, so each FIX32 below is copied bit for bit, not
    // converted. These values print without decimals.
    TW_RANGE range{TWTY_FIX32, 0, 0, 0, 0, 0};
    std::memcpy(&range.MinValue, &min, 4);
    std::memcpy(&range.MaxValue, &max, 4);
    std::memcpy(&range.StepSize, &step, 4);
    std::memcpy(&range.DefaultValue, &def, 4);
    std::memcpy(&range.CurrentValue, &cur, 4);

    // Each block lives to the end of the test, outliving every capability record in cases.
    const GlobalContainer a(array.data(), array.size()), e(enumeration.data(), enumeration.size()),
        s(supported.data(), supported.size()), o(&one, sizeof one), r(&range, sizeof range);
    const struct {
        TW_CAPABILITY cap;
        QString lines;
    } cases[] = {
        {a.Capability(ICAP_PIXELTYPE, TWON_ARRAY),
         Lines({"ItemType=TWTY_UINT16", "NumItems=3", "Item[0]=TWPT_BW", "Item[1]=TWPT_RGB", "Item[2]=7"})},
        {e.Capability(ICAP_PIXELTYPE, TWON_ENUMERATION),
         Lines({"ItemType=TWTY_UINT16", "NumItems=2", "CurrentIndex=1", "DefaultIndex=0", "Item[0]=TWPT_GRAY",
                "Item[1]=TWPT_RGB"})},
        {s.Capability(CAP_SUPPORTEDCAPS, TWON_ARRAY),
         Lines({"ItemType=TWTY_UINT16", "NumItems=2", "Item[0]=CAP_XFERCOUNT", "Item[1]=ICAP_PIXELTYPE"})},
        {o.Capability(CAP_XFERCOUNT, TWON_ONEVALUE), Lines({"ItemType=TWTY_INT16", "Item=-1"})},
        {r.Capability(0x1118, TWON_RANGE),
         Lines({"ItemType=TWTY_FIX32", "MinValue=50", "MaxValue=600", "StepSize=25", "DefaultValue=300",
                "CurrentValue=150"})},
        {TW_CAPABILITY{CAP_XFERCOUNT, TWON_ONEVALUE, nullptr}, QString()},
    };
    // The record with a null container handle dumps as an empty string.
    for (const auto& c : cases) EXPECT_EQ(log_.FormatCapability(c.cap), c.lines) << c.cap.ConType;
}

TEST_F(TwainLogTest, AContainerLargerThanItsBlockIsNotRead) {
    // Claims a million items in a block of a few bytes.
    const auto liar = ListBytes<uint16_t>(TWTY_UINT16, {1000000}, {1});
    // The block is 8 bytes: 2 for ItemType, 4 for the count and 2 for the one item, far short of a
    // million items.
    const GlobalContainer block(liar.data(), liar.size());
    TW_CAPABILITY cap = block.Capability(ICAP_PIXELTYPE, TWON_ARRAY);
    // Formatting alone lets the size check's exception escape.
    EXPECT_THROW(log_.FormatCapability(cap), std::exception);
    // Logging the same call catches that exception and writes its message as an Exception line.
    log_.LogTriplet(true, DG_CONTROL, DAT_CAPABILITY, &cap, MSG_GET, 0, 0, ML_INFO);
    // The two trailing empty elements come from the blank line closing the call and the split
    // after the final CR LF.
    EXPECT_EQ(LogLines(), QStringList({"DG_CONTROL / DAT_CAPABILITY / ICAP_PIXELTYPE / MSG_GET", "Return code=TWRC_SUCCESS",
                                       "Exception: Container of 8 bytes is too small", "", ""}))
        << "a call ends in a blank line even when its data could not be read";
}

TEST_F(TwainLogTest, AFailedSetIsLoggedBeforeAndAfterTheCall) {
    const TW_ONEVALUE count{TWTY_INT16, 0xffff};
    const GlobalContainer block(&count, sizeof count);
    TW_CAPABILITY cap = block.Capability(CAP_XFERCOUNT, TWON_ONEVALUE);
    // kPreCallMark in both code slots makes the log write the pre-call marker line in place of
    // return and condition codes.
    log_.LogTriplet(true, DG_CONTROL, DAT_CAPABILITY, &cap, MSG_SET, kPreCallMark, kPreCallMark, ML_INFO);
    // After the failed call, both codes are named and the container is dumped again.
    log_.LogTriplet(true, DG_CONTROL, DAT_CAPABILITY, &cap, MSG_SET, TWRC_FAILURE, TWCC_BADVALUE, ML_ERROR);
    EXPECT_EQ(LogText(), Lines({"DG_CONTROL / DAT_CAPABILITY / CAP_XFERCOUNT / MSG_SET", "# Pre-calling DSM Entry",
                                "ItemType=TWTY_INT16", "Item=-1", "",
                                "DG_CONTROL / DAT_CAPABILITY / CAP_XFERCOUNT / MSG_SET", "Return code=TWRC_FAILURE",
                                "Condition code=TWCC_BADVALUE", "ItemType=TWTY_INT16", "Item=-1", ""}));
}

TEST_F(TwainLogTest, CallLinesNameTheirDestination) {
    TW_IDENTITY source{};
    SetFieldText(source.ProductName, "Virtual Flatbed");
    TW_STATUS status{};
    TW_EVENT event{nullptr, MSG_XFERREADY};
    const uint32_t window = 0x101;
    TW_UINT32 groups = DG_CONTROL | DG_IMAGE;
    // Calls logged with false use types only the DG/DSM section lists, and calls logged with true
    // use types only the DG/DS section lists. DAT_STATUS, listed in both, is logged both ways.
    log_.LogTriplet(false, DG_CONTROL, DAT_PARENT, &window, MSG_OPENDSM, 0, 0, ML_INFO);
    log_.LogTriplet(false, DG_CONTROL, DAT_IDENTITY, &source, MSG_GETFIRST, 0, 0, ML_INFO);
    log_.LogTriplet(false, DG_CONTROL, DAT_IDENTITY, &source, MSG_GETFIRST, TWRC_FAILURE, 0, ML_INFO);
    // A status record adds no field lines, only the return code.
    log_.LogTriplet(false, DG_CONTROL, DAT_STATUS, &status, MSG_GET, 0, 0, ML_INFO);
    log_.LogTriplet(true, DG_CONTROL, DAT_STATUS, &status, MSG_GET, 0, 0, ML_INFO);
    // The table has no name for this return code, so it prints as 4. Like a failure, it adds the
    // condition code line.
    log_.LogTriplet(true, DG_CONTROL, DAT_EVENT, &event, MSG_PROCESSEVENT, TWRC_DSEVENT, 0, ML_INFO);
    log_.LogTriplet(true, DG_CONTROL, DAT_XFERGROUP, &groups, MSG_GET, 0, 0, ML_INFO);
    // 0x999 is 2457 decimal. An unnamed type prints as that number, and its message name comes out
    // empty.
    log_.LogTriplet(true, DG_IMAGE, 0x999, nullptr, MSG_GET, 0, 0, ML_INFO);
    log_.LogTriplet(true, 0, DAT_STATUS, &status, MSG_GET, 0, 0, ML_INFO);  // no group: nothing
    EXPECT_EQ(LogText(), Lines({"DG_CONTROL / DAT_PARENT / MSG_OPENDSM", "Return code=TWRC_SUCCESS",
                                "Window handle=00000101", "",
                                "DG_CONTROL / DAT_IDENTITY / MSG_GETFIRST", "Return code=TWRC_SUCCESS",
                                "Product name=Virtual Flatbed", "",
                                // A failed identity call shows no identity.
                                "DG_CONTROL / DAT_IDENTITY / MSG_GETFIRST", "Return code=TWRC_FAILURE",
                                "Condition code=TWCC_SUCCESS", "",
                                "DG_CONTROL / DAT_STATUS / MSG_GET", "Return code=TWRC_SUCCESS", "",
                                "DG_CONTROL / DAT_STATUS / MSG_GET", "Return code=TWRC_SUCCESS", "",
                                "DG_CONTROL / DAT_EVENT / MSG_PROCESSEVENT", "Return code=4",
                                "Condition code=TWCC_SUCCESS", "Message=MSG_XFERREADY", "",
                                "DG_CONTROL / DAT_XFERGROUP / MSG_GET", "Return code=TWRC_SUCCESS",
                                "Supported Groups=DG_CONTROL, DG_IMAGE", "",
                                // Unknown types and their messages show as numbers.
                                "DG_IMAGE / 2457 / ", "Return code=TWRC_SUCCESS", ""}));
}

TEST_F(TwainLogTest, WithoutANameTableNoCallIsLogged) {
    // Points the log at a path where no file exists.
    log_.SetINIFile(QString::fromStdString(home_.DataHome() + "/missing.ini"));
    TW_STATUS status{};
    log_.LogTriplet(false, DG_CONTROL, DAT_STATUS, &status, MSG_GET, 0, 0, ML_FULL);
    // Nothing was written, so the log file was never even created.
    EXPECT_FALSE(QFile::exists(log_.LogFilePath()));
    EXPECT_EQ(log_.CodeToName("ReturnCode", 1), "1");
    // Plain lines do not need the table.
    log_.WriteLine("#M still written");
    EXPECT_EQ(LogText(), "#M still written\r\n");
}

TEST_F(TwainLogTest, KernelTextsReachTheLogOnlyAtFullLevel) {
    // Every level below ML_FULL leaves the file untouched.
    for (TTwnErrorLevel level : {ML_NONE, ML_ERROR, ML_INFO}) LogMessage(log_, level, "#M hidden");
    LogMessage(log_, ML_FULL, "#M shown");
    EXPECT_EQ(LogText(), "#M shown\r\n");
}

// Runs without the fixture, because CallLevel and LevelPasses need no log.
TEST(TwainLogLevels, CallsAreLoggedAtTheLevelTheirReturnCodeGives) {
    const struct {
        TW_UINT16 rc, message;
        // An empty optional means the return code maps to no level, as 11 does below.
        std::optional<TTwnErrorLevel> level;
    } cases[] = {
        {TWRC_SUCCESS, 0, ML_INFO},          {TWRC_FAILURE, 0, ML_ERROR},
        {TWRC_CHECKSTATUS, 0, ML_ERROR},     {TWRC_CANCEL, 0, ML_INFO},
        {TWRC_DSEVENT, MSG_XFERREADY, ML_INFO}, {TWRC_DSEVENT, MSG_NULL, ML_FULL},
        {TWRC_NOTDSEVENT, 0, ML_FULL},       {TWRC_XFERDONE, 0, ML_INFO},
        {TWRC_ENDOFLIST, 0, ML_INFO},        {TWRC_EXCEPTION, 0, ML_ERROR},
        {11, 0, std::nullopt},
    };
    // A DSEVENT call rises to INFO only with MSG_XFERREADY; with MSG_NULL it stays at FULL.
    for (const auto& c : cases) EXPECT_EQ(CallLevel(c.rc, c.message), c.level) << c.rc;
    // ERROR passes at INFO but not at NONE, FULL does not pass at INFO, and the pre-call level
    // passes at INFO.
    EXPECT_FALSE(LevelPasses(ML_ERROR, ML_NONE));
    EXPECT_TRUE(LevelPasses(ML_ERROR, ML_INFO));
    EXPECT_FALSE(LevelPasses(ML_FULL, ML_INFO));
    EXPECT_TRUE(LevelPasses(kPreCallLevel, ML_INFO));
}
