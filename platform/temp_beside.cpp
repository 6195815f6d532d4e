#include "platform/temp_beside.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The process's file creation mask, read without changing it: umask() can
// only be read by setting it, and a file another thread creates meanwhile
// would get the wrong permissions.
mode_t CurrentUmask() {
    unsigned mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(f);
    }
    return mode_t(mask);
}

}  // namespace

std::string MakeTempBeside(const std::string& target, int& fd) {
    std::string name = target + ".XXXXXX";
    fd = mkstemp(name.data());
    if (fd < 0) return {};
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode = 0666 & ~CurrentUmask();
    }
    fchmod(fd, mode);
    return name;
}

}  // namespace platform
