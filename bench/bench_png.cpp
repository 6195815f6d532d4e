// PNG speed and size against libpng with zlib, in the same run on the same
// data, ours and theirs in turns (bench::Alternate: min and median).
//
// bench_png [--cpu-time] [--runs N] [--read] [FOLDER]
//
// Pictures: a 12-megapixel photo-like picture and a graphic one made here,
// and every .png and .jpg of FOLDER: real renders and photographs of at
// least 12 MP, such as the 5120 x 2880 wallpapers of Debian's
// plasma-workspace-wallpapers (apt-get download plasma-workspace-wallpapers;
// dpkg -x the package and use usr/share/wallpapers/*/contents/images/).
// Writing: ours at the default quality (100) against libpng at zlib level 6,
// time and size. Reading: both decode into fresh memory from the same
// large-block allocator as our sections, libpng's file and ours.
// --read skips writing; --cpu-time measures the thread's CPU time.
#include "bench/bench_support.h"
#include "imaging/model/image.h"
#include "platform/large_memory.h"

#include <malloc.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/formats/png_image.h"
#include "platform/dib_section.h"
#include "platform/streams.h"

using namespace platform;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
int g_runs = 7;

HBITMAP MakeBitmap() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    return CreateDIBSection(&info, &bits);
}

uint8_t* Row(HBITMAP b, int topRow) {
    DIBSECTION ds;
    GetDIBSection(b, &ds);
    const size_t stride = size_t((kWidth * 24 + 31) / 32 * 4);
    return static_cast<uint8_t*>(ds.dsBm.bmBits) + size_t(kHeight - 1 - topRow) * stride;
}

// Smooth light and shade with fine grain, as a camera gives.
HBITMAP Photo() {
    const HBITMAP b = MakeBitmap();
    std::mt19937 rng(1);
    std::normal_distribution<double> grain(0, 2.0);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = Row(b, y);
        for (int x = 0; x < kWidth; ++x) {
            const double u = x / double(kWidth), v = y / double(kHeight);
            const double base = 110 + 60 * std::sin(6 * u + 2 * v) * std::cos(4 * v - u) + 30 * std::sin(40 * u * v);
            for (int c = 0; c < 3; ++c) {
                const double value = base * (0.8 + 0.15 * c) + 20 * std::sin(3 * u * (c + 1)) + grain(rng);
                row[3 * x + c] = uint8_t(std::clamp(std::lrint(value), 0L, 255L));
            }
        }
    }
    return b;
}

// Flat colour areas, lines and text-like marks in a few colours.
HBITMAP Graphic() {
    const HBITMAP b = MakeBitmap();
    const uint8_t colours[6][3] = {{255, 255, 255}, {30, 30, 30},  {200, 60, 40},
                                   {40, 120, 220},  {250, 210, 0}, {90, 180, 90}};
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = Row(b, y);
        for (int x = 0; x < kWidth; ++x) {
            int k = ((x / 400) + (y / 300)) % 3 == 0 ? 2 + (x / 400 + y / 300) % 4 : 0;
            if (y % 60 < 12 && x % 23 < 15 && ((x * 7 + y * 3) / 17) % 5 != 0) k = 1;  // "text"
            if (x % 500 < 3 || y % 500 < 3) k = 1;                                     // grid lines
            if ((x - 2000) * (x - 2000) + (y - 1500) * (y - 1500) < 600 * 600 && k == 0) k = 5;
            std::memcpy(row + 3 * x, colours[k], 3);
        }
    }
    return b;
}

// ---- libpng with zlib ----

struct MemoryReader {
    const std::vector<uint8_t>* data;
    size_t pos = 0;
};

int BitmapWidth(HBITMAP b) {
    DIBSECTION ds;
    GetDIBSection(b, &ds);
    return ds.dsBm.bmWidth;
}
int BitmapHeight(HBITMAP b) {
    DIBSECTION ds;
    GetDIBSection(b, &ds);
    return ds.dsBm.bmHeight;
}
// Top-down row y of a 24-bit section.
uint8_t* RowOf(HBITMAP b, int y) {
    DIBSECTION ds;
    GetDIBSection(b, &ds);
    return static_cast<uint8_t*>(ds.dsBm.bmBits) + size_t(ds.dsBm.bmHeight - 1 - y) * size_t(ds.dsBm.bmWidthBytes);
}

std::vector<uint8_t> LibpngEncode(HBITMAP b, int level) {
    const int width = BitmapWidth(b), height = BitmapHeight(b);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < height; ++y) png_write_row(png, RowOf(b, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A fresh destination each time, as a loader must make one, from the same
// allocator as our sections; bottom-up rows, like a DIB section. The
// pixels are kept for the comparison when asked.
void LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>* keep = nullptr) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file};
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep d, png_size_t n) {
        auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
        std::memcpy(d, r->data->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    png_set_bgr(png);
    const int width = int(png_get_image_width(png, info)), height = int(png_get_image_height(png, info));
    const size_t stride = size_t((width * 24 + 31) / 32 * 4);
    auto* pixels = static_cast<uint8_t*>(AllocateLarge(stride * size_t(height)));
    for (int y = 0; y < height; ++y) png_read_row(png, pixels + size_t(height - 1 - y) * stride, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (keep) keep->assign(pixels, pixels + stride * size_t(height));
    FreeLarge(pixels);
}

// ---- ours ----

std::vector<uint8_t> OurEncode(HBITMAP b, int quality) {
    struct Writer : TzalPNGImage {
        void Run(HBITMAP bitmap, TStream* s) {
            dibHandle_ = bitmap;
            SaveToStream(s);
        }
    } png;
    png.SetQuality(uint16_t(quality));
    TMemoryStream out;
    png.Run(b, &out);
    if (png.Error() != EC_OK) std::printf("encode error %d\n", int(png.Error()));
    return out.Bytes();
}

// The stream is made once by the caller, so that copying the file is not
// counted.
HBITMAP OurDecode(TMemoryStream& in) {
    TzalPNGImage png;
    in.SetPosition(0);
    png.LoadFromStream(&in);
    if (png.Error() != EC_OK) std::printf("decode error %d\n", int(png.Error()));
    return png.TakeSection().Release();
}

bool SamePixels(HBITMAP a, const std::vector<uint8_t>& b) {
    DIBSECTION ds;
    GetDIBSection(a, &ds);
    return b.size() == size_t(ds.dsBm.bmWidthBytes) * size_t(ds.dsBm.bmHeight) &&
           std::memcmp(ds.dsBm.bmBits, b.data(), b.size()) == 0;
}

void CompareRead(const char* what, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> pixels;
    LibpngDecode(file, &pixels);
    TMemoryStream in(file);
    const HBITMAP decoded = OurDecode(in);
    const bool same = SamePixels(decoded, pixels);
    DeleteObject(decoded);
    const auto [ours, ref] = bench::Alternate([&] { DeleteObject(OurDecode(in)); }, [&] { LibpngDecode(file); }, g_runs);
    bench::Report(std::string(what) + (same ? "" : " (PIXELS DIFFER)"), ours, ref);
}

void Run(const std::string& name, HBITMAP image, bool write) {
    std::printf("== %s, %d x %d, 24-bit\n", name.c_str(), BitmapWidth(image), BitmapHeight(image));
    const std::vector<uint8_t> ref = LibpngEncode(image, 6);
    const std::vector<uint8_t> ours = OurEncode(image, 100);
    if (write) {
        const auto [oursT, refT] =
            bench::Alternate([&] { OurEncode(image, 100); }, [&] { LibpngEncode(image, 6); }, g_runs);
        char what[160];
        std::snprintf(what, sizeof what, "  write, size %.3f (%zu / %zu)", double(ours.size()) / double(ref.size()),
                      ours.size(), ref.size());
        bench::Report(what, oursT, refT);
        for (int q : {25, 50, 75}) {
            std::vector<uint8_t> f;
            const double t = bench::MedianMs([&] { f = OurEncode(image, q); }, 1);
            std::printf("  ours quality %d: %.1f ms, size %.3f of libpng's\n", q, t, double(f.size()) / double(ref.size()));
        }
    }
    CompareRead("  read libpng's file", ref);
    CompareRead("  read our file", ours);
}

// A picture file read by our own readers as a 24-bit section; null unless
// it is 24 or 32 bits.
HBITMAP LoadPicture(const std::string& path) {
    TzalImage image;
    image.FileOpen(path);
    if (image.Empty() || (image.BitCount() != 24 && image.BitCount() != 32)) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = image.Width();
    info.bmiHeader.biHeight = image.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const HBITMAP b = CreateDIBSection(&info, &bits);
    const int step = image.BitCount() / 8;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        uint8_t* out = RowOf(b, y);
        for (int x = 0; x < image.Width(); ++x) std::memcpy(out + 3 * x, row + step * x, 3);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    bool write = true;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cpu-time") bench::UseThreadCpuTime(true);
        else if (a == "--read") write = false;
        else if (a == "--runs" && i + 1 < argc) g_runs = std::max(1, std::atoi(argv[++i]));
        else folder = a;
    }
    std::printf("ours / libpng+zlib, %d runs each in turns, %s time\n", g_runs,
                bench::ThreadCpuTime() ? "thread CPU" : "wall-clock");
    const HBITMAP photo = Photo();
    Run("photo-like", photo, write);
    DeleteObject(photo);
    const HBITMAP graphic = Graphic();
    Run("graphic", graphic, write);
    DeleteObject(graphic);
    for (const std::string& path : bench::FilesIn(folder, {"png", "jpg", "jpeg"})) {
        const HBITMAP b = LoadPicture(path);
        if (!b) {
            std::printf("== %s: not a 24- or 32-bit picture\n", path.c_str());
            continue;
        }
        Run(path.substr(path.find_last_of('/') + 1), b, write);
        DeleteObject(b);
    }
    return 0;
}
