#include "twain/sources/sane/helper_sane.h"

#include "twain/sources/sane/helper_process.h"
#include "twain/sources/sane/sane_api.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace sane_source {
namespace {

using namespace sane_wire;

// What a device may take before it counts as not answering: to be listed
// or opened (a backend may load firmware), to answer an option or the
// parameters; CancelPatience and ScanPatience for the rest.
constexpr auto kOpenLimit = std::chrono::seconds(30);
constexpr auto kAnswerLimit = std::chrono::seconds(10);
constexpr auto kDefaultPatience = std::chrono::milliseconds(5000);
constexpr auto kDefaultScanPatience = std::chrono::milliseconds(60000);

std::chrono::milliseconds PatienceSet() {
    if (const char* set = std::getenv("VELTRANE_SANE_PATIENCE_MS"); set && *set) {
        const long ms = std::strtol(set, nullptr, 10);
        if (ms > 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(0);
}

Clock::time_point In(Clock::duration limit) { return Clock::now() + limit; }

// One open device: the helper it was opened in, its id there, and its
// option descriptors as last read, kept until it closes (SANE's descriptors
// stay valid as long as the handle).
struct Remote {
    std::shared_ptr<HelperProcess> helper;
    uint32_t id = 0;
    std::mutex cacheMutex;
    std::atomic<bool> stale{true};
    std::vector<DescriptorCopy*> current;
    std::vector<std::vector<uint8_t>> currentBytes;
    std::vector<std::unique_ptr<DescriptorCopy>> kept;  // every copy ever handed out
};

Remote& RemoteOf(SANE_Handle handle) { return *static_cast<Remote*>(handle); }

class HelperSane final : public SaneApi {
public:
    SANE_Status GetDevices(const SANE_Device*** list) override;
    SANE_Status Open(const char* name, SANE_Handle* handle) override;
    void Close(SANE_Handle handle) override;
    const SANE_Option_Descriptor* Descriptor(SANE_Handle handle, SANE_Int option) override;
    SANE_Status Control(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                        SANE_Int* info) override;
    SANE_Status Parameters(SANE_Handle handle, SANE_Parameters* parameters) override;
    SANE_Status Start(SANE_Handle handle) override;
    SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) override;
    SANE_Status ReadTo(SANE_Handle handle, SANE_Int maxLength, const TakeBytes& take,
                       std::vector<SANE_Byte>& scratch) override;
    void Cancel(SANE_Handle handle) override;
    void AwaitCancel(SANE_Handle handle) override {
        if (handle) RemoteOf(handle).helper->AwaitCancels();
    }
    bool Answering(SANE_Handle handle) override { return handle && RemoteOf(handle).helper->Alive(); }
    pid_t Pid() {
        // Not callMutex_: a scan's reads take that one back to back, and a
        // caller waiting behind them could wait for the rest of the page.
        std::lock_guard lock(helperMutex_);
        return helper_ && helper_->Alive() ? helper_->Pid() : -1;
    }

private:
    // The helper for a new listing or opening: the one running, or a fresh one.
    std::shared_ptr<HelperProcess> Current();
    // One request to the device's helper; false when it did not answer.
    bool Call(Remote& remote, const Writer& request, std::vector<uint8_t>& reply, Clock::duration limit);
    void Refresh(Remote& remote);
    // One read into the pages shared with the helper, callMutex_ held; got
    // is how many bytes it put there.
    SANE_Status ReadToPages(Remote& remote, SANE_Int maxLength, SANE_Int& got);

    const std::chrono::milliseconds scanLimit_ = ScanPatience();
    // One request at a time goes to a helper; a read holds the others up
    // until it answers or its deadline passes.
    std::mutex callMutex_;
    // helper_ changes with both held; Pid() reads it with helperMutex_ alone.
    std::mutex helperMutex_;
    std::shared_ptr<HelperProcess> helper_;
    // The last listing, valid until the next.
    std::vector<std::string> texts_;
    std::vector<SANE_Device> devices_;
    std::vector<const SANE_Device*> deviceList_;
};

std::shared_ptr<HelperProcess> HelperSane::Current() {
    if (!helper_ || !helper_->Alive()) {
        std::shared_ptr<HelperProcess> fresh = HelperProcess::Start(CancelPatience());
        std::lock_guard lock(helperMutex_);
        helper_ = std::move(fresh);
    }
    return helper_;
}

bool HelperSane::Call(Remote& remote, const Writer& request, std::vector<uint8_t>& reply, Clock::duration limit) {
    std::lock_guard lock(callMutex_);
    return remote.helper->Call(request, reply, In(limit));
}

SANE_Status HelperSane::GetDevices(const SANE_Device*** list) {
    std::lock_guard lock(callMutex_);
    *list = nullptr;
    const auto helper = Current();
    std::vector<uint8_t> reply;
    if (!helper) return SANE_STATUS_IO_ERROR;
    if (!helper->Call(Writer(Request::GetDevices), reply, In(kOpenLimit))) return kStatusNotAnswering;
    Reader in(reply);
    const SANE_Status status = SANE_Status(in.I32());
    const uint32_t count = in.U32();
    texts_.clear();
    for (uint32_t i = 0; i < count * 4 && in.Ok(); ++i) texts_.push_back(in.Text());
    if (!in.Ok()) texts_.clear();
    devices_.clear();
    for (size_t i = 0; i + 3 < texts_.size(); i += 4)
        devices_.push_back(SANE_Device{texts_[i].c_str(), texts_[i + 1].c_str(), texts_[i + 2].c_str(),
                                       texts_[i + 3].c_str()});
    deviceList_.clear();
    for (const SANE_Device& d : devices_) deviceList_.push_back(&d);
    deviceList_.push_back(nullptr);
    *list = deviceList_.data();
    return status;
}

SANE_Status HelperSane::Open(const char* name, SANE_Handle* handle) {
    *handle = nullptr;
    std::lock_guard lock(callMutex_);
    const auto helper = Current();
    if (!helper) return SANE_STATUS_IO_ERROR;
    std::vector<uint8_t> reply;
    if (!helper->Call(Writer(Request::Open).Text(name), reply, In(kOpenLimit))) return kStatusNotAnswering;
    Reader in(reply);
    const SANE_Status status = SANE_Status(in.I32());
    const uint32_t id = in.U32();
    if (!in.Ok()) return SANE_STATUS_IO_ERROR;
    if (status != SANE_STATUS_GOOD) return status;
    auto* remote = new Remote;
    remote->helper = helper;
    remote->id = id;
    *handle = remote;
    return SANE_STATUS_GOOD;
}

void HelperSane::Close(SANE_Handle handle) {
    Remote* remote = &RemoteOf(handle);
    std::vector<uint8_t> reply;
    if (remote->helper->Alive()) Call(*remote, Writer(Request::Close).U32(remote->id), reply, kAnswerLimit);
    delete remote;
}

void HelperSane::Refresh(Remote& remote) {
    std::vector<uint8_t> reply;
    if (!Call(remote, Writer(Request::Descriptors).U32(remote.id), reply, kAnswerLimit)) return;
    Reader in(reply);
    const uint32_t count = in.U32();
    std::vector<DescriptorCopy*> fresh;
    std::vector<std::vector<uint8_t>> freshBytes;
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        auto copy = std::make_unique<DescriptorCopy>();
        if (!GetDescriptor(in, *copy)) break;
        // What did not change keeps its address, as a backend's own would.
        Writer bytes;
        PutDescriptor(bytes, copy->d);
        if (i < remote.current.size() && remote.currentBytes[i] == bytes.Payload()) {
            fresh.push_back(remote.current[i]);
        } else {
            fresh.push_back(copy.get());
            remote.kept.push_back(std::move(copy));
        }
        freshBytes.push_back(bytes.Payload());
    }
    remote.current = std::move(fresh);
    remote.currentBytes = std::move(freshBytes);
}

const SANE_Option_Descriptor* HelperSane::Descriptor(SANE_Handle handle, SANE_Int option) {
    Remote& remote = RemoteOf(handle);
    std::lock_guard lock(remote.cacheMutex);
    if (remote.stale.exchange(false)) Refresh(remote);
    if (option < 0 || size_t(option) >= remote.current.size()) return nullptr;
    return &remote.current[size_t(option)]->d;
}

SANE_Status HelperSane::Control(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                SANE_Int* info) {
    Remote& remote = RemoteOf(handle);
    if (!remote.helper->Alive()) return kStatusNotAnswering;
    const SANE_Option_Descriptor* d = Descriptor(handle, option);
    if (!d) return SANE_STATUS_INVAL;
    // The value's size is the descriptor's; a button or an automatic value has none.
    const bool valueless = action == SANE_ACTION_SET_AUTO || d->type == SANE_TYPE_BUTTON || !value;
    const uint32_t size = valueless ? 0 : uint32_t(std::max(d->size, 0));
    Writer request(Request::Control);
    request.U32(remote.id).I32(option).I32(action).U32(size);
    request.Bytes(value, action == SANE_ACTION_SET_VALUE ? size : 0);
    std::vector<uint8_t> reply;
    if (!Call(remote, request, reply, kAnswerLimit)) return kStatusNotAnswering;
    Reader in(reply);
    const SANE_Status status = SANE_Status(in.I32());
    const SANE_Int answered = in.I32();
    const std::vector<uint8_t> bytes = in.Bytes();
    if (!in.Ok()) return SANE_STATUS_IO_ERROR;
    if (info) *info = answered;
    if (status == SANE_STATUS_GOOD && size > 0)
        std::memcpy(value, bytes.data(), std::min<size_t>(size, bytes.size()));
    if (answered & SANE_INFO_RELOAD_OPTIONS) remote.stale = true;
    return status;
}

SANE_Status HelperSane::Parameters(SANE_Handle handle, SANE_Parameters* parameters) {
    Remote& remote = RemoteOf(handle);
    std::vector<uint8_t> reply;
    if (!Call(remote, Writer(Request::Parameters).U32(remote.id), reply, kAnswerLimit)) return kStatusNotAnswering;
    Reader in(reply);
    const SANE_Status status = SANE_Status(in.I32());
    *parameters = GetParameters(in);
    return in.Ok() ? status : SANE_STATUS_IO_ERROR;
}

SANE_Status HelperSane::Start(SANE_Handle handle) {
    Remote& remote = RemoteOf(handle);
    // A cancel travels on its own socket: one meant for the page before
    // must have reached the device before this page starts, or it stops it.
    remote.helper->AwaitCancels();
    std::vector<uint8_t> reply;
    if (!Call(remote, Writer(Request::Start).U32(remote.id), reply, scanLimit_)) return kStatusNotAnswering;
    Reader in(reply);
    const SANE_Status status = SANE_Status(in.I32());
    return in.Ok() ? status : SANE_STATUS_IO_ERROR;
}

SANE_Status HelperSane::Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    Remote& remote = RemoteOf(handle);
    *length = 0;
    std::lock_guard lock(callMutex_);
    SANE_Int got = 0;
    const SANE_Status status = ReadToPages(remote, maxLength, got);
    // The pages are the helper's until its next read, which waits for this lock.
    std::memcpy(data, remote.helper->Pages(), size_t(got));
    *length = got;
    return status;
}

// The bytes are taken straight from the pages shared with the helper: read
// through a buffer of our own first, every page crossed memory once more.
SANE_Status HelperSane::ReadTo(SANE_Handle handle, SANE_Int maxLength, const TakeBytes& take,
                               std::vector<SANE_Byte>&) {
    Remote& remote = RemoteOf(handle);
    std::lock_guard lock(callMutex_);
    SANE_Int got = 0;
    const SANE_Status status = ReadToPages(remote, maxLength, got);
    // take reads the pages while the lock keeps the helper's next read away.
    if (status == SANE_STATUS_GOOD && got > 0 && !take(remote.helper->Pages(), size_t(got)))
        return SANE_STATUS_NO_MEM;
    return status;
}

SANE_Status HelperSane::ReadToPages(Remote& remote, SANE_Int maxLength, SANE_Int& got) {
    got = 0;
    const uint32_t most = uint32_t(std::clamp<SANE_Int>(maxLength, 0, SANE_Int(kPagesBytes)));
    std::vector<uint8_t> reply;
    if (!remote.helper->Call(Writer(Request::Read).U32(remote.id).U32(most), reply, In(scanLimit_)))
        return kStatusNotAnswering;
    Reader in(reply);
    const SANE_Status status = SANE_Status(in.I32());
    const SANE_Int count = in.I32();
    if (!in.Ok() || count < 0 || uint32_t(count) > most) return SANE_STATUS_IO_ERROR;
    got = count;
    return status;
}

void HelperSane::Cancel(SANE_Handle handle) {
    if (!handle) return;
    Remote& remote = RemoteOf(handle);
    remote.helper->Cancel(remote.id);
}

}  // namespace

std::chrono::milliseconds CancelPatience() {
    const auto set = PatienceSet();
    return set.count() ? set : kDefaultPatience;
}

std::chrono::milliseconds ScanPatience() {
    const auto set = PatienceSet();
    return set.count() ? set : kDefaultScanPatience;
}

std::unique_ptr<SaneApi> MakeHelperSane() { return std::make_unique<HelperSane>(); }

pid_t SystemHelperPid() {
    auto* helper = dynamic_cast<HelperSane*>(&SystemSane());
    return helper ? helper->Pid() : -1;
}

}  // namespace sane_source
