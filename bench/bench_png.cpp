// PNG speed and size against libpng with zlib, on a 12-megapixel
// photo-like image and a graphic image. Prints medians and their ratios.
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

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(const std::function<void()>& f, int runs, bool warmUp = false) {
    if (warmUp) f();  // first touch of fresh memory is not the decoder's speed
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(Seconds(f));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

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

std::vector<uint8_t> LibpngEncode(HBITMAP b, int level) {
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
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, Row(b, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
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
    const size_t stride = size_t((kWidth * 24 + 31) / 32 * 4);
    // A fresh destination each time, as a loader must make one.
    std::vector<uint8_t> fresh(stride * kHeight);
    // Bottom-up rows, like a DIB section.
    for (int y = 0; y < kHeight; ++y) png_read_row(png, fresh.data() + size_t(kHeight - 1 - y) * stride, nullptr);
    pixels.swap(fresh);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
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

HBITMAP OurDecode(const std::vector<uint8_t>& file) {
    TzalPNGImage png;
    TMemoryStream in(file);
    png.LoadFromStream(&in);
    if (png.Error() != EC_OK) std::printf("decode error %d\n", int(png.Error()));
    return png.TakeSection().Release();
}

bool SamePixels(HBITMAP a, const std::vector<uint8_t>& b) {
    DIBSECTION ds;
    GetDIBSection(a, &ds);
    return std::memcmp(ds.dsBm.bmBits, b.data(), b.size()) == 0;
}

void Run(const char* name, HBITMAP image, int runs, bool write) {
    std::printf("== %s image, %d x %d, 24-bit\n", name, kWidth, kHeight);
    std::vector<uint8_t> ref;
    const double refEncode = Median([&] { ref = LibpngEncode(image, 6); }, write ? runs : 1);
    if (const char* dump = std::getenv("PNG_BENCH_DUMP")) {
        // Keeps libpng's file for profiling the reader.
        if (FILE* f = std::fopen((std::string(dump) + "/" + name + ".png").c_str(), "wb")) {
            std::fwrite(ref.data(), 1, ref.size(), f);
            std::fclose(f);
        }
    }
    std::vector<uint8_t> ours;
    if (!write) {
        ours = OurEncode(image, 100);
    } else {
        const double ourEncode = Median([&] { ours = OurEncode(image, 100); }, runs);
        if (write)
            std::printf(
                "write  libpng+zlib 6: %.3f s %zu bytes | ours (quality 100, "
                "default): %.3f s %zu bytes\n",
                refEncode, ref.size(), ourEncode, ours.size());
        std::printf("       ratio time %.2f (target <= 2), size %.3f (target <= 1.1)\n", ourEncode / refEncode,
                    double(ours.size()) / double(ref.size()));
        for (int q : {25, 50, 75}) {
            std::vector<uint8_t> f;
            const double t = Seconds([&] { f = OurEncode(image, q); });
            std::printf("       ours quality %d: %.3f s %zu bytes\n", q, t, f.size());
        }
    }

    std::vector<uint8_t> pixels;
    const double refDecode = Median([&] { LibpngDecode(ref, pixels); }, runs, true);
    HBITMAP decoded{};
    const double ourDecode = Median(
        [&] {
            if (decoded) DeleteObject(decoded);
            decoded = OurDecode(ref);
        },
        runs, true);
    std::printf(
        "read   libpng's file: libpng %.3f s | ours %.3f s | ratio %.2f "
        "(target <= 1) | same pixels %s\n",
        refDecode, ourDecode, ourDecode / refDecode, SamePixels(decoded, pixels) ? "yes" : "NO");
    DeleteObject(decoded);
    const double refDecode2 = Median([&] { LibpngDecode(ours, pixels); }, runs, true);
    decoded = {};
    const double ourDecode2 = Median(
        [&] {
            if (decoded) DeleteObject(decoded);
            decoded = OurDecode(ours);
        },
        runs, true);
    std::printf(
        "read   our file:      libpng %.3f s | ours %.3f s | ratio %.2f "
        "| same pixels %s\n",
        refDecode2, ourDecode2, ourDecode2 / refDecode2, SamePixels(decoded, pixels) ? "yes" : "NO");
    DeleteObject(decoded);
}

}  // namespace

int main(int argc, char** argv) {
    // bench_png [runs] [read]: "read" skips the (slow) writing comparison.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool write = !(argc > 2 && std::string(argv[2]) == "read");
    const HBITMAP photo = Photo();
    Run("photo-like", photo, runs, write);
    DeleteObject(photo);
    const HBITMAP graphic = Graphic();
    Run("graphic", graphic, runs, write);
    DeleteObject(graphic);
    return 0;
}
