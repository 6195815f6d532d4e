#pragma once
// Which of a device's options are kept as the user's scan settings, and
// what a kept value, read back as text from a settings file anyone may
// edit, becomes for the option as the device describes it now. Nothing
// that could not come from the device itself reaches it: a number that is
// not finite, of the wrong kind, or too large for a SANE word is refused.
#include <sane/sane.h>

#include <optional>
#include <string>
#include <variant>

namespace sane_source {

// Whether the option's value is a scan setting worth keeping: a single
// value the software sets, not a button, a table, an expert option
// (SANE_CAP_ADVANCED), the one-shot preview switch, or one of the test
// device's switches that make it fail or deliver oddly on purpose.
bool IsKeptOption(const SANE_Option_Descriptor& descriptor);

// A value the option may take: a number (a SANE_Bool, SANE_Int or
// SANE_Fixed as a double) or a text.
using StoredValue = std::variant<double, std::string>;

// The stored text made a value the option takes, or nothing when it cannot
// be one. Numbers out of a range are clamped to it and put on its steps;
// a number missing from a word list becomes the nearest listed one (the
// lower of two as near), as a range would take it; a text must be one of a
// string list exactly, there being no nearest text.
std::optional<StoredValue> CheckStoredValue(const SANE_Option_Descriptor& descriptor, const std::string& text);

// Whether a number fits the option's SANE word: finite, and within what an
// integer or a 16.16 fixed-point word holds (so SANE_FIX is defined for it).
bool FitsInWord(const SANE_Option_Descriptor& descriptor, double value);

}  // namespace sane_source
