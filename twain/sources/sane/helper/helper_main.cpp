// veltrane-sane-helper: started by the SANE source with its control socket,
// its cancel socket and the shared pages at the descriptors helper_wire.h
// names; drives SANE until the source closes the sockets or kills it.
#include "twain/sources/sane/helper/helper_server.h"
#include "twain/sources/sane/wire/helper_wire.h"

#include <pthread.h>
#include <sane/sane.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

// A backend's reader thread cancelled asynchronously may be stopped inside
// the allocator or the dynamic loader and leave their locks held for good;
// cancelled at its next read, write or sleep instead, it stops cleanly.
extern "C" int pthread_setcanceltype(int, int* old) {
    if (old) *old = PTHREAD_CANCEL_DEFERRED;
    return 0;
}

int main() {
    void* pages = mmap(nullptr, sane_wire::kPagesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, sane_wire::kPagesFd, 0);
    if (pages == MAP_FAILED) return 1;
    SANE_Int version = 0;
    const bool ready = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    std::thread(sane_helper::WatchSource).detach();
    std::thread(sane_helper::ServeCancels).detach();
    sane_helper::ServeControl(static_cast<uint8_t*>(pages), ready);
    // Backends may keep threads of their own: none of them, nor the
    // process's exit handlers, may hold the source up.
    _exit(0);
}
