#pragma once
// What the targets for a scanner's inputs share: the fuzzer's bytes taken
// field by field, a global block holding bytes as a source hands one over,
// a scratch file of the process's own, and the check that a run leaves no
// section or block alive (both live in handle tables, out of the leak
// checker's sight).
#include "platform/dib_section.h"
#include "platform/global_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace scanfuzz {

// The fuzzer's bytes read front to back; fields past the end read as zero.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    T Take() {
        T value{};
        const size_t n = std::min(sizeof value, size_ - pos_);
        if (n) std::memcpy(&value, data_ + pos_, n);
        pos_ += n;
        return value;
    }
    // Up to n of the next bytes.
    const uint8_t* Bytes(size_t& n) {
        n = std::min(n, size_ - pos_);
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    const uint8_t* Rest(size_t& n) {
        n = size_ - pos_;
        return Bytes(n);
    }
    bool Empty() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A global block of exactly the bytes given, as a source would make it.
inline platform::HGLOBAL BlockOf(const uint8_t* data, size_t size) {
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, size);
    if (!block) return nullptr;
    if (size) std::memcpy(platform::GlobalLock(block), data, size);
    if (size) platform::GlobalUnlock(block);
    return block;
}

// A file name of the process's own, removed at exit.
inline std::vector<std::string>& ScratchFiles() {
    static auto* files = new std::vector<std::string>;
    return *files;
}
inline std::string ScratchFile(const char* suffix) {
    std::string name = std::string("/tmp/veltrane-fuzz-XXXXXX") + suffix;
    const int fd = mkstemps(name.data(), int(std::strlen(suffix)));
    if (fd < 0) std::abort();
    close(fd);
    if (ScratchFiles().empty())
        std::atexit([] {
            for (const std::string& f : ScratchFiles()) std::remove(f.c_str());
        });
    ScratchFiles().push_back(name);
    return name;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Stops the run when a section or block outlives it.
class LiveCheck {
public:
    LiveCheck() : sections_(platform::LiveSectionCount()), blocks_(platform::LiveGlobalCount()) {}
    ~LiveCheck() {
        if (platform::LiveSectionCount() != sections_) {
            std::fprintf(stderr, "a DIB section was left alive\n");
            std::abort();
        }
        if (platform::LiveGlobalCount() != blocks_) {
            std::fprintf(stderr, "a global block was left alive\n");
            std::abort();
        }
    }

private:
    size_t sections_, blocks_;
};

// Sections and blocks as large as the cap are zero-filled: a small cap
// keeps each run fast and within the fuzzer's memory limit (sizes are
// checked in 64 bits before the cap, so it hides no overflow).
inline void SmallCaps() { platform::SetSectionByteCap(uint64_t(1) << 20); }

}  // namespace scanfuzz
