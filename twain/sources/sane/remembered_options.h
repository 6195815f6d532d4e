#pragma once
// The options a user set in a device's own window, kept per device (its
// SANE name) from one opening to the next and across runs, as other SANE
// front ends keep them. They live in the settings store under
// HKEY_CURRENT_USER "\SOFTWARE\Veltrane\SaneScanner\<device name>": the
// value "Order" lists the option names in the order the user last set them,
// the subkey "Options" holds each one's value as text.
//
// Put back in that order, each option meets the device as the user's own
// change met it: a mode chosen before a resolution turns on the options and
// ranges the resolution was chosen among. An option the device no longer
// has, or holds inactive, or refuses, is passed over, and so is a value the
// settings file holds that the option could not take (stored_values.h);
// one that only became active through an option set after it is tried once
// more at the end.
#include "twain/sources/sane/sane_device.h"

#include <string>
#include <utility>
#include <vector>

namespace sane_source {

// The option's value, as the device holds it now, is the user's choice;
// only options IsKeptOption admits are kept.
void RememberOption(const SaneDevice& device, int option);

// Sets the device as the user left it; the names of the options it took.
std::vector<std::string> RestoreRememberedOptions(SaneDevice& device);

// The device's kept options (name and value text), in the order they are
// put back.
std::vector<std::pair<std::string, std::string>> RememberedOptions(const std::string& deviceName);
void ForgetRememberedOptions(const std::string& deviceName);

}  // namespace sane_source
