#pragma once
// Helpers shared by the test programs: scratch folders, running the
// reference tools, small file I/O.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// True when the program is on PATH.
bool HaveTool(const std::string& program);
// Runs a shell command; returns its exit status.
int Run(const std::string& command);
// Runs a shell command and returns what it printed on stdout.
std::string RunOutput(const std::string& command);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The path of a file in the source tree (tests may ship small fixtures).
std::string SourcePath(const std::string& relative);

}  // namespace testsupport

// Skips the current test when a reference tool is missing.
#define REQUIRE_TOOL(tool)                                                   \
    do {                                                                     \
        if (!::testsupport::HaveTool(tool)) GTEST_SKIP() << tool " missing"; \
    } while (0)
