#include "twain/sources/sane/helper/helper_server.h"

#include "twain/sources/sane/wire/helper_wire.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace sane_helper {
namespace {

using namespace sane_wire;

constexpr auto kForever = Clock::time_point::max();
// How long one read request gathers the device's bytes.
constexpr auto kGatherTime = std::chrono::milliseconds(20);

// The open devices by the ids the source knows them by. The cancel thread
// looks them up while the main thread may be inside a read; a close waits
// for a cancel in progress, so a handle is never cancelled as it goes.
std::mutex g_handlesMutex;
std::map<uint32_t, SANE_Handle> g_handles;
uint32_t g_nextId = 1;

SANE_Handle HandleOf(uint32_t id) {
    std::lock_guard lock(g_handlesMutex);
    const auto it = g_handles.find(id);
    return it == g_handles.end() ? nullptr : it->second;
}

void ListDevices(Writer& reply) {
    const SANE_Device** list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    reply.I32(status);
    uint32_t count = 0;
    if (status == SANE_STATUS_GOOD && list)
        while (list[count]) ++count;
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i)
        reply.Text(list[i]->name).Text(list[i]->vendor).Text(list[i]->model).Text(list[i]->type);
}

void Open(Reader& in, Writer& reply) {
    const std::string name = in.Text();
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.c_str(), &handle);
    uint32_t id = 0;
    if (status == SANE_STATUS_GOOD) {
        std::lock_guard lock(g_handlesMutex);
        id = g_nextId++;
        g_handles[id] = handle;
    }
    reply.I32(status).U32(id);
}

void Close(uint32_t id) {
    std::lock_guard lock(g_handlesMutex);
    const auto it = g_handles.find(id);
    if (it == g_handles.end()) return;
    sane_close(it->second);
    g_handles.erase(it);
}

void Descriptors(SANE_Handle handle, Writer& reply) {
    std::vector<const SANE_Option_Descriptor*> all;
    // Option 0 is always there; a backend lists its options up to the first gap.
    for (SANE_Int i = 0; handle && i < 100000; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (!d) break;
        all.push_back(d);
    }
    reply.U32(uint32_t(all.size()));
    for (const SANE_Option_Descriptor* d : all) PutDescriptor(reply, *d);
}

void Control(SANE_Handle handle, Reader& in, Writer& reply) {
    const SANE_Int option = in.I32();
    const SANE_Action action = SANE_Action(in.I32());
    const uint32_t size = in.U32();
    std::vector<uint8_t> value = in.Bytes();
    // The backend may write a whole value of the size the descriptor names.
    value.resize(std::max<size_t>(value.size(), size) + sizeof(SANE_Word));
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(handle, option, action, value.data(), &info);
    reply.I32(status).I32(info).Bytes(value.data(), size);
}

// What ended a read that still had bytes to give, per device: the next
// read answers it. A new frame starts afresh.
std::map<uint32_t, SANE_Status> g_pending;

// As many bytes as the device gives within a moment, up to most, gathered
// from several of its reads: one request then carries what a backend hands
// out in small pieces, and the bytes still come as they are scanned.
void Read(uint32_t id, SANE_Handle handle, Reader& in, uint8_t* pages, Writer& reply) {
    if (const auto it = g_pending.find(id); it != g_pending.end()) {
        reply.I32(it->second).I32(0);
        g_pending.erase(it);
        return;
    }
    const SANE_Int most = SANE_Int(std::min<uint32_t>(in.U32(), kPagesBytes));
    const auto until = Clock::now() + kGatherTime;
    SANE_Int total = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    while (total < most) {
        SANE_Int length = 0;
        const SANE_Status read = sane_read(handle, pages + total, most - total, &length);
        if (read != SANE_STATUS_GOOD) {
            if (total > 0) g_pending[id] = read;
            else status = read;
            break;
        }
        total += std::clamp(length, 0, most - total);
        if (length <= 0 || Clock::now() >= until) break;
    }
    reply.I32(status).I32(total);
}

// One request; false for one the helper does not know.
bool Answer(const std::vector<uint8_t>& request, uint8_t* pages, bool saneReady, Writer& reply) {
    Reader in(request);
    const Request code = Request(in.U32());
    if (code == Request::GetDevices) {
        if (saneReady) ListDevices(reply);
        else reply.I32(SANE_STATUS_IO_ERROR).U32(0);
        return true;
    }
    if (code == Request::Open) {
        if (saneReady) Open(in, reply);
        else reply.I32(SANE_STATUS_IO_ERROR).U32(0);
        return true;
    }
    const uint32_t id = in.U32();
    if (code == Request::Close) {
        g_pending.erase(id);
        Close(id);
        return true;
    }
    const SANE_Handle handle = HandleOf(id);
    if (code == Request::Descriptors) {
        Descriptors(handle, reply);
        return true;
    }
    if (!handle) {
        reply.I32(SANE_STATUS_INVAL);
        return code == Request::Control || code == Request::Parameters || code == Request::Start ||
               code == Request::Read;
    }
    switch (code) {
    case Request::Control: Control(handle, in, reply); return true;
    case Request::Parameters: {
        SANE_Parameters p{};
        reply.I32(sane_get_parameters(handle, &p));
        PutParameters(reply, p);
        return true;
    }
    case Request::Start:
        g_pending.erase(id);
        reply.I32(sane_start(handle));
        return true;
    case Request::Read: Read(id, handle, in, pages, reply); return true;
    default: return false;
    }
}

}  // namespace

void ServeControl(uint8_t* pages, bool saneReady) {
    std::vector<uint8_t> request;
    while (ReceiveFrame(kControlFd, request, kForever) == Received::Frame) {
        Writer reply;
        if (!Answer(request, pages, saneReady, reply)) break;
        if (!SendFrame(kControlFd, reply.Payload(), kForever)) break;
    }
}

void ServeCancels() {
    std::vector<uint8_t> request;
    while (ReceiveFrame(kCancelFd, request, kForever) == Received::Frame) {
        Reader in(request);
        in.U32();
        const uint32_t id = in.U32(), sequence = in.U32();
        {
            std::lock_guard lock(g_handlesMutex);
            const auto it = g_handles.find(id);
            if (it != g_handles.end()) sane_cancel(it->second);
        }
        if (!SendFrame(kCancelFd, Writer().U32(sequence).Payload(), kForever)) break;
    }
    // The source is gone or gave the helper up.
    _exit(0);
}

void WatchSource() {
    // Only the peer's hang-up wakes it, never data meant for the others.
    pollfd p{kCancelFd, POLLRDHUP, 0};
    for (;;) {
        p.revents = 0;
        const int n = poll(&p, 1, -1);
        if (n < 0 && errno != EINTR) break;
        if (n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) break;
    }
    _exit(0);
}

}  // namespace sane_helper
