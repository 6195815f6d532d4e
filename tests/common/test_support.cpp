/*
 * Backs the shared test helpers with POSIX and standard-library calls: mkdtemp for a uniquely
 * named scratch folder that the destructor removes with everything in it, std::system and popen
 * for shell commands, and whole-file binary reads and writes.
 */
#include "common/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, which is why the template is a mutable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    // Failure ends the whole test program rather than leave path_ empty.
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing; a folder that cannot be removed is
    // left behind.
    std::filesystem::remove_all(path_, ec);
}

bool HaveTool(const std::string& program) {
    return Run("command -v '" + program + "' >/dev/null 2>&1") == 0;
}

int Run(const std::string& command) {
    const int rc = std::system(command.c_str());
    // A command ended by a signal gives -1 instead of an exit code.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string RunOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string SourcePath(const std::string& relative) {
    // The environment variable wins over the built-in root, and with neither the path is relative
    // to the current folder.
    const char* root = std::getenv("VELTRANE_SOURCE_DIR");
#ifdef VELTRANE_SOURCE_ROOT
    if (!root) root = VELTRANE_SOURCE_ROOT;
#endif
    return std::string(root ? root : ".") + "/" + relative;
}

}  // namespace testsupport
