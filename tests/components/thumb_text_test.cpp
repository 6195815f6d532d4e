/*
 * Checks the text helpers that label a thumbnail: colour counts from a bit depth, byte counts as
 * bytes, KB or MB, the six-line hint built from a TThumbFacts, and the caption fitted to a cell's
 * width. Each table test streams its input after a failed comparison, so a mismatch names its
 * case.
 */
#include "imaging/components/thumb_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <gtest/gtest.h>

using namespace thumbs;

// Up to 14 bits the count is 2^bits written out. At 15 and 16 bits it switches to Kilo (32768 /
// 1024 = 32). 24 and 32 bits both read 16 Million, and 0 or 48 bits give an empty string.
TEST(ThumbText, ColorCounts) {
    const struct {
        int bits;
        const char* text;
    } cases[] = {{1, "2"}, {4, "16"}, {8, "256"}, {14, "16384"}, {15, "32 Kilo"},
                 {16, "64 Kilo"}, {24, "16 Million"}, {32, "16 Million"}, {0, ""}, {48, ""}};
    for (const auto& c : cases) EXPECT_EQ(ColorCountText(c.bits), QString(c.text)) << c.bits;
}

// Exactly 1024 bytes stays in bytes, and 1025 becomes 1025 / 1024 = 1.001 KB with three decimals.
// 1048576 is still KB (1024.000), while one byte more switches to MB: 5000000000 / 1048576 =
// 4768.372.
TEST(ThumbText, FileSizes) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},          {1024, "1024 bytes"},        {1025, "1.001 KB"},
                 {1048576, "1024.000 KB"}, {1048577, "1.000 MB"},       {5000000000ull, "4768.372 MB"}};
    for (const auto& c : cases) EXPECT_EQ(FileSizeText(c.bytes), QString(c.text)) << c.bytes;
}

TEST(ThumbText, HintHasSixLabelledLines) {
    TThumbFacts facts;
    facts.fileName = "cat.png";
    facts.width = 640;
    facts.height = 480;
    facts.bitCount = 8;
    facts.fileSize = 1025;
    facts.formatName = "PNG";
    facts.compression = CP_NONE;
    facts.dateTime = platform::EncodeDateTime(2024, 3, 5, 14, 7, 9);
    const QStringList lines = ThumbHint(facts).split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "File name: cat.png");
    // 8 bits is shown as 256 colours, the same text ColorCountText gives.
    EXPECT_EQ(lines[1], "Dimension: 640 x 480 x 256");
    EXPECT_EQ(lines[2], "File size: 1.001 KB");
    EXPECT_EQ(lines[3], "File format: PNG");
    EXPECT_TRUE(lines[4].startsWith("Compression: ")) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].startsWith("Date/Time: ")) << lines[5].toStdString();
    // Only the labels and the hour and minute digits are checked, so the wording of compression
    // and date is left open.
    EXPECT_TRUE(lines[5].contains("14") && lines[5].contains("07")) << lines[5].toStdString();
}

TEST(ThumbText, CaptionShortensToTheCellWidth) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString name = "a rather long file name.jpg";
    // The caption pads the name with one space each side, so a width equal to the padded advance
    // keeps the whole name.
    const int full = metrics.horizontalAdvance(' ' + name + ' ');
    EXPECT_EQ(ThumbCaption(name, metrics, full), ' ' + name + ' ');

    const QString cut = ThumbCaption(name, metrics, full / 2);
    EXPECT_TRUE(cut.endsWith(".. ")) << cut.toStdString();
    // With the three-character ellipsis chopped off, what remains must be a prefix of the
    // space-led name.
    EXPECT_TRUE((' ' + name).startsWith(cut.chopped(3))) << cut.toStdString();
    EXPECT_LT(cut.size(), name.size());

    // No room at all: only the ellipsis is left.
    EXPECT_EQ(ThumbCaption(name, metrics, 0), QString(".. "));
    EXPECT_EQ(ThumbCaption("x", metrics, -10), QString(".. "));
}
