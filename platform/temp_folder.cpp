#include "platform/temp_folder.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

// An unset, empty or relative variable is ignored.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string MakeOrCheck(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    return IsPrivateFolder(path) ? path : std::string();
}

std::string Fresh(const std::string& base) {
    std::string pattern = base + "/Veltrane-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

std::string PrivateTempFolder() {
    // The environment is read each time so that tests can point it elsewhere;
    // a fresh mkdtemp folder is kept for the base it was made in.
    static std::mutex mutex;
    static std::string freshBase, fresh;
    const std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        const std::string path = MakeOrCheck(runtime + "/Veltrane");
        if (!path.empty()) return path;
    }
    std::string base = AbsoluteVariable("TMPDIR");
    if (base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string path = MakeOrCheck(base + "/Veltrane-" + std::to_string(::geteuid()));
    if (!path.empty()) return path;
    std::lock_guard lock(mutex);
    if (freshBase != base || !IsPrivateFolder(fresh)) {
        fresh = Fresh(base);
        freshBase = base;
    }
    return fresh;
}

}  // namespace platform
