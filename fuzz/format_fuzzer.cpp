// One file reader under hostile bytes. Each target fuzz_<name> is this
// source built with FUZZ_TARGET set to <name>; the row of the format table
// that names the target gives the reader and the extension the file manager
// knows the format by.
//
// The bytes go to the reader from memory, and, when the reader takes them
// for its own format, to the file manager through a temporary file with the
// format's extension (the file stream and the manager's bookkeeping). A
// reader with more than one image is also asked for its second. Nothing may
// crash, leak or touch memory outside what it owns; every outcome is an
// error code. Sections live in a handle table, out of the leak checker's
// sight, so a section left alive is counted here and stops the run.
#include "imaging/formats/format_table.h"
#include "imaging/formats/image_file_mgr.h"
#include "platform/dib_section.h"
#include "platform/streams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef FUZZ_TARGET
#error "Build with -DFUZZ_TARGET=\"<name>\""
#endif

namespace {

const TzalFormatRow* g_row = nullptr;
std::string g_file;

std::unique_ptr<TzalImageFile> MakeReader() { return MakeFormatObject(g_row->format); }

void Free(platform::HBITMAP h) {
    if (h) platform::DeleteObject(h);
}

// Reads image `index` from memory; returns the reader's verdict.
TzalErrorCode ReadFromMemory(const std::vector<uint8_t>& bytes, int32_t index, int& images) {
    std::unique_ptr<TzalImageFile> reader = MakeReader();
    TzalImageInfo info;
    reader->SetImageInfo(&info);
    if (index) reader->SetImageIndex(index);
    platform::TMemoryStream stream(bytes);
    reader->LoadFromStream(&stream);  // the reader deletes what it made
    images = reader->GetNumberOfImages();
    return reader->Error();
}

void Run(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    int images = 1;
    const TzalErrorCode verdict = ReadFromMemory(bytes, 0, images);
    if (images != 1) ReadFromMemory(bytes, 1, images);
    // Bytes the reader refuses as not its format would only send the
    // manager through every other reader: the detection target does that.
    if (verdict == EC_FILEFORMAT) return;

    if (FILE* f = std::fopen(g_file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        TzalImageFileMgr mgr;
        Free(mgr.LoadImage(g_file, FF_DETECT));
        if (mgr.IsMultiImage()) Free(mgr.LoadImageIndex(g_file, mgr.ImageInfo()->FileFormat(), -1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Hostile headers may ask for any size up to the cap, and every section
    // is zero-filled: a small cap (the seeds are tiny) keeps each run fast
    // and within the fuzzer's memory limit. Size arithmetic is checked in
    // 64 bits before the cap, so a small cap hides no overflow.
    platform::SetSectionByteCap(uint64_t(1) << 20);
    for (const TzalFormatRow& row : FormatRows())
        if (std::string(row.fuzzTarget) == FUZZ_TARGET) g_row = &row;
    if (!g_row) {
        std::fprintf(stderr, "no format names the fuzz target %s\n", FUZZ_TARGET);
        std::abort();
    }
    const std::string extension(Words(g_row->extensions).front());
    std::string name = "/tmp/veltrane-fuzz-XXXXXX." + extension;
    const int fd = mkstemps(name.data(), int(extension.size()) + 1);
    if (fd < 0) std::abort();
    close(fd);
    g_file = name;
    std::atexit([] { std::remove(g_file.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t live = platform::LiveSectionCount();
    Run(data, size);
    if (platform::LiveSectionCount() != live) {
        std::fprintf(stderr, "a DIB section was left alive\n");
        std::abort();
    }
    return 0;
}
