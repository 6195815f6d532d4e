#pragma once
// Points $XDG_CONFIG_HOME and $XDG_DATA_HOME at a fresh scratch folder for
// the life of the object, so settings and drive folders written by a test
// never touch the user's own.
#include "common/test_support.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ScratchHome {
public:
    ScratchHome() : config_(Save("XDG_CONFIG_HOME")), data_(Save("XDG_DATA_HOME")) {
        setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    }
    ~ScratchHome() {
        Restore("XDG_CONFIG_HOME", config_);
        Restore("XDG_DATA_HOME", data_);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    std::string ConfigHome() const { return dir_.file("config"); }
    std::string DataHome() const { return dir_.file("data"); }

private:
    static std::optional<std::string> Save(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    TempDir dir_;
    std::optional<std::string> config_;
    std::optional<std::string> data_;
};

}  // namespace testsupport
