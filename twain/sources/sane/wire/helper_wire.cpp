/*
 * Frames the messages between the source and its helper. Writer appends little-endian 32-bit words
 * and length-prefixed byte strings, and Reader takes them back in the same order.
 * PutDescriptor/GetDescriptor and PutParameters/GetParameters fix that order for the SANE
 * structures, so each Put and its Get must change together. SendFrame puts the payload's length in
 * front and sends the whole frame; ReceiveFrame reads the 4-byte length, then the body. Both wait
 * in poll and then send or receive without blocking, so one deadline bounds the whole frame rather
 * than each call.
 */
#include "twain/sources/sane/wire/helper_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sane_wire {
namespace {

// A header claiming more than this is answered as Closed before any resize, so a garbled length
// never allocates gigabytes.
constexpr uint32_t kLargestFrame = 64u << 20;
// A constraint list longer than this is a broken descriptor.
constexpr uint32_t kLargestList = 1u << 16;

// Milliseconds poll may wait; -1 for no deadline.
int PollTimeout(Clock::time_point deadline) {
    // time_point::max() is the "no deadline" mark and maps to poll's infinite wait.
    if (deadline == Clock::time_point::max()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Rounds up by one millisecond so poll does not wake just short of the deadline, and caps each
    // wait at 60 s; WaitReady polls again until the deadline really passes. With 2.5 ms left,
    // count() gives 2 and poll waits 3 ms. A deadline already passed gives 0, a check that does
    // not wait.
    return left <= 0 ? 0 : int(std::min<long long>(left + 1, 60'000));
}

// Waits until fd is ready for events; false when the deadline passed.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int timeout = PollTimeout(deadline);
        const int n = poll(&p, 1, timeout);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return true;  // the read or write then says what is wrong
        // A timeout counts as late only once the clock is past the deadline; an early wake, as
        // after the 60 s cap, loops back to poll.
        if (n == 0 && timeout >= 0 && Clock::now() >= deadline) return false;
    }
}

Received ReceiveAll(int fd, uint8_t* data, size_t length, Clock::time_point deadline) {
    while (length > 0) {
        if (!WaitReady(fd, POLLIN, deadline)) return Received::Late;
        // poll said readable, but recv must still not block; EAGAIN goes back to the poll.
        const ssize_t n = recv(fd, data, length, MSG_DONTWAIT);
        // End of stream is a closed peer, even in the middle of a frame.
        if (n == 0) return Received::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Received::Closed;
        }
        data += n;
        length -= size_t(n);
    }
    return Received::Frame;
}

}  // namespace

Writer& Writer::U32(uint32_t value) {
    // Lowest byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(value >> (8 * i)));
    return *this;
}

Writer& Writer::Bytes(const void* data, size_t length) {
    U32(uint32_t(length));
    const auto* p = static_cast<const uint8_t*>(data);
    // An empty insert is skipped, so p may be null when length is 0, as Text(nullptr) passes.
    if (length) bytes_.insert(bytes_.end(), p, p + length);
    return *this;
}

// A null text goes out as length 0, the same as an empty string.
Writer& Writer::Text(const char* text) { return Bytes(text, text ? std::strlen(text) : 0); }

uint32_t Reader::U32() {
    // A short field moves to the end and clears ok_, so every later field also reads as zero or
    // empty; no field is ever half consumed.
    if (end_ - at_ < 4) {
        ok_ = false;
        at_ = end_;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(at_[i]) << (8 * i);
    at_ += 4;
    return value;
}

std::vector<uint8_t> Reader::Bytes() {
    const uint32_t length = U32();
    // Compared in 64 bits against the bytes left, before anything is allocated, since the peer's
    // length may be up to 4 GiB.
    if (uint64_t(end_ - at_) < length) {
        ok_ = false;
        at_ = end_;
        return {};
    }
    std::vector<uint8_t> bytes(at_, at_ + length);
    at_ += length;
    return bytes;
}

std::string Reader::Text() {
    const std::vector<uint8_t> bytes = Bytes();
    return std::string(bytes.begin(), bytes.end());
}

bool SendFrame(int fd, const std::vector<uint8_t>& payload, Clock::time_point deadline) {
    // The header is the payload's length as one U32 field; header and body go into one buffer so a
    // single loop sends both.
    std::vector<uint8_t> frame = Writer().U32(uint32_t(payload.size())).Payload();
    frame.insert(frame.end(), payload.begin(), payload.end());
    const uint8_t* data = frame.data();
    size_t length = frame.size();
    while (length > 0) {
        if (!WaitReady(fd, POLLOUT, deadline)) return false;
        // A helper that is gone must not end the program with SIGPIPE.
        const ssize_t n = send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

Received ReceiveFrame(int fd, std::vector<uint8_t>& payload, Clock::time_point deadline) {
    uint8_t header[4];
    if (const Received r = ReceiveAll(fd, header, 4, deadline); r != Received::Frame) return r;
    // Same little-endian order that Writer::U32 writes.
    const uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                            uint32_t(header[3]) << 24;
    if (length > kLargestFrame) return Received::Closed;
    payload.resize(length);
    // On Late or Closed the payload is already resized and only partly filled.
    return ReceiveAll(fd, payload.data(), length, deadline);
}

// Three texts, five words, then only the fields of the constraint; a null range goes out as zeros,
// and other constraint types add nothing.
void PutDescriptor(Writer& out, const SANE_Option_Descriptor& d) {
    out.Text(d.name).Text(d.title).Text(d.desc);
    out.I32(d.type).I32(d.unit).I32(d.size).I32(d.cap).I32(d.constraint_type);
    switch (d.constraint_type) {
    case SANE_CONSTRAINT_RANGE: {
        const SANE_Range none{};
        const SANE_Range& r = d.constraint.range ? *d.constraint.range : none;
        out.I32(r.min).I32(r.max).I32(r.quant);
        break;
    }
    case SANE_CONSTRAINT_WORD_LIST: {
        // The first word is the number of words that follow.
        const SANE_Int count = d.constraint.word_list ? d.constraint.word_list[0] : 0;
        // A negative count goes out as 0, and the loop below then writes no words.
        out.U32(uint32_t(std::max(count, 0)));
        for (SANE_Int i = 1; i <= count; ++i) out.I32(d.constraint.word_list[i]);
        break;
    }
    case SANE_CONSTRAINT_STRING_LIST: {
        uint32_t count = 0;
        if (d.constraint.string_list)
            while (d.constraint.string_list[count]) ++count;
        out.U32(count);
        for (uint32_t i = 0; i < count; ++i) out.Text(d.constraint.string_list[i]);
        break;
    }
    default: break;
    }
}

// Reads fields in PutDescriptor's order and points d into copy's own storage. Pointers are set
// only after each vector is complete, so no later push_back can move what they point to. On a
// short frame it returns false, with whatever was read.
bool GetDescriptor(Reader& in, DescriptorCopy& copy) {
    copy.name = in.Text();
    copy.title = in.Text();
    copy.desc = in.Text();
    SANE_Option_Descriptor& d = copy.d;
    d.type = SANE_Value_Type(in.I32());
    d.unit = SANE_Unit(in.I32());
    d.size = in.I32();
    d.cap = in.I32();
    d.constraint_type = SANE_Constraint_Type(in.I32());
    switch (d.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        copy.range.min = in.I32();
        copy.range.max = in.I32();
        copy.range.quant = in.I32();
        d.constraint.range = &copy.range;
        break;
    case SANE_CONSTRAINT_WORD_LIST: {
        // The claimed count is capped, and reading stops once the frame runs out, so a bad count
        // cannot loop or grow without end.
        const uint32_t count = std::min(in.U32(), kLargestList);
        copy.words.assign(1, SANE_Word(count));
        for (uint32_t i = 0; i < count && in.Ok(); ++i) copy.words.push_back(in.I32());
        // Word 0 becomes the number actually read: a list claiming 5 words of which 3 arrive gets
        // words[0] = 3.
        copy.words[0] = SANE_Word(copy.words.size() - 1);
        d.constraint.word_list = copy.words.data();
        break;
    }
    case SANE_CONSTRAINT_STRING_LIST: {
        const uint32_t count = std::min(in.U32(), kLargestList);
        for (uint32_t i = 0; i < count && in.Ok(); ++i) copy.strings.push_back(in.Text());
        // c_str() is taken only after strings is complete, because growing strings can move its
        // strings' characters.
        for (const std::string& s : copy.strings) copy.stringList.push_back(s.c_str());
        copy.stringList.push_back(nullptr);
        d.constraint.string_list = copy.stringList.data();
        break;
    }
    // No fields follow other constraint types, matching PutDescriptor's default.
    default: d.constraint_type = SANE_CONSTRAINT_NONE; break;
    }
    // These pointers stay valid only while copy lives and its texts are not changed.
    d.name = copy.name.c_str();
    d.title = copy.title.c_str();
    d.desc = copy.desc.c_str();
    return in.Ok();
}

void PutParameters(Writer& out, const SANE_Parameters& p) {
    out.I32(p.format).I32(p.last_frame).I32(p.bytes_per_line).I32(p.pixels_per_line).I32(p.lines).I32(p.depth);
}

SANE_Parameters GetParameters(Reader& in) {
    // Zeroed first, so fields past a short frame stay 0; the caller learns of it from in.Ok().
    SANE_Parameters p{};
    p.format = SANE_Frame(in.I32());
    p.last_frame = in.I32();
    p.bytes_per_line = in.I32();
    p.pixels_per_line = in.I32();
    p.lines = in.I32();
    p.depth = in.I32();
    return p;
}

}  // namespace sane_wire
