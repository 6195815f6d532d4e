// The settings file a device's options are kept in is text anyone may edit:
// what it holds reaches the device only as a value the option may take,
// and only the options that are scan settings are kept and put back.
#include "tests/twain/sane/fake_sane.h"
#include "tests/twain/sane/options_window_keys.h"
#include "tests/twain/sane/sane_test_support.h"
#include "platform/registry.h"
#include "twain/sources/sane/remembered_options.h"
#include "twain/sources/sane/stored_values.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <sane/saneopts.h>
#include <cmath>
#include <limits>
#include <set>

namespace sanetest {
namespace {

// Writes the device's settings as a user would with a text editor: the
// options in the order given, each with its text.
void WriteHandEditedSettings(const std::string& device,
                             const std::vector<std::pair<std::string, std::string>>& options) {
    const QString key = "SOFTWARE\\Veltrane\\SaneScanner\\" + QString::fromStdString(device);
    QByteArray order, values;
    for (const auto& [name, text] : options) {
        order += (order.isEmpty() ? "" : " ") + QByteArray::fromStdString(name);
        values += "\"" + QByteArray::fromStdString(name) + "\"=\"" + QByteArray::fromStdString(text) + "\"\n";
    }
    ASSERT_TRUE(QDir().mkpath(platform::RegistryFolder()));
    QFile file(platform::RegistryFile(platform::HKEY_CURRENT_USER));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write("; edited by hand\n\n[" + key.toUtf8() + "]\n\"Order\"=\"" + order + "\"\n\n[" + key.toUtf8() +
               "\\Options]\n" + values);
}

// What an ordinary option of the scripted device can do.
constexpr SANE_Int kSoft = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;

// The kinds of option the table's devices offer, each at its own value.
enum class StoredKind { FixedRange, IntRange, IntList, FixedList, IntPlain, FixedPlain, Bool, TextList };

StoredValue OwnValueOf(StoredKind kind) {
    switch (kind) {
    case StoredKind::FixedRange: return 10.0;
    case StoredKind::IntRange: return 150.0;
    case StoredKind::IntList: return 8.0;
    case StoredKind::FixedList: return 1.0;
    case StoredKind::IntPlain:
    case StoredKind::FixedPlain: return 5.0;
    case StoredKind::Bool: return 0.0;
    case StoredKind::TextList: return std::string("Gray");
    }
    return 0.0;
}

void MakeStoredOption(FakeSane& fake, const std::string& name, StoredKind kind) {
    const double own = std::holds_alternative<double>(OwnValueOf(kind)) ? std::get<double>(OwnValueOf(kind)) : 0;
    switch (kind) {
    case StoredKind::FixedRange: fake.SetRange(name, SANE_TYPE_FIXED, SANE_UNIT_MM, 0, 215, 0, own); break;
    case StoredKind::IntRange: fake.SetRange(name, SANE_TYPE_INT, SANE_UNIT_DPI, 75, 600, 25, own); break;
    case StoredKind::IntList: fake.SetWordList(name, SANE_TYPE_INT, SANE_UNIT_BIT, {1, 8, 16}, own); break;
    case StoredKind::FixedList: fake.SetWordList(name, SANE_TYPE_FIXED, SANE_UNIT_NONE, {0.5, 1, 2.5}, own); break;
    case StoredKind::IntPlain: fake.SetPlain(name, SANE_TYPE_INT, own); break;
    case StoredKind::FixedPlain: fake.SetPlain(name, SANE_TYPE_FIXED, own); break;
    case StoredKind::Bool: fake.SetPlain(name, SANE_TYPE_BOOL, own); break;
    case StoredKind::TextList: fake.SetStrings(name, {"Gray", "Color"}, "Gray"); break;
    }
}

StoredValue ValueOnFake(const FakeSane& fake, const std::string& name, StoredKind kind) {
    if (kind == StoredKind::TextList) return fake.TextOf(name);
    return fake.NumberOf(name);
}

TEST(SaneStoredValues, AHandEditedSettingsFileReachesTheDeviceOnlyAsValuesItsOptionsTake) {
    testsupport::ScratchHome home;
    const struct {
        const char* name;
        StoredKind kind;
        const char* stored;
        std::optional<StoredValue> becomes;  // none: passed over, the device keeps its own
        SANE_Int caps = kSoft;
    } cases[] = {
        // Not numbers at all, or none a SANE word holds.
        {"fixed-nan", StoredKind::FixedRange, "nan", std::nullopt},
        {"fixed-inf", StoredKind::FixedRange, "inf", std::nullopt},
        {"fixed-minus-inf", StoredKind::FixedRange, "-inf", std::nullopt},
        {"int-nan", StoredKind::IntRange, "NaN", std::nullopt},
        {"plain-fixed-huge", StoredKind::FixedPlain, "1e300", std::nullopt},
        {"plain-fixed-past-16-bits", StoredKind::FixedPlain, "40000", std::nullopt},
        {"plain-int-huge", StoredKind::IntPlain, "1e10", std::nullopt},
        {"plain-fixed", StoredKind::FixedPlain, "-12.25", -12.25},
        {"plain-int-rounded", StoredKind::IntPlain, "7.6", 8.0},
        // Text where a number belongs, and the wrong kind of number.
        {"int-word", StoredKind::IntRange, "high", std::nullopt},
        {"int-with-unit", StoredKind::IntRange, "300dpi", std::nullopt},
        {"int-empty", StoredKind::IntRange, "", std::nullopt},
        {"bool-two", StoredKind::Bool, "2", std::nullopt},
        {"bool-word", StoredKind::Bool, "yes", std::nullopt},
        {"bool-on", StoredKind::Bool, "1", 1.0},
        // Out of a range: clamped, and put on its steps.
        {"fixed-huge", StoredKind::FixedRange, "1e300", 215.0},
        {"fixed-below", StoredKind::FixedRange, "-3", 0.0},
        {"int-below", StoredKind::IntRange, "10", 75.0},
        {"int-above", StoredKind::IntRange, "9999", 600.0},
        {"int-between-steps", StoredKind::IntRange, "310", 300.0},
        {"int-in-range", StoredKind::IntRange, "425", 425.0},
        // Not in a word list: the nearest listed, the lower of two as near.
        {"list-listed", StoredKind::IntList, "16", 16.0},
        {"list-nearer-16", StoredKind::IntList, "15", 16.0},
        {"list-as-near", StoredKind::IntList, "12", 8.0},
        {"list-huge", StoredKind::IntList, "1e300", 16.0},
        {"list-fixed", StoredKind::FixedList, "2", 2.5},
        {"list-inf", StoredKind::IntList, "inf", std::nullopt},
        // Texts must be listed exactly.
        {"text-listed", StoredKind::TextList, "Color", std::string("Color")},
        {"text-number", StoredKind::TextList, "300", std::nullopt},
        {"text-unlisted", StoredKind::TextList, "Colour", std::nullopt},
        {"text-case", StoredKind::TextList, "color", std::nullopt},
        // Options held inactive, and options that are not kept.
        {"inactive", StoredKind::IntRange, "300", std::nullopt, kSoft | SANE_CAP_INACTIVE},
        {"advanced", StoredKind::Bool, "1", std::nullopt, kSoft | SANE_CAP_ADVANCED},
        {"read-only", StoredKind::Bool, "1", std::nullopt, SANE_CAP_SOFT_DETECT},
        {"set-at-the-device", StoredKind::Bool, "1", std::nullopt, SANE_CAP_HARD_SELECT | SANE_CAP_SOFT_DETECT},
        {SANE_NAME_PREVIEW, StoredKind::Bool, "1", std::nullopt},
        {"read-return-value", StoredKind::TextList, "Color", std::nullopt},
        {"hand-scanner", StoredKind::Bool, "1", std::nullopt},
    };
    FakeSane fake;
    std::vector<std::pair<std::string, std::string>> file = {{"no-longer-there", "300"}};
    for (const auto& c : cases) {
        MakeStoredOption(fake, c.name, c.kind);
        fake.SetCaps(c.name, c.caps);
        file.emplace_back(c.name, c.stored);
    }
    WriteHandEditedSettings("fake:0", file);
    ASSERT_EQ(RememberedOptions("fake:0").size(), file.size()) << "the file reads as written";

    SaneDevice device(fake, "fake:0");
    const std::vector<std::string> taken = RestoreRememberedOptions(device);
    const std::set<std::string> takenSet(taken.begin(), taken.end());
    EXPECT_FALSE(takenSet.count("no-longer-there"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = \"" + c.stored + "\"");
        EXPECT_EQ(takenSet.count(c.name), c.becomes ? 1u : 0u);
        EXPECT_EQ(ValueOnFake(fake, c.name, c.kind), c.becomes.value_or(OwnValueOf(c.kind)));
    }
}

// Set directly, a number no SANE word holds never reaches the device either.
TEST(SaneStoredValues, NumbersNoWordHoldsAreRefusedBeforeTheDevice) {
    FakeSane fake;
    fake.SetPlain("plain-fixed", SANE_TYPE_FIXED, 5);
    fake.SetPlain("plain-int", SANE_TYPE_INT, 5);
    SaneDevice device(fake, "fake:0");
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* name : {"plain-fixed", "plain-int"}) {
        for (double value : {std::nan(""), inf, -inf, 1e300, -1e300, 4e9}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(value));
            EXPECT_FALSE(device.SetNumber(name, value));
            EXPECT_EQ(fake.NumberOf(name), 5);
        }
    }
    EXPECT_FALSE(device.SetNumber("plain-fixed", 32768)) << "past a 16.16 word";
    EXPECT_EQ(device.SetNumber("plain-fixed", -32768), -32768);
    EXPECT_EQ(device.SetNumber("plain-int", 2147483647.0), 2147483647.0);
}

// Diagnostic switches set in the window are not kept: the next opening
// scans as ever. The scan settings set beside them are.
class SaneStoredValuesWindow : public SaneSourceTest {
protected:
    void SetUp() override {
        fake_.SetStrings("read-return-value", {"Default", "SANE_STATUS_EOF"}, "Default");
        fake_.SetRange("lamp-off-time", SANE_TYPE_INT, SANE_UNIT_NONE, 0, 60, 1, 15);
        fake_.SetCaps("lamp-off-time", kSoft | SANE_CAP_ADVANCED);
        SetSane(&fake_);
        Open(fake_, "fake:0");
    }
    FakeSane fake_;
};

TEST_F(SaneStoredValuesWindow, OnlyScanSettingsSetInTheWindowAreKept) {
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    QDialog* window = Source().Dialog();
    ASSERT_TRUE(window);
    PickChoice(window, "read-return-value", "SANE_STATUS_EOF");
    PickChoice(window, SANE_NAME_SCAN_MODE, "Color");
    TypeNumber(window, "lamp-off-time", 30);
    TypeNumber(window, SANE_NAME_SCAN_RESOLUTION, 300);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    const auto kept = RememberedOptions("fake:0");
    const std::vector<std::pair<std::string, std::string>> expected = {{SANE_NAME_SCAN_MODE, "Color"},
                                                                       {SANE_NAME_SCAN_RESOLUTION, "300"}};
    EXPECT_EQ(kept, expected);
}

// SANE's test device: its diagnostic switches, kept by an earlier version
// of the source or written by hand, are passed over; its scan settings are
// put back.
TEST(SaneStoredValues, TheTestDevicesDiagnosticSwitchesAreNotPutBack) {
    if (!HaveTestDevice()) GTEST_SKIP() << "the SANE test backend could not be loaded (libsane1 installs it)";
    testsupport::ScratchHome home;
    WriteHandEditedSettings("test:0", {{"mode", "Color"},
                                       {"read-return-value", "SANE_STATUS_EOF"},
                                       {"hand-scanner", "1"},
                                       {"read-limit", "1"},
                                       {"test-picture", "Color pattern"},
                                       {"resolution", "nan"}});
    SaneDevice device(SystemSane(), "test:0");
    ASSERT_TRUE(device.Ok());
    ResetTestDevice(device);
    const double resolution = device.Number("resolution").value_or(-1);
    EXPECT_EQ(RestoreRememberedOptions(device), (std::vector<std::string>{"mode", "test-picture"}));
    EXPECT_EQ(device.Text("mode"), "Color");
    EXPECT_EQ(device.Text("test-picture"), "Color pattern");
    EXPECT_EQ(device.Text("read-return-value"), "Default");
    EXPECT_EQ(device.Number("hand-scanner"), 0);
    EXPECT_EQ(device.Number("read-limit"), 0);
    EXPECT_EQ(device.Number("resolution"), resolution);
    ResetTestDevice(device);
}

}  // namespace
}  // namespace sanetest
