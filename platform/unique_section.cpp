/*
 * Owns one DIB section at a time. Moves hand over both the handle and its pixel pointer and leave
 * the source empty, so only one owner deletes it. Reset deletes the old section before taking a
 * new one.
 */
#include "platform/unique_section.h"

namespace platform {

UniqueSection::UniqueSection(UniqueSection&& other) noexcept
    : handle_(other.handle_), bits_(other.bits_) {
    other.handle_ = {};
    other.bits_ = nullptr;
}

UniqueSection& UniqueSection::operator=(UniqueSection&& other) noexcept {
    if (this != &other) {
        // The section held here is deleted first, or it would leak when the other's is taken.
        Reset();
        handle_ = other.handle_;
        bits_ = other.bits_;
        other.handle_ = {};
        other.bits_ = nullptr;
    }
    return *this;
}

UniqueSection UniqueSection::Create(const BITMAPINFO* info) {
    UniqueSection section;
    void* bits = nullptr;
    section.handle_ = CreateDIBSection(info, &bits);
    section.bits_ = static_cast<uint8_t*>(bits);
    return section;
}

HBITMAP UniqueSection::Release() noexcept {
    const HBITMAP handle = handle_;
    handle_ = {};
    bits_ = nullptr;
    return handle;
}

void UniqueSection::Reset(HBITMAP handle) noexcept {
    // Without this return, taking back the held handle would delete it and then keep the deleted
    // handle.
    if (handle == handle_) return;
    if (handle_) DeleteObject(handle_);
    handle_ = handle;
    bits_ = nullptr;
    DIBSECTION ds;
    // A handle that GetDIBSection rejects is still owned, but Bits stays null.
    if (handle_ && GetDIBSection(handle_, &ds)) bits_ = static_cast<uint8_t*>(ds.dsBm.bmBits);
}

}  // namespace platform
