#pragma once
// One open SANE device and its options, read and set by name. Numbers come
// and go as doubles whether the option holds integers or fixed-point values;
// an option that is missing, inactive or not settable is refused.
#include "twain/sources/sane/sane_api.h"

#include <optional>
#include <string>
#include <vector>

namespace sane_source {

// What an option's values may be.
struct OptionChoices {
    bool isRange = false;
    double min = 0, max = 0, quant = 0;  // a range
    std::vector<double> numbers{};       // a word list
    std::vector<std::string> texts{};    // a string list
};

class SaneDevice {
public:
    // Opens the device; Ok() tells whether it worked.
    SaneDevice(SaneApi& api, const std::string& name);
    ~SaneDevice();
    SaneDevice(const SaneDevice&) = delete;
    SaneDevice& operator=(const SaneDevice&) = delete;

    bool Ok() const { return handle_ != nullptr; }
    const std::string& Name() const { return name_; }
    SaneApi& Api() const { return api_; }
    SANE_Handle Handle() const { return handle_; }

    // The option's number, or -1 when the device has no active option of
    // that name.
    int Find(const std::string& name) const;
    int OptionCount() const;
    const SANE_Option_Descriptor* Descriptor(int option) const;

    std::optional<double> Number(const std::string& name) const;
    std::optional<std::string> Text(const std::string& name) const;
    std::optional<OptionChoices> Choices(const std::string& name) const;
    // The number as the device took it (it may round), or empty.
    std::optional<double> SetNumber(const std::string& name, double value);
    bool SetText(const std::string& name, const std::string& value);
    bool SetBool(const std::string& name, bool value) { return SetNumber(name, value ? 1 : 0).has_value(); }

    // By option number, for the options dialog: the number of the first
    // word, and SANE's info bits after a set (0 on failure).
    std::optional<double> NumberAt(int option) const;
    std::optional<std::string> TextAt(int option) const;
    SANE_Int SetNumberAt(int option, double value, bool* ok = nullptr);
    SANE_Int SetTextAt(int option, const std::string& value, bool* ok = nullptr);
    SANE_Int Press(int option, bool* ok = nullptr);

private:
    SaneApi& api_;
    std::string name_;
    SANE_Handle handle_ = nullptr;
};

// True for an option the user or the source may set now.
bool IsSettable(const SANE_Option_Descriptor* descriptor);

}  // namespace sane_source
