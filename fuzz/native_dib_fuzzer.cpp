// A native transfer's packed DIB as a source hands it over: the fuzzer's
// bytes are the global block (header, colour table, rows), which becomes
// a DIB section or is refused; the block is freed either way.
#include "scanner_fuzz.h"
#include "twain/data/twain_transfer_dib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scanfuzz::SmallCaps();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const scanfuzz::LiveCheck live;
    platform::HGLOBAL block = scanfuzz::BlockOf(data, size);
    if (!block) return 0;
    TTwnDIB dib = NativeToDIBSection(block);
    if (dib) {
        // The application reads the header it is handed beside the section.
        const platform::BITMAPINFOHEADER& h = dib.info->bmiHeader;
        const uint64_t rows = uint64_t(platform::DibRowBytes(h.biWidth, h.biBitCount)) * uint64_t(h.biHeight);
        if (rows != h.biSizeImage) std::abort();
        volatile uint8_t last = dib.bits ? static_cast<uint8_t*>(dib.bits)[rows - 1] : 0;
        (void)last;
    }
    return 0;
}
