/*
 * Exercises TRegistry and TRegistryIniFile, which keep keys and values as text in one store file
 * per root under the config home. Key and value names match without case and keep their first
 * spelling, and a path is relative to the open key unless it starts with a backslash. Each write
 * saves the file at once, so other objects see it immediately. A failed save throws
 * ERegistryException and leaves the previous file in place. Reading never creates a file or
 * folder. Each test gets its own scratch home, and Store gives the path where a root's file is
 * expected.
 */
#include "platform/float_text.h"
#include "platform/registry.h"

#include "common/scratch_home.h"

#include <QFile>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    testsupport::ScratchHome home_;
    std::filesystem::path Store(const char* root) const {
        // For example, Store("HKEY_CURRENT_USER") names HKEY_CURRENT_USER.reg in the registry
        // folder under the config home.
        return std::filesystem::path(home_.ConfigHome()) / "Veltrane/registry" / (std::string(root) + ".reg");
    }
};

}  // namespace

TEST_F(RegistryTest, StoresFilesPerRootUnderTheConfigFolder) {
    EXPECT_EQ(RegistryFile(HKEY_LOCAL_MACHINE).toStdString(), Store("HKEY_LOCAL_MACHINE").string());
    EXPECT_EQ(RegistryFile(HKEY_CURRENT_USER).toStdString(), Store("HKEY_CURRENT_USER").string());
    // A root value that is not known has no store file, so the name comes back empty.
    EXPECT_TRUE(RegistryFile(0x1234).isEmpty());
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging\\Compress\\JPEG", true));
    reg.WriteString("c", "21");
    // Lookup ignores case, so the value written as "c" is found as "C".
    EXPECT_EQ(reg.ReadString("C"), "21") << "\"c\" written is read as \"C\"";
    EXPECT_TRUE(reg.ValueExists("C"));
    reg.WriteString("C", "22");
    // Writing "C" replaces the existing value and keeps its name spelled "c".
    EXPECT_EQ(reg.GetValueNames(), QStringList{"c"}) << "one value, first spelling kept";
    EXPECT_EQ(reg.ReadString("c"), "22");

    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("software\\veltrane\\ZALIMAGING\\compress\\jpeg", false));
    // CurrentPath returns the spelling stored when the key was created, with no leading backslash,
    // whatever case was used to open it.
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Veltrane\\zalImaging\\Compress\\JPEG");
    EXPECT_EQ(reg.ReadString("C"), "22");
}

TEST_F(RegistryTest, LeadingAndTrailingSeparatorsNameTheSameKey) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\x", true));
    reg.WriteString("v", "1");
    reg.CloseKey();
    // A trailing separator, a leading one and a doubled one all name the same key.
    for (const char* path : {"SOFTWARE\\x\\", "\\SOFTWARE\\x\\", "SOFTWARE\\\\x"}) {
        TRegistry other(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(other.OpenKey(path, false)) << path;
        EXPECT_EQ(other.ReadString("v"), "1") << path;
    }
    // Relative to the open key unless the path starts with "\".
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE", false));
    EXPECT_TRUE(reg.KeyExists("x"));
    // "\\x" is taken from the root, where no key x exists.
    EXPECT_FALSE(reg.KeyExists("\\x"));
    ASSERT_TRUE(reg.OpenKey("x", false));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\x");
}

TEST_F(RegistryTest, RootsAreKeptApart) {
    TRegistry machine(HKEY_LOCAL_MACHINE), user(HKEY_CURRENT_USER);
    ASSERT_TRUE(machine.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging\\", true));
    machine.WriteString("Shell", "machine");
    // The same path opened without create fails under the other root.
    EXPECT_FALSE(user.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging\\", false));
    ASSERT_TRUE(user.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging\\", true));
    EXPECT_FALSE(user.ValueExists("Shell"));
    user.WriteString("Shell", "user");
    EXPECT_EQ(machine.ReadString("Shell"), "machine");
    EXPECT_EQ(user.ReadString("Shell"), "user");
    // Each root wrote its own file.
    EXPECT_TRUE(std::filesystem::exists(Store("HKEY_LOCAL_MACHINE")));
    EXPECT_TRUE(std::filesystem::exists(Store("HKEY_CURRENT_USER")));
}

TEST_F(RegistryTest, ReadingNeverCreatesAFile) {
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\zalTwain\\Default", false));
        EXPECT_FALSE(reg.KeyExists("\\SOFTWARE"));
        // A missing value reads as empty text without throwing, even with no key open.
        EXPECT_EQ(reg.ReadString("Page"), "");
        EXPECT_FALSE(reg.ValueExists("Page"));
        EXPECT_TRUE(reg.GetKeyNames().isEmpty());
        EXPECT_FALSE(reg.DeleteValue("Page"));
        EXPECT_FALSE(reg.DeleteKey("\\SOFTWARE\\zalTwain"));
        TRegistryIniFile ini("\\SOFTWARE\\Veltrane\\zalImaging\\", HKEY_LOCAL_MACHINE);
        EXPECT_EQ(ini.ReadInteger("window", "left", 10), 10);
        EXPECT_EQ(ini.ReadString("", "Path", "none"), "none");
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        EXPECT_FALSE(ini.SectionExists("Compress"));
    }
    // After all these calls, not even the folder that would hold the store exists.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home_.ConfigHome()) / "Veltrane"))
        << "not even the folder";
}

TEST_F(RegistryTest, DeletingAValueOrSubkeyLeavesTheParent) {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging\\Shell\\deeper", true));
    // The empty name stands for the key's default value.
    reg.WriteString("", "default value");
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging\\", false));
    reg.WriteString("Shell", "/tmp/a.bmp");
    reg.WriteString("Other", "kept");

    EXPECT_EQ(reg.ReadString("Shell"), "/tmp/a.bmp");
    // DeleteValue ignores case like the other lookups and returns false once the value is gone.
    EXPECT_TRUE(reg.DeleteValue("SHELL"));
    EXPECT_FALSE(reg.ValueExists("Shell"));
    EXPECT_FALSE(reg.DeleteValue("Shell")) << "already gone";
    EXPECT_TRUE(reg.DeleteKey("\\SOFTWARE\\Veltrane\\zalImaging\\Shell"));
    // DeleteKey removes the whole subtree below the key.
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Veltrane\\zalImaging\\Shell\\deeper")) << "subkeys go too";
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Veltrane\\zalImaging"));
    EXPECT_EQ(reg.ReadString("Other"), "kept");
    EXPECT_FALSE(reg.DeleteKey("\\")) << "the root cannot be deleted";
}

TEST_F(RegistryTest, KeyNamesListsDirectChildrenOnly) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    for (const char* key : {"\\SOFTWARE\\zalTwain\\Defines\\Office", "\\SOFTWARE\\zalTwain\\Defines\\Photo\\x",
                            "\\SOFTWARE\\zalTwain\\Defines2", "\\SOFTWARE\\zalTwain\\Default"})
        ASSERT_TRUE(reg.CreateKey(key)) << key;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\zalTwain\\Defines", false));
    // Photo is listed because creating Photo\\x made it. Defines2 is not listed despite sharing
    // the prefix, and x is a grandchild.
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Office", "Photo"}));
    EXPECT_TRUE(reg.HasSubKeys());
    ASSERT_TRUE(reg.OpenKey("Office", false));
    // Office has no children.
    EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(RegistryTest, TextSurvivesTheFileWhateverItHolds) {
    // The texts hold quotes, backslashes, line breaks, non-ASCII characters, '=' and brackets, and
    // a control character. Each value's name is its own text plus "#i", so even the empty text
    // gets a distinct name and names must survive the file as well.
    const QStringList texts = {"", "plain", "with \"quotes\" and \\back\\slashes", "line\nbreak\r\ttab",
                               "C:\\APPTWN.LOG", QString::fromUtf8("Grüße ☃"), "=[x]=", QString(QChar(1))};
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\[odd] key=name", true));
        for (int i = 0; i < texts.size(); ++i) reg.WriteString(texts[i] + "#" + QString::number(i), texts[i]);
    }
    TRegistry reg(HKEY_CURRENT_USER);
    // A new object reopens the key in different case, so every value is read back from the store.
    ASSERT_TRUE(reg.OpenKey("\\software\\[ODD] KEY=NAME", false));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(reg.ReadString(texts[i] + "#" + QString::number(i)), texts[i]) << i;
    EXPECT_FALSE(reg.OpenKey("\\bad\nname", true)) << "a key name cannot hold a line break";
}

TEST_F(RegistryTest, TypedValuesAreStoredAsText) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\t", true));
    reg.WriteInteger("i", -42);
    reg.WriteBool("b", true);
    SetDecimalSeparator(u',');
    // WriteFloat uses the separator in force, so "2,5" is stored.
    reg.WriteFloat("f", 2.5L);
    EXPECT_EQ(reg.ReadString("i"), "-42");
    // true is stored as "1".
    EXPECT_EQ(reg.ReadString("b"), "1");
    EXPECT_EQ(reg.ReadString("f"), "2,5") << "reals in the locale's text";
    EXPECT_EQ(reg.ReadInteger("i"), -42);
    EXPECT_TRUE(reg.ReadBool("b"));
    EXPECT_EQ(reg.ReadFloat("f"), 2.5L);
    SetDecimalSeparator(u'.');
    // Under '.', the stored "2,5" no longer parses, and the float parser's EConvertError comes
    // through.
    EXPECT_THROW(reg.ReadFloat("f"), EConvertError) << "written under another separator";
    // ReadInteger throws ERegistryException for a missing value and for text that is not a whole
    // number, unlike the profile parser, which reads "12abc" as 12.
    EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
    reg.WriteString("s", "12abc");
    EXPECT_THROW(reg.ReadInteger("s"), ERegistryException);
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseWrites) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.CreateKey("\\SOFTWARE\\r"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\r"));
    EXPECT_THROW(reg.WriteString("v", "x"), ERegistryException);
    // A read-only key also refuses DeleteKey, which returns false and leaves the key.
    EXPECT_FALSE(reg.DeleteKey("\\SOFTWARE\\r"));
}

TEST_F(RegistryTest, WritingToAKeyDeletedMeanwhileFails) {
    TRegistry a(HKEY_LOCAL_MACHINE), b(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(a.OpenKey("\\SOFTWARE\\gone", true));
    ASSERT_TRUE(b.DeleteKey("\\SOFTWARE\\gone"));
    // The write through a key another object deleted throws instead of writing.
    EXPECT_THROW(a.WriteString("v", "x"), ERegistryException);
    EXPECT_FALSE(b.KeyExists("\\SOFTWARE\\gone")) << "the write did not bring it back";
}

TEST_F(RegistryTest, SeparateObjectsSeeEachOthersChangesAtOnce) {
    TRegistry writer(HKEY_CURRENT_USER), reader(HKEY_CURRENT_USER);
    ASSERT_TRUE(writer.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging", true));
    ASSERT_TRUE(reader.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging", false));
    for (int i = 0; i < 3; ++i) {
        writer.WriteString("Shell", QString::number(i));
        // The reader keeps no cached copy, so each write is visible on the next read.
        EXPECT_EQ(reader.ReadString("Shell"), QString::number(i));
    }
}

TEST_F(RegistryTest, AFailedSaveLeavesThePreviousFileIntact) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging", true));
    reg.WriteString("Path", "/home/old");
    const std::string store = Store("HKEY_LOCAL_MACHINE").string();
    const auto before = testsupport::ReadFileBytes(store);
    ASSERT_FALSE(before.empty());

    // A real write failure: files may not grow past a few bytes (this works
    // for root too, unlike permissions).
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that exceeding the size limit makes the write return an error instead
    // of ending the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // Files may grow to 16 bytes, so saving a 4000-character value must fail.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool threw = false;
    try {
        reg.WriteString("Path", QString(4000, u'x'));
    } catch (const ERegistryException& e) {
        threw = true;
        // The exception message names the value that could not be saved.
        EXPECT_NE(std::string(e.what()).find("Path"), std::string::npos) << e.what();
    }
    // The limit and handler are restored before the checks, so a failing check cannot leave later
    // tests unable to write.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw) << "the failure is reported";
    // The store is unchanged byte for byte, and reading still gives the old value.
    EXPECT_EQ(testsupport::ReadFileBytes(store), before);
    EXPECT_EQ(reg.ReadString("Path"), "/home/old");
    // Saving goes through a file named with the ".store-" prefix, and the failed save must not
    // leave one behind.
    for (const auto& entry : std::filesystem::directory_iterator(Store("HKEY_LOCAL_MACHINE").parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".store-", 0), std::string::npos)
            << "temporary file left behind: " << entry.path();
}

TEST_F(RegistryTest, StoreFilesArePrivate) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\p", true));
    struct stat st;
    ASSERT_EQ(stat(Store("HKEY_LOCAL_MACHINE").c_str(), &st), 0);
    // The store file is private to its owner (0600), and its folder is 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Store("HKEY_LOCAL_MACHINE").parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, DamagedLinesAreSkipped) {
    std::filesystem::create_directories(Store("HKEY_LOCAL_MACHINE").parent_path());
    // The damaged lines are an unbalanced quote, a line with no '=', text after a value, an
    // unknown escape and an unclosed section header. Each is skipped, so "late" still belongs to
    // [SOFTWARE\a], and "@" with a CRLF ending sets the default value.
    const std::string text =
        "[SOFTWARE\\a]\n\"good\"=\"1\"\n\"bad=\"2\"\nnonsense\n\"trail\"=\"3\" x\n\"esc\"=\"\\x4\"\n"
        "[unterminated\n\"late\"=\"4\"\n@=\"def\"\r\n";
    testsupport::WriteFileBytes(Store("HKEY_LOCAL_MACHINE").string(),
                                std::vector<uint8_t>(text.begin(), text.end()));
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\a", false));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"", "good", "late"}));
    EXPECT_EQ(reg.ReadString(""), "def");
}

TEST_F(RegistryTest, IniFileReadsWithDefaultsAndCreatesOnWrite) {
    TRegistryIniFile ini("\\SOFTWARE\\Veltrane\\zalImaging\\", HKEY_LOCAL_MACHINE);
    ini.WriteInteger("window", "left", 15);
    // An empty section means the base key itself.
    ini.WriteString("", "Path", "/srv/pictures");
    // A section containing a backslash names a subkey path below the base key.
    ini.WriteBool("Compress\\JPEG", "I", false);
    ini.WriteString("Defines\\Office", "Xfer", "0");

    EXPECT_EQ(ini.ReadInteger("WINDOW", "LEFT", 10), 15);
    EXPECT_EQ(ini.ReadInteger("window", "top", 10), 10);
    EXPECT_EQ(ini.ReadString("", "path", ""), "/srv/pictures");
    EXPECT_FALSE(ini.ReadBool("Compress\\JPEG", "I", true));
    // ReadSections lists only direct subkeys, Compress and not Compress\JPEG, and here they come
    // out in name order, not write order.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Compress", "Defines", "window"}));
    EXPECT_EQ(ini.ReadSubSections("Defines"), QStringList{"Office"});
    EXPECT_EQ(ini.ReadSection("window"), QStringList{"left"});

    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Veltrane\\zalImaging\\window", false));
    // Both classes work on the same store file.
    EXPECT_EQ(reg.ReadString("left"), "15") << "both classes see one store";

    ini.DeleteKey("window", "left");
    EXPECT_FALSE(ini.ValueExists("window", "left"));
    // EraseSection removes the key along with its subkeys.
    ini.EraseSection("Defines");
    EXPECT_FALSE(ini.SectionExists("Defines"));
    EXPECT_TRUE(ini.SectionExists("window"));
}

TEST_F(RegistryTest, IniFileConversions) {
    TRegistryIniFile ini("\\SOFTWARE\\zalTwain\\", HKEY_LOCAL_MACHINE);
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {{"12", 12}, {" -7", -7}, {"$1F", 31}, {"0x10", 16}, {"$FFFFFFFF", -1},
                 {"abc", 99}, {"", 99}, {"1.5", 99}, {"99999999999", 99}, {"--1", 99}};
    for (const auto& c : cases) {
        ini.WriteString("Defines\\n", "v", c.text);
        EXPECT_EQ(ini.ReadInteger("Defines\\n", "v", 99), c.expected) << c.text;
    }
    ini.WriteString("Defines\\n", "r", "");
    // Empty text gives the default, but text that is not a number throws EConvertError.
    EXPECT_EQ(ini.ReadFloat("Defines\\n", "r", 7.0L), 7.0L) << "empty text gives the default";
    ini.WriteString("Defines\\n", "r", "x");
    EXPECT_THROW(ini.ReadFloat("Defines\\n", "r", 7.0L), EConvertError);
}
