/*
 * Drives one SANE handle, opened through a SaneApi in the constructor and closed in the destructor
 * only when the open succeeded. Each read or set first fetches the option's descriptor, checks its
 * type, size and capabilities, and only then calls Control with a buffer shaped to match. The
 * name-based methods go through Find, whose -1 for a missing or inactive option makes Descriptor
 * return nullptr, so such a name ends as an empty result or false without reaching the device.
 * Numbers cross as doubles, converted from and to SANE words according to the descriptor's type.
 */
#include "twain/sources/sane/sane_device.h"

#include "twain/sources/sane/stored_values.h"

#include <cmath>
#include <cstring>

namespace sane_source {
namespace {

bool IsNumeric(const SANE_Option_Descriptor* d) {
    return d && (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED || d->type == SANE_TYPE_BOOL);
}

// A fixed-point word is unscaled by SANE_UNFIX; an integer or bool word becomes its plain value.
double FromWord(const SANE_Option_Descriptor* d, SANE_Word word) {
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// Fixed-point values are scaled by SANE_FIX (1.5 becomes 98304); the others are rounded to the
// nearest integer, so 2.6 becomes 3.
SANE_Word ToWord(const SANE_Option_Descriptor* d, double value) {
    if (d->type == SANE_TYPE_FIXED) return SANE_FIX(value);
    return SANE_Word(std::lrint(value));
}

}  // namespace

bool IsSettable(const SANE_Option_Descriptor* d) {
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

SaneDevice::SaneDevice(SaneApi& api, const std::string& name) : api_(api), name_(name) {
    SANE_Handle handle = nullptr;
    if (api_.Open(name.c_str(), &handle) == SANE_STATUS_GOOD) handle_ = handle;
}

SaneDevice::~SaneDevice() {
    if (handle_) api_.Close(handle_);
}

int SaneDevice::OptionCount() const {
    // Option 0 holds the number of options.
    SANE_Int count = 0;
    // A closed device or a failed read of option 0 counts as no options, which leaves Find with
    // nothing to search.
    if (!handle_ || api_.Control(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return 0;
    return count;
}

const SANE_Option_Descriptor* SaneDevice::Descriptor(int option) const {
    return handle_ && option >= 0 ? api_.Descriptor(handle_, option) : nullptr;
}

int SaneDevice::Find(const std::string& name) const {
    const int count = OptionCount();
    // Option 0 is the count itself, so the search starts at 1; the first active option carrying
    // the name wins.
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = Descriptor(i);
        if (d && d->name && name == d->name && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
    }
    return -1;
}

std::optional<double> SaneDevice::NumberAt(int option) const {
    const SANE_Option_Descriptor* d = Descriptor(option);
    // A value shorter than one word cannot be read. The buffer holds the whole array, because
    // Control writes size bytes.
    if (!IsNumeric(d) || d->size < SANE_Int(sizeof(SANE_Word))) return std::nullopt;
    // Array options hold several words; the first speaks for them.
    std::vector<SANE_Word> words(size_t(d->size) / sizeof(SANE_Word));
    if (api_.Control(handle_, option, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return FromWord(d, words[0]);
}

std::optional<std::string> SaneDevice::TextAt(int option) const {
    const SANE_Option_Descriptor* d = Descriptor(option);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return std::nullopt;
    // One byte beyond size stays zero, so the text ends even when the device fills every byte it
    // declared.
    std::vector<char> text(size_t(d->size) + 1, '\0');
    if (api_.Control(handle_, option, SANE_ACTION_GET_VALUE, text.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return std::string(text.data());
}

SANE_Int SaneDevice::SetNumberAt(int option, double value, bool* ok) {
    const SANE_Option_Descriptor* d = Descriptor(option);
    if (ok) *ok = false;
    // Only single-word options are set; array options are refused here, with ok still false and 0
    // returned.
    if (!IsSettable(d) || !IsNumeric(d) || d->size != SANE_Int(sizeof(SANE_Word))) return 0;
    if (!FitsInWord(*d, value)) return 0;  // no SANE word holds it
    SANE_Word word = ToWord(d, value);
    SANE_Int info = 0;
    if (api_.Control(handle_, option, SANE_ACTION_SET_VALUE, &word, &info) != SANE_STATUS_GOOD) return 0;
    if (ok) *ok = true;
    return info;
}

SANE_Int SaneDevice::SetTextAt(int option, const std::string& value, bool* ok) {
    const SANE_Option_Descriptor* d = Descriptor(option);
    if (ok) *ok = false;
    // The value together with its terminator must fit in size bytes: for a size of 8, seven
    // characters pass and eight are refused.
    if (!IsSettable(d) || d->type != SANE_TYPE_STRING || value.size() >= size_t(d->size)) return 0;
    // The buffer is zero-filled to size, so the bytes after the copied text are the terminator.
    std::vector<char> text(size_t(d->size), '\0');
    std::memcpy(text.data(), value.data(), value.size());
    SANE_Int info = 0;
    if (api_.Control(handle_, option, SANE_ACTION_SET_VALUE, text.data(), &info) != SANE_STATUS_GOOD) return 0;
    if (ok) *ok = true;
    return info;
}

SANE_Int SaneDevice::Press(int option, bool* ok) {
    const SANE_Option_Descriptor* d = Descriptor(option);
    if (ok) *ok = false;
    if (!IsSettable(d) || d->type != SANE_TYPE_BUTTON) return 0;
    SANE_Int info = 0;
    // A button takes no value, so Control receives nullptr.
    if (api_.Control(handle_, option, SANE_ACTION_SET_VALUE, nullptr, &info) != SANE_STATUS_GOOD) return 0;
    if (ok) *ok = true;
    return info;
}

std::optional<double> SaneDevice::Number(const std::string& name) const { return NumberAt(Find(name)); }

std::optional<std::string> SaneDevice::Text(const std::string& name) const { return TextAt(Find(name)); }

std::optional<double> SaneDevice::SetNumber(const std::string& name, double value) {
    const int option = Find(name);
    bool ok = false;
    SetNumberAt(option, value, &ok);
    // The value is read back after the set, so a request for 301 returns what the device kept, for
    // instance 300.
    return ok ? NumberAt(option) : std::nullopt;
}

bool SaneDevice::SetText(const std::string& name, const std::string& value) {
    bool ok = false;
    SetTextAt(Find(name), value, &ok);
    return ok;
}

std::optional<OptionChoices> SaneDevice::Choices(const std::string& name) const {
    const SANE_Option_Descriptor* d = Descriptor(Find(name));
    if (!d) return std::nullopt;
    OptionChoices choices;
    switch (d->constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        // Range bounds and step are stored in the option's own word type, so each is converted as
        // the option's values are.
        if (!d->constraint.range || !IsNumeric(d)) return std::nullopt;
        choices.isRange = true;
        choices.min = FromWord(d, d->constraint.range->min);
        choices.max = FromWord(d, d->constraint.range->max);
        choices.quant = FromWord(d, d->constraint.range->quant);
        return choices;
    case SANE_CONSTRAINT_WORD_LIST:
        // The first word is the number of words that follow.
        if (!d->constraint.word_list || !IsNumeric(d)) return std::nullopt;
        // For the list {3, 75, 150, 300}, i runs from 1 to 3 and yields 75, 150 and 300.
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
            choices.numbers.push_back(FromWord(d, d->constraint.word_list[i]));
        return choices;
    case SANE_CONSTRAINT_STRING_LIST:
        if (!d->constraint.string_list) return std::nullopt;
        // The string list ends at a null entry.
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) choices.texts.emplace_back(*s);
        return choices;
    // An option without a constraint, or with a type not handled here, gives no choices at all.
    default: return std::nullopt;
    }
}

}  // namespace sane_source
