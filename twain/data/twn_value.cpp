/*
 * Converts a value between its kinds and compares two values by choosing one common kind for each
 * pair. ToInteger is the fallback for kinds the other conversions do not handle. Texts are read as
 * reals first, so "3.7" gives 4 as an integer.
 */
#include "twain/data/twn_value.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The integers a real can stand for without undefined conversion.
int64_t RealToInteger(double v) {
    // NaN maps to 0, and values at or past 9.2e18 (just under 2^63) are clamped, because casting
    // either to int64_t would be undefined.
    if (std::isnan(v)) return 0;
    const double rounded = std::nearbyint(v);
    if (rounded >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (rounded <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(rounded);
}

double TextToReal(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // When strtod consumes nothing, as for "abc", the result is 0; "12abc" still reads as 12.
    return end == text.c_str() ? 0.0 : v;
}

}  // namespace

int64_t TTwnValue::ToInteger() const {
    if (auto* i = std::get_if<int64_t>(&value_)) return *i;
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
    if (auto* r = std::get_if<double>(&value_)) return RealToInteger(*r);
    if (auto* s = std::get_if<std::string>(&value_)) return RealToInteger(TextToReal(*s));
    return 0;
}

double TTwnValue::ToReal() const {
    if (auto* r = std::get_if<double>(&value_)) return *r;
    if (auto* s = std::get_if<std::string>(&value_)) return TextToReal(*s);
    return double(ToInteger());
}

std::string TTwnValue::ToText() const {
    if (auto* s = std::get_if<std::string>(&value_)) return *s;
    if (IsEmpty()) return {};
    if (auto* b = std::get_if<bool>(&value_)) return *b ? "True" : "False";
    if (auto* r = std::get_if<double>(&value_)) {
        std::string text = std::to_string(*r);
        // to_string keeps six decimals; trailing zeros say nothing.
        while (!text.empty() && text.back() == '0') text.pop_back();
        // So 10.0 prints as "10.000000", then becomes "10." and finally "10".
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }
    return std::to_string(ToInteger());
}

bool operator==(const TTwnValue& a, const TTwnValue& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    if (a.IsText() && b.IsText()) return a.ToText() == b.ToText();
    if (a.IsReal() || b.IsReal()) return a.ToReal() == b.ToReal();
    // A text against an integer rounds the text first, so "2.4" equals 2 and true equals 1.
    return a.ToInteger() == b.ToInteger();
}

bool operator<(const TTwnValue& a, const TTwnValue& b) {
    if (a.IsText() && b.IsText()) return a.ToText() < b.ToText();
    if (a.IsReal() || b.IsReal()) return a.ToReal() < b.ToReal();
    return a.ToInteger() < b.ToInteger();
}
