#include "twain/sources/sane/stored_values.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace sane_source {
namespace {

// The test device's switches for trying a front end: they make reads fail,
// stall, come short or in odd shapes. Left on from one run, they would
// break the next one's scans; the device does not mark them advanced.
constexpr std::string_view kDiagnosticOptions[] = {
    "read-return-value", "read-limit",       "read-limit-size", "read-delay",          "read-delay-duration",
    "ppl-loss",          "fuzzy-parameters", "non-blocking",    "select-fd",           "enable-test-options",
    "invert-endianess",  "hand-scanner",     "three-pass",      "three-pass-order",
};

bool IsNumeric(const SANE_Option_Descriptor& d) {
    return d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED;
}

double FromWord(const SANE_Option_Descriptor& d, SANE_Word word) {
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// The whole text as a number; "nan" and "inf" read as numbers here and are
// refused by the caller.
std::optional<double> ParseNumber(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Clamped into the range and put on its nearest step.
double IntoRange(const SANE_Option_Descriptor& d, double value) {
    const double min = FromWord(d, d.constraint.range->min);
    const double max = FromWord(d, d.constraint.range->max);
    const double quant = FromWord(d, d.constraint.range->quant);
    value = std::clamp(value, min, std::max(min, max));
    if (quant > 0) {
        value = min + std::round((value - min) / quant) * quant;
        if (value > max) value -= quant;
    }
    return value;
}

// The listed number nearest to the value; the lower of two as near.
std::optional<double> NearestListed(const SANE_Option_Descriptor& d, double value) {
    const SANE_Word* list = d.constraint.word_list;
    if (list[0] <= 0) return std::nullopt;
    // Clamped first: far out, every distance rounds to the same.
    double lowest = FromWord(d, list[1]), highest = lowest;
    for (SANE_Int i = 2; i <= list[0]; ++i) {
        lowest = std::min(lowest, FromWord(d, list[i]));
        highest = std::max(highest, FromWord(d, list[i]));
    }
    value = std::clamp(value, lowest, highest);
    std::optional<double> nearest;
    for (SANE_Int i = 1; i <= list[0]; ++i) {
        const double listed = FromWord(d, list[i]);
        const double distance = std::fabs(listed - value), best = nearest ? std::fabs(*nearest - value) : 0;
        if (!nearest || distance < best || (distance == best && listed < *nearest)) nearest = listed;
    }
    return nearest;
}

std::optional<StoredValue> CheckNumber(const SANE_Option_Descriptor& d, const std::string& text) {
    const std::optional<double> parsed = ParseNumber(text);
    if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
    double value = *parsed;
    if (d.type == SANE_TYPE_BOOL) {
        if (value != SANE_FALSE && value != SANE_TRUE) return std::nullopt;
        return value;
    }
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        value = IntoRange(d, value);
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        const std::optional<double> nearest = NearestListed(d, value);
        if (!nearest) return std::nullopt;
        value = *nearest;
    }
    if (d.type == SANE_TYPE_INT) value = std::round(value);
    if (!FitsInWord(d, value)) return std::nullopt;
    return value;
}

std::optional<StoredValue> CheckText(const SANE_Option_Descriptor& d, const std::string& text) {
    // Room for the terminator, and no terminator inside.
    if (d.size <= 0 || text.size() >= size_t(d.size) || text.find('\0') != std::string::npos) return std::nullopt;
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
        for (const SANE_String_Const* listed = d.constraint.string_list; *listed; ++listed)
            if (text == *listed) return text;
        return std::nullopt;
    }
    return text;
}

}  // namespace

bool IsKeptOption(const SANE_Option_Descriptor& d) {
    if (!d.name || !*d.name || !(d.cap & SANE_CAP_SOFT_SELECT) || (d.cap & SANE_CAP_ADVANCED)) return false;
    if (std::strcmp(d.name, SANE_NAME_PREVIEW) == 0) return false;
    if (std::find(std::begin(kDiagnosticOptions), std::end(kDiagnosticOptions), d.name) !=
        std::end(kDiagnosticOptions))
        return false;
    if (d.type == SANE_TYPE_STRING) return true;
    return IsNumeric(d) && d.size == SANE_Int(sizeof(SANE_Word));
}

std::optional<StoredValue> CheckStoredValue(const SANE_Option_Descriptor& d, const std::string& text) {
    if (!IsKeptOption(d)) return std::nullopt;
    return d.type == SANE_TYPE_STRING ? CheckText(d, text) : CheckNumber(d, text);
}

bool FitsInWord(const SANE_Option_Descriptor& d, double value) {
    if (!std::isfinite(value)) return false;
    constexpr double kLow = std::numeric_limits<SANE_Word>::min();
    constexpr double kHigh = std::numeric_limits<SANE_Word>::max();
    // A fixed-point word holds 16 bits of fraction.
    const double scale = d.type == SANE_TYPE_FIXED ? double(1 << SANE_FIXED_SCALE_SHIFT) : 1.0;
    const double word = value * scale;
    return word >= kLow && word <= kHigh;
}

}  // namespace sane_source
