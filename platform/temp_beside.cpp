#include "platform/temp_beside.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string MakeTempBeside(const std::string& target, int& fd) {
    std::string name = target + ".XXXXXX";
    fd = mkstemp(name.data());
    if (fd < 0) return {};
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    return name;
}

}  // namespace platform
