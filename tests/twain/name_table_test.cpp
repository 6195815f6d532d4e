/*
 * Checks the table that turns TWAIN codes into names. The text from NameTableText is parsed once
 * into a profile file. That file is probed for the sections the log and the negotiation dialog
 * read, and for agreement between data groups, types and messages, and between capability numbers
 * and names. The remaining tests compare the shipped file with that text, check that a NameTable
 * setting under the scanning key redirects the path, and run the log's lookups against the shipped
 * file.
 */
#include "twain/data/name_table.h"

#include "common/scratch_home.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "qt_print.h"
#include "twain/data/twain_log.h"
#include "twain/data/twain_settings.h"
#include "twain/protocol/twain_constants.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Parsed on the first call only; the function-local static lives to program exit, so every test
// shares one parse and the returned reference stays valid.
const platform::TProfileFile& Table() {
    static const platform::TProfileFile table = platform::TProfileFile::Parse(twain::NameTableText());
    return table;
}

}  // namespace

TEST(NameTable, HoldsEverySectionTheLogAndTheNegotiationDialogRead) {
    for (const char* section : {"ReturnCode", "ConditionCode", "DG", "Dest", "DG/DSM", "DG/DS", "MSG",
                                "CAP NUMBERS", "CAP", "ConType", "ItemType", "Planar", "PixelType", "Compression",
                                "DeviceEvents", "ICAP_IMAGEFILEFORMAT", "ICAP_PLANARCHUNKY", "ICAP_PIXELTYPE",
                                "ICAP_COMPRESSION"})
        EXPECT_TRUE(Table().SectionExists(section)) << section;
    // Every data group a destination offers has its types, and every type
    // its messages.
    for (const char* prefix : {"DG/DSM", "DG/DS"}) {
        // Keys under "DG/DSM" or "DG/DS" are data group names, and each one heads its own section
        // of types.
        for (const QString& group : Table().Keys(prefix)) {
            // For prefix "DG/DS" and group "DG_IMAGE" this gives "DG/DS/DG_IMAGE", the same
            // section the log test reads DAT_IMAGEMEMXFER from.
            const QString types = QString::fromLatin1(prefix) + u'/' + group;
            ASSERT_FALSE(Table().Keys(types).isEmpty()) << types.toStdString();
            // mid(4) drops the first four characters, so a key "DAT_USERINTERFACE" names the
            // section "USERINTERFACE", where that type's messages are listed.
            for (const QString& dat : Table().Keys(types))
                EXPECT_FALSE(Table().Keys(dat.mid(4)).isEmpty()) << dat.toStdString();
        }
    }
    // Capabilities by number and by name agree.
    const QStringList numbers = Table().Keys("CAP NUMBERS");
    // Each number below must come back from its name, so distinct numbers need distinct names;
    // with equal counts, neither section can hold an entry the other lacks.
    EXPECT_EQ(numbers.size(), Table().Keys("CAP").size());
    for (const QString& number : numbers) {
        // The empty default makes a missing name read back as -1 below, which then fails to match
        // its number.
        const QString name = Table().ReadString("CAP NUMBERS", number, "");
        EXPECT_EQ(QString::number(Table().ReadInteger("CAP", name, -1)), number) << name.toStdString();
    }
    // Second to last: the container type the negotiation dialog starts on.
    const QStringList conTypes = Table().Keys("ConType");
    // at(size - 2) needs at least two entries, so a ConType section with fewer fails here rather
    // than reading out of range.
    EXPECT_EQ(conTypes.at(conTypes.size() - 2), "TWON_ONEVALUE");
}

TEST(NameTable, TheShippedTableIsTheDefaultAndASettingNamesAnother) {
    testsupport::ScratchHome home;
    EXPECT_EQ(twain::NameTablePath(), QStringLiteral(VELTRANE_SHIPPED_NAME_TABLE));
    QFile shipped(twain::NameTablePath());
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // The comparison is exact, so the shipped file has to match the text the current constants
    // produce.
    EXPECT_EQ(QString::fromUtf8(shipped.readAll()), twain::NameTableText()) << "made from today's constants";

    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(twain::kScanningKey, true));
    registry.WriteString("NameTable", "/elsewhere/names.ini");
    EXPECT_EQ(twain::NameTablePath(), "/elsewhere/names.ini");
    // A log constructed after the setting was written reads the new path.
    EXPECT_EQ(TzalTWAINLog().INIFile(), "/elsewhere/names.ini");
}

TEST(NameTable, TheLogNamesCallsWithTheShippedTable) {
    testsupport::ScratchHome home;
    TzalTWAINLog log;
    // The shipped file is set on the log directly, so these lookups don't depend on any setting.
    log.SetINIFile(QStringLiteral(VELTRANE_SHIPPED_NAME_TABLE));
    const struct {
        const char* section;
        int code;
        const char* name;
    } cases[] = {
        {"ReturnCode", TWRC_ENDOFLIST, "TWRC_ENDOFLIST"},
        {"ConditionCode", TWCC_BADDEST, "TWCC_BADDEST"},
        {"DG/DS/DG_IMAGE", DAT_IMAGEMEMXFER, "DAT_IMAGEMEMXFER"},
        {"DG/DS/DG_CONTROL", DAT_SETUPFILEXFER2, "DAT_SETUPFILEXFER2"},
        {"USERINTERFACE", MSG_ENABLEDS, "MSG_ENABLEDS"},
        {"PENDINGXFERS", MSG_ENDXFER, "MSG_ENDXFER"},
        {"MSG", MSG_CLOSEDSREQ, "MSG_CLOSEDSREQ"},
        {"ItemType", TWTY_UNI512, "TWTY_UNI512"},
        {"DeviceEvents", TWDE_POWERSAVENOTIFY, "TWDE_POWERSAVENOTIFY"},
    };
    // A section is either a name like "DG/DS/DG_IMAGE" or a type's message section with its "DAT_"
    // cut off, as in the layout test above.
    for (const auto& c : cases) EXPECT_EQ(log.CodeToName(c.section, c.code), c.name);
    EXPECT_EQ(log.CapabilityName(ICAP_XFERMECH), "ICAP_XFERMECH");
    EXPECT_EQ(log.CapValueName("ICAP_XFERMECH", ICAP_XFERMECH, TWSX_MEMORY, TWTY_UINT16), "TWSX_MEMORY");
    // CAP_SUPPORTEDCAPS holds capability codes as its values, so a value is named from the
    // capability list.
    EXPECT_EQ(log.CapValueName("CAP_SUPPORTEDCAPS", CAP_SUPPORTEDCAPS, ICAP_BITDEPTH, TWTY_UINT16), "ICAP_BITDEPTH");
    // A TWTY_BOOL value of 1 reads as "TRUE".
    EXPECT_EQ(log.CapValueName("CAP_INDICATORS", CAP_INDICATORS, 1, TWTY_BOOL), "TRUE");
}
