// Decoding Group 4 pages, read by our TIFF reader and by libtiff from the
// same file, ours and libtiff in turns (bench::Alternate: min and median;
// ratio ours / libtiff, below 1 is faster).
//
// bench_tiff_g4 [--cpu-time] [--runs N] [FOLDER]
//
// Pages: an A4 sheet of text at 200 dots per inch (1654 x 2339) made here,
// and every .png, .jpg and .jpeg of FOLDER made two-valued (luminance below 128 is
// black): real photographs and renders of at least 12 MP, such as the
// 5120 x 2880 wallpapers of Debian's plasma-workspace-wallpapers
// (apt-get download plasma-workspace-wallpapers; dpkg -x the package and
// use usr/share/wallpapers/*/contents/images/). Both sides decode into
// fresh memory from the same large-block allocator. The end of the output
// is a table of ratios per page, and on the last line the worst ratio of
// all.
#include "bench/bench_support.h"
#include "imaging/formats/tiff_image.h"
#include "platform/dib_section.h"
#include "platform/large_memory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef VELTRANE_HAVE_TIFF
#include <tiffio.h>
#endif

namespace {

constexpr int kWidth = 1654;
constexpr int kHeight = 2339;

// A black-and-white section (index 0 black, 1 white), bottom-up.
platform::HBITMAP NewPage(int width, int height, uint8_t*& bits) {
    platform::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    info.bmiColors[0] = {0, 0, 0, 0};
    info.bmiColors[1] = {255, 255, 255, 0};
    void* p = nullptr;
    const platform::HBITMAP h = platform::CreateDIBSection(&info, &p);
    bits = static_cast<uint8_t*>(p);
    return h;
}

// Lines of "glyphs": short random strokes in 24-pixel cells, the way text
// looks to a run-length coder.
platform::HBITMAP MakePage(uint8_t*& bits) {
    platform::HBITMAP h = NewPage(kWidth, kHeight, bits);
    const size_t stride = size_t((kWidth + 31) / 32 * 4);
    std::fill(bits, bits + stride * kHeight, 0xFF);  // white paper
    std::mt19937 rng(42);
    auto black = [&](int x, int y) {
        uint8_t* row = bits + size_t(kHeight - 1 - y) * stride;
        row[x >> 3] = uint8_t(row[x >> 3] & ~(0x80 >> (x & 7)));
    };
    for (int line = 160; line + 30 < kHeight - 160; line += 40) {
        for (int cell = 150; cell + 20 < kWidth - 150; cell += 22) {
            if (rng() % 7 == 0) continue;  // spaces between words
            for (int s = 0; s < 4; ++s) {
                const int x0 = cell + int(rng() % 16), y0 = line + int(rng() % 20);
                const bool vertical = rng() & 1;
                const int len = 4 + int(rng() % 14);
                for (int i = 0; i < len; ++i)
                    for (int t = 0; t < 2; ++t) black(vertical ? x0 + t : std::min(x0 + i, kWidth - 1),
                                                      vertical ? std::min(y0 + i, kHeight - 1) : y0 + t);
            }
        }
    }
    return h;
}

// A two-valued page of a picture: black where the luminance is below 128.
platform::HBITMAP PageOf(const TzalImage& image) {
    const int width = image.Width(), height = image.Height(), step = image.BitCount() / 8;
    uint8_t* bits = nullptr;
    const platform::HBITMAP h = NewPage(width, height, bits);
    if (h == platform::kNullBitmap) return h;
    const size_t stride = size_t((width + 31) / 32 * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = image.ScanLine(y);
        uint8_t* row = bits + size_t(height - 1 - y) * stride;
        std::fill(row, row + stride, 0);
        for (int x = 0; x < width; ++x) {
            const uint8_t* px = in + size_t(x) * step;
            const int luma = (29 * px[0] + 150 * px[1] + 77 * px[2]) >> 8;
            if (luma >= 128) row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
        }
    }
    return h;
}

void ComparePage(const std::string& name, platform::HBITMAP page, int runs, bench::RatioTable& table) {
    // One file per process, so that two runs side by side do not share it.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("veltrane_bench_g4_" + std::to_string(getpid()) + ".tif")).string();
    TzalTIFFImage writer;
    writer.SetCompression(CP_CCITT4);
    writer.SaveToFile(path, page);
    if (writer.Error() != EC_OK) {
        std::printf("== %s: write failed (%d)\n", name.c_str(), int(writer.Error()));
        return;
    }
    std::printf("== %s\n", name.c_str());
    auto ours = [&] {
        TzalTIFFImage reader;
        platform::HBITMAP h = reader.LoadFromFile(path);
        if (reader.Error() != EC_OK) std::fprintf(stderr, "read failed\n");
        platform::DeleteObject(h);
    };
#ifdef VELTRANE_HAVE_TIFF
    TIFFSetWarningHandler(nullptr);
    auto theirs = [&] {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        if (!t) return;
        const tmsize_t strip = TIFFStripSize(t);
        const tstrip_t strips = TIFFNumberOfStrips(t);
        auto* out = static_cast<uint8_t*>(platform::AllocateLarge(size_t(strip) * strips));
        for (tstrip_t s = 0; s < strips; ++s) TIFFReadEncodedStrip(t, s, out + size_t(s) * strip, -1);
        platform::FreeLarge(out);
        TIFFClose(t);
    };
    const auto [a, b] = bench::Alternate(ours, theirs, runs);
    bench::Report("  G4 decode (file to pixels; libtiff: TIFFOpen + TIFFReadEncodedStrip)", a, b);
    if (b.medianMs > 0) table.Add(name, "g4-decode", a.medianMs / b.medianMs);
#else
    (void)table;
    std::printf("ours %.3f ms (libtiff not found)\n", bench::MedianMs(ours, runs));
#endif
    std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    const int runs = bench::ReadTimingOptions(argc, argv, 21);
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs") ++i;
        else if (arg != "--cpu-time") folder = arg;
    }
    std::printf("ours / libtiff, %d runs each in turns, %s time\n", runs,
                bench::ThreadCpuTime() ? "thread CPU" : "wall-clock");
    uint8_t* bits = nullptr;
    platform::HBITMAP page = MakePage(bits);
    bench::RatioTable table;
    ComparePage("A4 text page 1654x2339 at 200 dpi", page, runs, table);
    platform::DeleteObject(page);
    for (const std::string& path : bench::PictureFiles(folder)) {
        TzalImage image;
        image.FileOpen(path);
        if (image.Empty() || (image.BitCount() != 24 && image.BitCount() != 32)) {
            std::printf("== %s: not a 24- or 32-bit picture\n", path.c_str());
            continue;
        }
        platform::HBITMAP picturePage = PageOf(image);
        if (picturePage == platform::kNullBitmap) continue;
        char name[512];
        std::snprintf(name, sizeof name, "%s %dx%d made two-valued", path.substr(path.find_last_of('/') + 1).c_str(),
                      image.Width(), image.Height());
        ComparePage(name, picturePage, runs, table);
        platform::DeleteObject(picturePage);
    }
    table.Print("libtiff", "medians");
    return 0;
}
