/*
 * Tests TProfileFile and ParseProfileInteger. The parser lists sections and keys in first-seen
 * order and compares their names without case, so a section given twice merges into one. Lines
 * before the first section are ignored, and values are trimmed and lose their surrounding quotes.
 * ParseProfileInteger reads a leading decimal or 0x number and stops at the first other character.
 * Open reads a file from disk, and the GetPrivateProfile calls read it again on each call, so
 * later edits are seen.
 */
#include "platform/profile_file.h"

#include "common/test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;

namespace {
void Write(const std::string& path, const QByteArray& text) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
}  // namespace

TEST(ProfileFile, ReadsSectionsAndKeysInFileOrderWithoutRegardToCase) {
    const TProfileFile file = TProfileFile::Parse(
        "top=ignored\r\n"
        "[Codes]\r\n"
        "; a comment\r\n"
        "  Zeta = 3 \r\n"
        "alpha=\"quoted text\"\r\n"
        "bare\r\n"
        "[Other]\n"
        "x=1\n"
        "[codes]\n"
        "Later=0x10\n");
    EXPECT_EQ(file.Sections(), QStringList({"Codes", "Other"})) << "a section given twice is one";
    // "[codes]" reopens "Codes", so Later joins the same list, and the spelling used first is
    // kept.
    EXPECT_EQ(file.Keys("CODES"), QStringList({"Zeta", "alpha", "bare", "Later"}));
    EXPECT_EQ(file.ReadString("codes", "ALPHA", "-"), "quoted text");
    // A line with no '=' is a key whose value is empty.
    EXPECT_EQ(file.ReadString("Codes", "bare", "-"), "");
    EXPECT_EQ(file.ReadString("Codes", "missing", "-"), "-");
    EXPECT_EQ(file.ReadInteger("Codes", "zeta", -1), 3);
    EXPECT_EQ(file.ReadInteger("Codes", "Later", -1), 16);
    EXPECT_EQ(file.ReadInteger("Codes", "alpha", -1), -1) << "no digits: the default";
    EXPECT_TRUE(file.Keys("missing").isEmpty());
}

TEST(ProfileFile, IntegersAreReadLikeTheSystemReadsThem) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},           {" -7", true, -7},       {"+5", true, 5},
        {"12abc", true, 12},        {"0x8000", true, 32768}, {"0XfF", true, 255},
        {"4294967295", true, -1},   {"", false, 0},          {"abc", false, 0},
        {"-", false, 0},
    };
    // "12abc" reads as 12 because reading stops at the first non-digit. "4294967295" wraps to -1
    // in 32 bits.
    for (const auto& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(ParseProfileInteger(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ProfileFile, HasNoSizeLimitsAndFollowsChangesToTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("names.ini");
    const QString qpath = QString::fromStdString(path);
    // A missing file gives an object whose Exists is false, not an error.
    EXPECT_FALSE(TProfileFile::Open(qpath)->Exists());

    QByteArray text = "[Big]\n";
    const QByteArray longKey(5000, 'k');
    // 2000 keys and a 5000-character key name, so Keys must return all 2001 entries.
    for (int i = 0; i < 2000; ++i) text += "key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    text += longKey + "=7\n";
    Write(path, text);
    auto file = TProfileFile::Open(qpath);
    ASSERT_TRUE(file->Exists());
    EXPECT_EQ(file->Keys("Big").size(), 2001);
    EXPECT_EQ(file->ReadInteger("Big", QString::fromLatin1(longKey), 0), 7);
    EXPECT_EQ(GetPrivateProfileInt("big", "key1999", 0, qpath), 1999);

    Write(path, "[Big]\nkey1=changed\nextra=1\n");
    // The file was rewritten after the earlier Open, and this call returns the new value.
    EXPECT_EQ(GetPrivateProfileString("Big", "key1", "", qpath), "changed");
    EXPECT_EQ(TProfileFile::Open(qpath)->Keys("Big").size(), 2);
}

TEST(ProfileFile, OnlyRegularFilesAreRead) {
    testsupport::TempDir dir;
    // A directory path gives Exists false.
    EXPECT_FALSE(TProfileFile::Open(QString::fromStdString(dir.path().string()))->Exists());
}
