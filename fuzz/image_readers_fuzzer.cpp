// Feeds arbitrary bytes to every file reader (through a memory stream) and
// to the file manager's detection (through a file whose name names no
// format, so every reader is tried in turn). Nothing may crash, leak or
// touch memory outside what it owns; every outcome is an error code.
//
// New formats join by themselves: the readers come from the factories in
// format_factories.h.
#include "imaging/formats/format_factories.h"
#include "imaging/formats/image_file_mgr.h"
#include "platform/dib_section.h"
#include "platform/streams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_file;

const std::vector<std::function<std::unique_ptr<TzalImageFile>()>>& Readers() {
    static const std::vector<std::function<std::unique_ptr<TzalImageFile>()>> readers = {
        [] { return NewBmpImage(); },
        [] { return NewICONImage(); },
        [] { return NewTIFFImage(true); },
        [] { return NewJPEGImage(1); },
        [] { return NewPxMImage(FF_PBM); },
        [] { return NewPxMImage(FF_PGM); },
        [] { return NewPxMImage(FF_PPM); },
        [] { return NewPNGImage(); },
        [] { return NewSGIImage(); },
        [] { return NewTargaImage(); },
        [] { return NewPCXImage(); },
    };
    return readers;
}

void Free(platform::HBITMAP h) {
    if (h) platform::DeleteObject(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Hostile headers may ask for any size up to the cap; a small cap keeps
    // each run fast and within the fuzzer's memory limit.
    platform::SetSectionByteCap(uint64_t(16) << 20);
    char name[] = "/tmp/veltrane-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    g_file = name;
    std::atexit([] { std::remove(g_file.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    for (const auto& make : Readers()) {
        std::unique_ptr<TzalImageFile> reader = make();
        if (!reader) continue;  // a format not built yet
        TzalImageInfo info;
        reader->SetImageInfo(&info);
        platform::TMemoryStream stream(bytes);
        reader->LoadFromStream(&stream);
        Free(reader->DibHandle());
        // A second image, where a reader has more than one.
        if (reader->GetNumberOfImages() != 1) {
            std::unique_ptr<TzalImageFile> next = make();
            next->SetImageIndex(1);
            platform::TMemoryStream again(bytes);
            next->LoadFromStream(&again);
            Free(next->DibHandle());
        }
    }

    if (FILE* f = std::fopen(g_file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        TzalImageFileMgr mgr;
        Free(mgr.LoadImage(g_file, FF_DETECT));
        if (mgr.IsMultiImage()) Free(mgr.LoadImageIndex(g_file, mgr.ImageInfo()->FileFormat(), -1));
    }
    return 0;
}
