#pragma once
// The per-user folders our stand-ins keep their state in, following the XDG
// base-directory rules: $XDG_CONFIG_HOME (default ~/.config) for settings and
// $XDG_DATA_HOME (default ~/.local/share) for data. The environment is read
// at every call so that tests can point them at scratch folders.
#include <string>

namespace platform {

// "$XDG_CONFIG_HOME/Veltrane" and "$XDG_DATA_HOME/Veltrane" (no trailing slash).
std::string ConfigFolder();
std::string DataFolder();

// Creates path and every missing parent with mode 0700 (existing folders keep
// their mode). True when path is a folder afterwards.
bool MakePrivateFolders(const std::string& path);

}  // namespace platform
