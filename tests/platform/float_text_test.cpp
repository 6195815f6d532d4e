/*
 * Checks that TryStrToFloat accepts only the separator set by SetDecimalSeparator, and that
 * FormatFixed and FloatToStr write that separator. The separator is process-wide, so each test
 * holds a SeparatorGuard that puts back the value seen when the guard was built, even when an
 * assertion ends the test early.
 */
#include "platform/float_text.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
struct SeparatorGuard {
    // The value is read when the guard is built, so the guard must be declared before the test's
    // first SetDecimalSeparator call.
    QChar saved = DecimalSeparator();
    ~SeparatorGuard() { SetDecimalSeparator(saved); }
};
}  // namespace

TEST(FloatText, ParsesOnlyTheLocaleSeparator) {
    SeparatorGuard guard;
    struct Case {
        char16_t sep;
        const char* text;
        bool ok;
        long double value;
    } cases[] = {
        {'.', "1.5", true, 1.5L},   {'.', " -2.25 ", true, -2.25L}, {'.', "+3", true, 3},
        {'.', ".5", true, 0.5L},    {'.', "7.", true, 7},           {'.', "1e3", true, 1000},
        {'.', "1,5", false, 0},     {'.', "", false, 0},            {'.', "-", false, 0},
        {'.', ".", false, 0},       {'.', "1.2.3", false, 0},       {'.', "abc", false, 0},
        {'.', "1e", false, 0},      {'.', "inf", false, 0},         {'.', "nan", false, 0},
        {'.', "1e99999", false, 0}, {',', "1,5", true, 1.5L},       {',', "1.5", false, 0},
    };
    for (const auto& c : cases) {
        SetDecimalSeparator(QChar(c.sep));
        // v starts at -99, a value no case expects, so a parse that reports success without
        // storing a result fails the comparison.
        long double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text << " sep " << char(c.sep);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    SetDecimalSeparator(u'.');
    // StrToFloat reports the same bad text by throwing EConvertError, where TryStrToFloat returns
    // false.
    EXPECT_THROW(StrToFloat("x"), EConvertError);
}

TEST(FloatText, FormatsFixedWithTheSeparator) {
    SeparatorGuard guard;
    SetDecimalSeparator(u',');
    EXPECT_EQ(FormatFixed(2.7L, 18, 0), "3");
    EXPECT_EQ(FormatFixed(1.5L, 18, 4), "1,5000");
    EXPECT_EQ(FormatFixed(-0.001L, 18, 2), "0,00") << "no sign on a rounded zero";
    EXPECT_EQ(FormatFixed(2.5L, 18, 0), "2") << "ties go to even";
    EXPECT_EQ(FormatFixed(1e20L, 18, 2), "1,00000000000000000E+20");
    EXPECT_EQ(FloatToStr(2.5L), "2,5");
    SetDecimalSeparator(u'.');
    EXPECT_EQ(FloatToStr(0.1L), "0.1");
    EXPECT_EQ(FloatToStr(100), "100");
}
