#pragma once
// The SANE source drives the devices from a helper process of its own, so
// that a backend that hangs or crashes costs the scan and never the
// program. They speak over two sockets: the control socket carries one
// request at a time and its reply, the cancel socket carries cancels (SANE
// lets a front end cancel while a read blocks) and their acknowledgements.
// Pixel data travels through shared memory: a read's reply names only how
// many bytes the helper put there.
//
// A frame on either socket is a 32-bit length and that many bytes; inside,
// a request code and its fields, or a reply's fields.
#include <sane/sane.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sane_wire {

// The helper finds its sockets and the shared pages at these descriptors.
inline constexpr int kControlFd = 3;
inline constexpr int kCancelFd = 4;
inline constexpr int kPagesFd = 5;
// Bytes of the shared pages: the most one read can bring.
inline constexpr size_t kPagesBytes = size_t(1) << 20;

enum class Request : uint32_t {
    GetDevices = 1,  // -> status, count, {name, vendor, model, type}
    Open,            // name -> status, handle id
    Close,           // id -> (nothing)
    Descriptors,     // id -> count, {present, descriptor}
    Control,         // id, option, action, value bytes -> status, info, value bytes
    Parameters,      // id -> status, parameters
    Start,           // id -> status
    Read,            // id, most bytes -> status, length (the bytes in the pages)
    Cancel,          // (cancel socket) id, sequence -> sequence
};

using Clock = std::chrono::steady_clock;

class Writer {
public:
    explicit Writer(Request request) { U32(uint32_t(request)); }
    Writer() = default;
    Writer& U32(uint32_t value);
    Writer& I32(int32_t value) { return U32(uint32_t(value)); }
    Writer& Bytes(const void* data, size_t length);
    Writer& Text(const char* text);
    const std::vector<uint8_t>& Payload() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Reads fields in order; a field past the end reads as zero or empty and
// leaves Ok() false, so a short frame is never read beyond.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& payload) : at_(payload.data()), end_(at_ + payload.size()) {}
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    std::vector<uint8_t> Bytes();
    std::string Text();
    bool Ok() const { return ok_; }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    bool ok_ = true;
};

enum class Received { Frame, Closed, Late };

// Whole frames, waiting at most until the deadline (Clock::time_point::max()
// waits for good). A frame claiming more than 64 MB is taken for a broken
// peer.
bool SendFrame(int fd, const std::vector<uint8_t>& payload, Clock::time_point deadline);
Received ReceiveFrame(int fd, std::vector<uint8_t>& payload, Clock::time_point deadline);

// A descriptor as the helper read it, and as the source reads it back: the
// copy owns its texts and constraint, and d points into them.
struct DescriptorCopy {
    DescriptorCopy() = default;
    DescriptorCopy(const DescriptorCopy&) = delete;
    DescriptorCopy& operator=(const DescriptorCopy&) = delete;

    SANE_Option_Descriptor d{};
    std::string name, title, desc;
    std::vector<std::string> strings{};
    std::vector<SANE_String_Const> stringList{};
    std::vector<SANE_Word> words{};
    SANE_Range range{};
};
void PutDescriptor(Writer& out, const SANE_Option_Descriptor& d);
bool GetDescriptor(Reader& in, DescriptorCopy& copy);

void PutParameters(Writer& out, const SANE_Parameters& p);
SANE_Parameters GetParameters(Reader& in);

}  // namespace sane_wire
