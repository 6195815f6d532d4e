// Decoding a Group 4 page: an A4 sheet of text at 200 dots per inch
// (1654 x 2339), read by our TIFF reader and by libtiff from the same file.
// Prints the median times and their ratio (ours / libtiff; below 1 is
// faster).
#include "bench/bench_support.h"
#include "imaging/formats/tiff_image.h"
#include "platform/dib_section.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifdef VELTRANE_HAVE_TIFF
#include <tiffio.h>
#endif

namespace {

constexpr int kWidth = 1654;
constexpr int kHeight = 2339;
constexpr int kRuns = 41;

// Lines of "glyphs": short random strokes in 24-pixel cells, the way text
// looks to a run-length coder.
platform::HBITMAP MakePage(uint8_t*& bits) {
    platform::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    info.bmiColors[0] = {0, 0, 0, 0};
    info.bmiColors[1] = {255, 255, 255, 0};
    void* p = nullptr;
    platform::HBITMAP h = platform::CreateDIBSection(&info, &p);
    bits = static_cast<uint8_t*>(p);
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

}  // namespace

int main() {
    uint8_t* bits = nullptr;
    platform::HBITMAP page = MakePage(bits);
    const std::string path = "/tmp/veltrane_bench_g4.tif";
    {
        TzalTIFFImage writer;
        writer.SetCompression(CP_CCITT4);
        writer.SaveToFile(path, page);
        if (writer.Error() != EC_OK) {
            std::fprintf(stderr, "write failed: %d\n", int(writer.Error()));
            return 1;
        }
    }

    const double ours = bench::MedianMs(
        [&] {
            TzalTIFFImage reader;
            platform::HBITMAP h = reader.LoadFromFile(path);
            if (reader.Error() != EC_OK) std::fprintf(stderr, "read failed\n");
            platform::DeleteObject(h);
        },
        kRuns);
    std::printf("G4 A4 page %dx%d at 200 dpi, median of %d runs\n", kWidth, kHeight, kRuns);
#ifdef VELTRANE_HAVE_TIFF
    TIFFSetWarningHandler(nullptr);
    const double theirs = bench::MedianMs(
        [&] {
            TIFF* t = TIFFOpen(path.c_str(), "r");
            std::vector<uint8_t> out(size_t(TIFFStripSize(t)));
            for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) TIFFReadEncodedStrip(t, s, out.data(), -1);
            TIFFClose(t);
        },
        kRuns);
    bench::Report("G4 decode (file to pixels; libtiff: TIFFOpen + TIFFReadEncodedStrip)", ours, theirs);
#else
    std::printf("ours %.3f ms (libtiff not found)\n", ours);
#endif
    platform::DeleteObject(page);
    std::remove(path.c_str());
    return 0;
}
