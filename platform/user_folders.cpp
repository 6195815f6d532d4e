/*
 * Builds the per-user settings and data folder paths from the environment at each call, and
 * creates a folder chain mode by mode.
 */
#include "platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace platform {
namespace {

// An unset, empty or relative variable is ignored, as the XDG rules say.
std::string BaseFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp, so a path is always returned.
    return std::string(home && home[0] ? home : "/tmp") + "/" + fallbackBelowHome;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config") + "/Veltrane"; }
std::string DataFolder() { return BaseFolder("XDG_DATA_HOME", ".local/share") + "/Veltrane"; }

bool MakePrivateFolders(const std::string& path) {
    if (path.empty()) return false;
    // Each '/' after the first character, and the end, closes a prefix: "/a/b" gives "/a" then
    // "/a/b". Starting at 1 skips the root.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        // EEXIST is accepted, so existing parents pass; the final check confirms the whole path is
        // a folder.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return IsFolder(path);
}

}  // namespace platform
