// A BMP file that a source wrote for a file transfer, read back by the
// application: the fuzzer's bytes are the file. It is read into a DIB
// section, and into a packed DIB in a global block, which then goes the
// way of a native transfer.
#include "scanner_fuzz.h"
#include "twain/data/twain_transfer_dib.h"

namespace {
QString g_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scanfuzz::SmallCaps();
    g_file = QString::fromStdString(scanfuzz::ScratchFile(".bmp"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const scanfuzz::LiveCheck live;
    scanfuzz::WriteFile(g_file.toStdString(), data, size);
    { TTwnDIB dib = LoadBmpToDIBSection(g_file); }
    if (platform::HGLOBAL block = LoadBmpToGlobal(g_file)) {
        // What the file gave must read as a packed DIB again.
        if (!NativeToDIBSection(block)) std::abort();
    }
    return 0;
}
