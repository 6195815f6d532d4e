#include "twain/sources/sane/helper_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sane_source {
namespace {

using namespace sane_wire;

// How long a helper told to go may take before it is killed.
constexpr auto kLeaveTime = std::chrono::milliseconds(200);
// The watchdog looks up this often when it has nothing to wait for.
constexpr auto kWatchSlice = std::chrono::milliseconds(100);

bool IsProgram(const std::filesystem::path& path) { return access(path.c_str(), X_OK) == 0; }

// A descriptor of ours moved above the three the helper gets, so the
// child's dup2 calls cannot overwrite one another.
int Above(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// Reaps the helper without holding anyone up: one that does not leave
// when told is killed.
void Reap(pid_t pid) {
    std::thread([pid] {
        const auto end = Clock::now() + kLeaveTime;
        while (Clock::now() < end) {
            if (waitpid(pid, nullptr, WNOHANG) != 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }).detach();
}

}  // namespace

std::string HelperProgram() {
    if (const char* set = std::getenv("VELTRANE_SANE_HELPER"); set && *set) return set;
    constexpr char kName[] = "veltrane-sane-helper";
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HelperProgram), &info) && info.dli_fname) {
        const std::filesystem::path here = std::filesystem::path(info.dli_fname).parent_path();
        for (const auto& candidate : {here / kName, here.parent_path() / kName})
            if (IsProgram(candidate)) return candidate.string();
    }
    return VELTRANE_SANE_HELPER_PATH;
}

std::unique_ptr<HelperProcess> HelperProcess::Start(std::chrono::milliseconds patience) {
    const std::string program = HelperProgram();
    int control[2], cancel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return nullptr;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, cancel) != 0) {
        close(control[0]);
        close(control[1]);
        return nullptr;
    }
    const int pages = Above(memfd_create("veltrane-sane-pages", MFD_CLOEXEC));
    void* mapped = MAP_FAILED;
    if (pages >= 0 && ftruncate(pages, off_t(kPagesBytes)) == 0)
        mapped = mmap(nullptr, kPagesBytes, PROT_READ, MAP_SHARED, pages, 0);
    const int theirs[3] = {Above(control[1]), Above(cancel[1]), pages};
    // Everything the child does between fork and exec is safe in a
    // threaded program: it was all made ready before.
    const char* const argv[] = {program.c_str(), nullptr};
    pid_t pid = -1;
    if (mapped != MAP_FAILED && theirs[0] >= 0 && theirs[1] >= 0) pid = fork();
    if (pid == 0) {
        if (dup2(theirs[0], kControlFd) < 0 || dup2(theirs[1], kCancelFd) < 0 || dup2(theirs[2], kPagesFd) < 0)
            _exit(127);
        // Nothing else of ours reaches the helper.
        close_range(kPagesFd + 1, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program.c_str(), const_cast<char* const*>(argv), environ);
        _exit(127);
    }
    for (int fd : theirs)
        if (fd >= 0) close(fd);
    if (pid < 0) {
        close(control[0]);
        close(cancel[0]);
        if (mapped != MAP_FAILED) munmap(mapped, kPagesBytes);
        return nullptr;
    }
    std::unique_ptr<HelperProcess> helper(new HelperProcess);
    helper->pid_ = pid;
    helper->control_ = control[0];
    helper->cancel_ = cancel[0];
    helper->pages_ = static_cast<uint8_t*>(mapped);
    helper->patience_ = patience;
    helper->watchdog_ = std::thread([h = helper.get()] { h->Watch(); });
    return helper;
}

HelperProcess::~HelperProcess() {
    {
        std::lock_guard lock(cancelMutex_);
        stopping_ = true;
    }
    cancelChanged_.notify_all();
    // Closed sockets tell a helper that still answers to go.
    shutdown(cancel_, SHUT_RDWR);
    shutdown(control_, SHUT_RDWR);
    watchdog_.join();
    close(control_);
    close(cancel_);
    munmap(pages_, kPagesBytes);
    Reap(pid_);
}

void HelperProcess::GiveUp() {
    if (alive_.exchange(false)) kill(pid_, SIGKILL);
    // A helper stuck in the kernel may keep its sockets a while: ours are
    // shut at once.
    shutdown(control_, SHUT_RDWR);
    shutdown(cancel_, SHUT_RDWR);
    cancelChanged_.notify_all();
}

bool HelperProcess::Call(const Writer& request, std::vector<uint8_t>& reply, Clock::time_point deadline) {
    if (!alive_) return false;
    if (SendFrame(control_, request.Payload(), deadline) &&
        ReceiveFrame(control_, reply, deadline) == Received::Frame)
        return true;
    GiveUp();
    return false;
}

void HelperProcess::Cancel(uint32_t id) {
    std::lock_guard lock(cancelMutex_);
    if (!alive_) return;
    // The first cancel outstanding sets the deadline; later ones wait with it.
    if (sent_ == acknowledged_) cancelDeadline_ = Clock::now() + patience_;
    const uint32_t sequence = ++sent_;
    // A few bytes on an idle socket: the write does not block.
    if (!SendFrame(cancel_, Writer(Request::Cancel).U32(id).U32(sequence).Payload(), Clock::now() + patience_)) {
        GiveUp();
    }
    cancelChanged_.notify_all();
}

void HelperProcess::AwaitCancels() {
    std::unique_lock lock(cancelMutex_);
    cancelChanged_.wait(lock, [this] { return !alive_ || acknowledged_ == sent_ || stopping_; });
}

void HelperProcess::Watch() {
    std::unique_lock lock(cancelMutex_);
    while (!stopping_ && alive_) {
        if (acknowledged_ == sent_) {
            cancelChanged_.wait_for(lock, kWatchSlice);
            continue;
        }
        const Clock::time_point deadline = cancelDeadline_;
        lock.unlock();
        std::vector<uint8_t> ack;
        const Received got = ReceiveFrame(cancel_, ack, std::min(deadline, Clock::now() + kWatchSlice));
        lock.lock();
        if (got == Received::Frame) {
            Reader in(ack);
            acknowledged_ = std::max(acknowledged_, in.U32());
            // More cancels outstanding get the time the last one had.
            if (acknowledged_ != sent_) cancelDeadline_ = Clock::now() + patience_;
        } else if (got == Received::Closed || Clock::now() >= deadline) {
            // Gone, or silent past its time: the device no longer answers.
            lock.unlock();
            GiveUp();
            lock.lock();
        }
        cancelChanged_.notify_all();
    }
    cancelChanged_.notify_all();
}

}  // namespace sane_source
