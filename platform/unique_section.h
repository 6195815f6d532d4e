#pragma once
// The owner of one DIB section: the section is deleted when its owner goes
// or takes another, unless Release hands it on. Only a UniqueSection owns;
// a plain HBITMAP borrows. Moving the owner moves the duty to delete.
#include "platform/dib_section.h"

#include <cstdint>

namespace platform {

class UniqueSection {
public:
    UniqueSection() = default;
    // Takes over a section (a null handle gives an empty owner).
    explicit UniqueSection(HBITMAP handle) noexcept { Reset(handle); }
    ~UniqueSection() { Reset(); }
    UniqueSection(UniqueSection&& other) noexcept;
    UniqueSection& operator=(UniqueSection&& other) noexcept;
    UniqueSection(const UniqueSection&) = delete;
    UniqueSection& operator=(const UniqueSection&) = delete;

    // A new section, as CreateDIBSection makes it; empty when that fails
    // (the last error says why).
    static UniqueSection Create(const BITMAPINFO* info);

    HBITMAP Get() const noexcept { return handle_; }
    // The section's pixel memory; nullptr when there is none.
    uint8_t* Bits() const noexcept { return bits_; }
    explicit operator bool() const noexcept { return bool(handle_); }

    // Hands the section to the caller, who deletes it; the owner is empty.
    [[nodiscard]] HBITMAP Release() noexcept;
    // Deletes the section held and takes handle instead. Taking the one it
    // already holds changes nothing.
    void Reset(HBITMAP handle = {}) noexcept;

private:
    HBITMAP handle_;
    uint8_t* bits_ = nullptr;
};

}  // namespace platform
