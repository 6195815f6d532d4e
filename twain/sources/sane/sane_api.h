#pragma once
// The SANE calls the source makes, behind one small interface, so tests can
// put a scripted scanner in place of the library and make it jam, run out
// of paper or vanish in the middle of a page.
#include <cstddef>
#include <functional>
#include <sane/sane.h>
#include <vector>

namespace sane_source {

// Two outcomes SANE has no status for, numbered where its own will not
// reach. The device ended the page with a cancel nobody here asked for
// (its own cancel button):
inline constexpr SANE_Status kStatusCancelledAtDevice = SANE_Status(14);
// The device stopped answering and was given up: it stays unusable until
// it is opened again.
inline constexpr SANE_Status kStatusNotAnswering = SANE_Status(15);

class SaneApi {
public:
    virtual ~SaneApi() = default;
    // The devices SANE reaches; the list stays valid until the next call.
    virtual SANE_Status GetDevices(const SANE_Device*** list) = 0;
    virtual SANE_Status Open(const char* name, SANE_Handle* handle) = 0;
    virtual void Close(SANE_Handle handle) = 0;
    virtual const SANE_Option_Descriptor* Descriptor(SANE_Handle handle, SANE_Int option) = 0;
    virtual SANE_Status Control(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                SANE_Int* info) = 0;
    virtual SANE_Status Parameters(SANE_Handle handle, SANE_Parameters* parameters) = 0;
    virtual SANE_Status Start(SANE_Handle handle) = 0;
    virtual SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) = 0;
    // One read whose bytes go to take where they lie, when the read gave
    // SANE_STATUS_GOOD and some bytes; take's false makes it
    // SANE_STATUS_NO_MEM. A device whose bytes arrive in memory of its own
    // hands them over from there; the others read into scratch first, made
    // maxLength bytes long the first time it is needed.
    using TakeBytes = std::function<bool(const SANE_Byte* data, size_t length)>;
    virtual SANE_Status ReadTo(SANE_Handle handle, SANE_Int maxLength, const TakeBytes& take,
                               std::vector<SANE_Byte>& scratch) {
        if (maxLength > 0 && scratch.size() < size_t(maxLength)) scratch.resize(size_t(maxLength));
        SANE_Int length = 0;
        const SANE_Status status = Read(handle, scratch.data(), maxLength, &length);
        if (status == SANE_STATUS_GOOD && length > 0 && !take(scratch.data(), size_t(length))) return SANE_STATUS_NO_MEM;
        return status;
    }
    // May be called from another thread while Read blocks, as SANE allows.
    // Returns at once when the device is driven from elsewhere; AwaitCancel
    // then waits until it stopped, or was given up for not answering.
    virtual void Cancel(SANE_Handle handle) = 0;
    virtual void AwaitCancel(SANE_Handle) {}
    // False once the device was given up for not answering.
    virtual bool Answering(SANE_Handle) { return true; }
};

// The system's SANE, driven from a helper process started on first use
// (helper_sane.h) and kept for the process's life.
SaneApi& SystemSane();

// The one the source uses: the system's unless a test put another in place.
SaneApi& Sane();
// nullptr restores the system's.
void SetSane(SaneApi* api);

}  // namespace sane_source
