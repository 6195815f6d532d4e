// The file manager's detection under hostile bytes: the file's name names no
// format, so every reader is tried in turn until one takes the file, and a
// file with more than one image is also asked for its second. Nothing may
// crash, leak or touch memory outside what it owns; every outcome is an
// error code; a section left alive (out of the leak checker's sight in the
// handle table) stops the run too. The readers one by one, from memory, have their own targets
// (format_fuzzer.cpp).
#include "imaging/formats/image_file_mgr.h"
#include "platform/dib_section.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_file;

void Free(platform::HBITMAP h) {
    if (h) platform::DeleteObject(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Hostile headers may ask for any size up to the cap, and every section
    // is zero-filled: a small cap (the seeds are tiny) keeps each run fast
    // and within the fuzzer's memory limit. Size arithmetic is checked in
    // 64 bits before the cap, so a small cap hides no overflow.
    platform::SetSectionByteCap(uint64_t(1) << 20);
    char name[] = "/tmp/veltrane-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    g_file = name;
    std::atexit([] { std::remove(g_file.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const size_t live = platform::LiveSectionCount();
    {
        TzalImageFileMgr mgr;
        Free(mgr.LoadImage(g_file, FF_DETECT));
        if (mgr.IsMultiImage()) Free(mgr.LoadImageIndex(g_file, mgr.ImageInfo()->FileFormat(), -1));
    }
    if (platform::LiveSectionCount() != live) {
        std::fprintf(stderr, "a DIB section was left alive\n");
        std::abort();
    }
    return 0;
}
