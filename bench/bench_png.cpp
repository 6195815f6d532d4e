// PNG writing and reading against libdeflate, libpng with zlib and libspng,
// in the same run on the same data, ours and the references in turns
// (thread CPU time with --cpu-time; min and median of --runs N).
//
// bench_png [--cpu-time] [--runs N] [--ref-runs N] [--read | --write | --anchor | --sizes] [--keep DIR] [--folder-only] [FOLDER]
//
// Pictures: a 12-megapixel photo-like picture and a graphic one made here,
// and every .png, .jpg and .jpeg of FOLDER: real renders and photographs, such as
// those of Debian's plasma-workspace-wallpapers, mate-backgrounds and
// ukui-wallpapers (apt-get download the packages, dpkg -x them, and put
// the pictures of usr/share/wallpapers/*/contents/images/ and
// usr/share/backgrounds/ in one folder; JPEG photographs are decoded by our
// reader and written as PNG here). A picture with alpha (a 32-bit one) is
// written as the program writes it, with its alpha (colour type 6), and so
// are libpng's and libspng's files of it; where the fourth byte holds no
// alpha (our reader blends a PNG's alpha away and leaves it 0), all three
// write it opaque.
//
// Writing, one line per picture: ours at the default quality (100) against
// libdeflate level 6 compressing exactly the filtered rows our file holds
// (time and size: the anchor), libpng at zlib level 6 and libspng at level
// 6 (their own filters, from the same pixels); then our qualities 75, 50 and
// 25 against our default. Under it, the first ten calls of ours and of
// libdeflate (making its compressor and output each time, as a program
// does for every file), timed one after another before anything else of
// the picture (bench::TimeFirstCalls): the cold call, which is a fresh
// process's for the first picture only, and the median of the ten, whose
// ratio is the column f10/ldf6. Reading: ours against libpng and libspng, each
// decoding into fresh memory, libpng's file and ours. The last lines of
// each table are the minimum, median and maximum of every ratio and the
// worst picture of each.
// --write or --read runs one table only; --ref-runs sets the runs of libpng
// and libspng (3), which are slow and not the anchor. --anchor writes only:
// ours against libdeflate, and libpng's size from one untimed call.
// --sizes gives the anchor's sizes alone, untimed (sizes do not change
// from machine to machine). --folder-only leaves out the two pictures made
// here. --keep DIR writes our file of every picture into DIR (to check
// it with other programs).
#include "bench/bench_support.h"
#include "imaging/model/image.h"
#include "platform/large_memory.h"

#include <malloc.h>
#include <png.h>
#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/formats/alpha_byte.h"
#include "imaging/formats/png_image.h"
#include "platform/dib_section.h"
#include "platform/streams.h"
#include "platform/unique_section.h"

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

// The picture our file holds, for libpng and libspng to write the same
// one: a fourth byte that is 0 in every pixel carries no alpha (it is what
// our reader leaves after blending), and our writer writes it opaque.
// Written as 0 it would be another picture, an invisible one, whose fourth
// byte filters and compresses differently. Empty where the picture is
// written as it is.
platform::UniqueSection PictureAsWritten(HBITMAP b) {
    DIBSECTION ds;
    GetDIBSection(b, &ds);
    if (ds.dsBm.bmBitsPixel != 32 || FourthByteIsAlpha(ds)) return {};
    return OpaqueCopy(b);
}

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
// Bytes a pixel: 3, or 4 for a 32-bit section, which the program writes
// with its alpha (colour type 6).
int PixelBytes(HBITMAP b) {
    DIBSECTION ds;
    GetDIBSection(b, &ds);
    return ds.dsBm.bmBitsPixel / 8;
}
// Top-down row y of a 24- or 32-bit section.
uint8_t* RowOf(HBITMAP b, int y) {
    DIBSECTION ds;
    GetDIBSection(b, &ds);
    return static_cast<uint8_t*>(ds.dsBm.bmBits) + size_t(ds.dsBm.bmHeight - 1 - y) * size_t(ds.dsBm.bmWidthBytes);
}

// With a tIME chunk, as our writer stamps every file: the sizes compare
// the same chunks (the 19 bytes tell on a render that compresses to a few
// kilobytes).
std::vector<uint8_t> LibpngEncode(HBITMAP b, int level) {
    const int width = BitmapWidth(b), height = BitmapHeight(b);
    const bool alpha = PixelBytes(b) == 4;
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
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_time stamp;
    png_convert_from_time_t(&stamp, std::time(nullptr));
    png_set_tIME(png, info, &stamp);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < height; ++y) png_write_row(png, RowOf(b, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A fresh destination each time, as a loader must make one, from the same
// allocator as our sections; bottom-up rows, like a DIB section, of three
// or (with alpha) four bytes a pixel. The pixels are kept for the
// comparison when asked.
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
    const int bits = 8 * int(png_get_channels(png, info));
    const size_t stride = size_t((width * bits + 31) / 32 * 4);
    auto* pixels = static_cast<uint8_t*>(AllocateLarge(stride * size_t(height)));
    for (int y = 0; y < height; ++y) png_read_row(png, pixels + size_t(height - 1 - y) * stride, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (keep) keep->assign(pixels, pixels + stride * size_t(height));
    FreeLarge(pixels);
}

// ---- libspng ----

// Top-down RGB or RGBA rows, as libspng takes them; made once per picture.
std::vector<uint8_t> RgbRows(HBITMAP b) {
    const int width = BitmapWidth(b), height = BitmapHeight(b), step = PixelBytes(b);
    std::vector<uint8_t> rgb(size_t(width) * size_t(step) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = RowOf(b, y);
        uint8_t* out = rgb.data() + size_t(y) * size_t(width) * size_t(step);
        for (int x = 0; x < width; ++x) {
            std::memcpy(out + step * x, in + step * x, size_t(step));
            std::swap(out[step * x], out[step * x + 2]);
        }
    }
    return rgb;
}

size_t SpngEncode(const std::vector<uint8_t>& rgb, int width, int height) {
    const size_t step = rgb.size() / (size_t(width) * size_t(height));
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(width);
    ihdr.height = uint32_t(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = step == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    int error = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    void* png = error ? nullptr : spng_get_png_buffer(ctx, &size, &error);
    if (error) std::printf("libspng encode error %d\n", error);
    std::free(png);
    spng_ctx_free(ctx);
    return size;
}

void SpngDecode(const std::vector<uint8_t>& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    size_t size = 0;
    spng_ihdr ihdr{};
    int error = spng_get_ihdr(ctx, &ihdr);
    const int format = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    if (!error) error = spng_decoded_image_size(ctx, format, &size);
    void* pixels = error ? nullptr : AllocateLarge(size);
    if (!error) error = spng_decode_image(ctx, pixels, size, format, 0);
    if (error) std::printf("libspng decode error %d\n", error);
    if (pixels) FreeLarge(pixels);
    spng_ctx_free(ctx);
}

// ---- libdeflate ----

// The zlib stream of a PNG file's IDAT chunks, inflated: the filter byte
// and filtered bytes of every row, exactly what our compressor was given.
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& file, size_t rawSize, size_t* streamSize) {
    std::vector<uint8_t> z;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
            z.insert(z.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    *streamSize = z.size();
    std::vector<uint8_t> raw(rawSize);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t got = 0;
    const libdeflate_result r = libdeflate_zlib_decompress(d, z.data(), z.size(), raw.data(), raw.size(), &got);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS || got != rawSize) {
        std::printf("our IDAT stream does not inflate (%d)\n", int(r));
        return {};
    }
    return raw;
}

// ---- ours ----

// The file is copied out only when asked, so that timed runs count the
// writer alone.
void OurEncode(HBITMAP b, int quality, std::vector<uint8_t>* keep = nullptr) {
    struct Writer : TzalPNGImage {
        void Run(HBITMAP bitmap, TStream* s) {
            dibHandle_ = bitmap;
            SaveToStream(s);
        }
    } png;
    png.SetQuality(uint16_t(quality));
    // One stream for every run, as libdeflate is given one output buffer:
    // neither side's time goes to growing and faulting in fresh memory.
    static TMemoryStream out;
    out.Clear();
    png.Run(b, &out);
    if (png.Error() != EC_OK) std::printf("encode error %d\n", int(png.Error()));
    if (keep) *keep = out.Bytes();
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

// One table: a line per picture, then the minimum, median and maximum of
// every column and, last, the worst picture of the columns that carry a bar.
struct Table {
    std::vector<std::string> columns;
    std::vector<std::string> bars;  // columns whose largest value is the worst
    std::vector<std::pair<std::string, std::map<std::string, double>>> rows;

    void Header() const {
        std::printf("%-34s", "picture");
        for (const auto& c : columns) std::printf(" %9s", c.c_str());
        std::printf("\n");
    }
    void Line(const std::string& name, const std::map<std::string, double>& values) const {
        std::printf("%-34.34s", name.c_str());
        for (const auto& c : columns) {
            const auto it = values.find(c);
            if (it == values.end()) std::printf(" %9s", "-");
            else std::printf(" %9.3f", it->second);
        }
        std::printf("\n");
    }
    void Add(const std::string& name, std::map<std::string, double> values) {
        Line(name, values);
        rows.emplace_back(name, std::move(values));
    }
    void Summary() const {
        if (rows.empty()) return;
        std::map<std::string, double> low, mid, high;
        for (const auto& c : columns) {
            std::vector<double> v;
            for (const auto& r : rows)
                if (r.second.count(c)) v.push_back(r.second.at(c));
            if (v.empty()) continue;
            std::sort(v.begin(), v.end());
            low[c] = v.front();
            mid[c] = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
            high[c] = v.back();
        }
        Line("minimum", low);
        Line("median", mid);
        Line("maximum", high);
        std::string worst = "worst:";
        for (const auto& c : bars) {
            const std::pair<std::string, std::map<std::string, double>>* w = nullptr;
            for (const auto& r : rows)
                if (r.second.count(c) && (!w || r.second.at(c) > w->second.at(c))) w = &r;
            if (!w) continue;
            char part[200];
            std::snprintf(part, sizeof part, " %s %.3f (%s)", c.c_str(), w->second.at(c), w->first.c_str());
            worst += part;
        }
        std::printf("%s\n", worst.c_str());
    }
};

int g_refRuns = 3;
// Only ours against libdeflate, with libpng's size from one untimed call.
bool g_anchorOnly = false;
// The anchor's sizes alone.
bool g_sizesOnly = false;
// Where our files are kept, if anywhere.
std::string g_keepDir;

void KeepFile(const std::string& name, const std::vector<uint8_t>& file) {
    if (g_keepDir.empty()) return;
    const std::string base = name.substr(0, name.find_last_of('.'));
    if (FILE* f = std::fopen((g_keepDir + "/" + base + ".png").c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
}

// Our file's size against libdeflate's stream of the same rows and
// libpng's file.
void SizeLine(Table& table, const std::string& name, HBITMAP image, const std::vector<uint8_t>& ours,
              const std::vector<uint8_t>& rows, size_t stream) {
    const platform::UniqueSection opaque = PictureAsWritten(image);
    const HBITMAP reference = opaque ? opaque.Get() : image;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(compressor, rows.size()));
    const size_t deflated = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), z.data(), z.size());
    libdeflate_free_compressor(compressor);
    table.Add(name, {{"MP", BitmapWidth(image) * double(BitmapHeight(image)) / 1e6},
                     {"sz/ldf6", double(stream) / double(deflated)},
                     {"sz/png6", double(ours.size()) / double(LibpngEncode(reference, 6).size())}});
}

// Ours at the default quality against libdeflate level 6 on our own
// filtered rows, libpng and libspng at level 6, and our lower qualities
// against our default.
void WriteLine(Table& table, const std::string& name, HBITMAP image) {
    const int width = BitmapWidth(image), height = BitmapHeight(image);
    // The first calls before anything else of this picture, as a program
    // saving it meets them.
    const bench::FirstCalls oursFirst =
        g_sizesOnly ? bench::FirstCalls{} : bench::TimeFirstCalls([&] { OurEncode(image, 100); });
    std::vector<uint8_t> ours;
    OurEncode(image, 100, &ours);
    KeepFile(name, ours);
    size_t stream = 0;
    const size_t rowBytes = 1 + size_t(PixelBytes(image)) * size_t(width);
    const std::vector<uint8_t> rows = FilteredRows(ours, size_t(height) * rowBytes, &stream);
    if (rows.empty()) return;
    if (g_sizesOnly) return SizeLine(table, name, image, ours, rows, stream);
    const platform::UniqueSection opaque = PictureAsWritten(image);
    const HBITMAP reference = opaque ? opaque.Get() : image;
    // libdeflate's first calls each make their compressor and output, as a
    // program would for every file.
    const bench::FirstCalls ldfFirst = bench::TimeFirstCalls([&] {
        libdeflate_compressor* c = libdeflate_alloc_compressor(6);
        std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, rows.size()));
        libdeflate_zlib_compress(c, rows.data(), rows.size(), out.data(), out.size());
        libdeflate_free_compressor(c);
    });
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(compressor, rows.size()));
    size_t deflated = 0;
    std::vector<std::function<void()>> works = {
        [&] { OurEncode(image, 100); },
        [&] { deflated = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), z.data(), z.size()); }};
    if (!g_anchorOnly)
        for (const int quality : {75, 50, 25}) works.push_back([&image, quality] { OurEncode(image, quality); });
    const auto times = bench::Rotate(works, g_runs);
    libdeflate_free_compressor(compressor);
    // Against libdeflate our zlib stream alone; against libpng and libspng
    // the whole file.
    const double t = times[0].medianMs, size = double(ours.size());
    std::map<std::string, double> values = {{"MP", width * double(height) / 1e6},
                                            {"ours ms", t},
                                            {"ldf6 ms", times[1].medianMs},
                                            {"t/ldf6", t / times[1].medianMs},
                                            {"sz/ldf6", double(stream) / double(deflated)}};
    const std::vector<uint8_t> png6 = LibpngEncode(reference, 6);
    values["sz/png6"] = size / double(png6.size());
    values["f10/ldf6"] = oursFirst.medianMs / ldfFirst.medianMs;
    const auto firstLine = [&] {
        std::printf("%-34s ours %.3f / %.3f ms, ldf6 %.3f / %.3f ms (cold / first ten's median), ratio %.3f\n", "",
                    oursFirst.coldMs, oursFirst.medianMs, ldfFirst.coldMs, ldfFirst.medianMs,
                    values["f10/ldf6"]);
    };
    if (g_anchorOnly) {
        table.Add(name, values);
        firstLine();
        return;
    }
    std::vector<uint8_t> q75, q50, q25;
    OurEncode(image, 75, &q75);
    OurEncode(image, 50, &q50);
    OurEncode(image, 25, &q25);
    const std::vector<uint8_t> rgb = RgbRows(reference);
    const size_t spng6 = SpngEncode(rgb, width, height);
    const auto refs = bench::Rotate({[&] { LibpngEncode(reference, 6); }, [&] { SpngEncode(rgb, width, height); }},
                                    g_refRuns);
    values.insert({{"t/png6", t / refs[0].medianMs},
                   {"sz/spng", size / double(spng6)},
                   {"t/spng", t / refs[1].medianMs},
                   {"t75/100", times[2].medianMs / t},
                   {"t50/100", times[3].medianMs / t},
                   {"t25/100", times[4].medianMs / t},
                   {"s75/100", double(q75.size()) / size},
                   {"s50/100", double(q50.size()) / size},
                   {"s25/100", double(q25.size()) / size}});
    table.Add(name, values);
    firstLine();
}

// Reading libpng's file and ours, against libpng and libspng; the pixels
// of our reader against libpng's.
void ReadLine(Table& table, const std::string& name, HBITMAP image) {
    std::map<std::string, double> values;
    bool same = true;
    std::vector<uint8_t> ours;
    OurEncode(image, 100, &ours);
    const std::vector<uint8_t> png6 = LibpngEncode(image, 6);
    for (const auto& [file, tag] : {std::pair<const std::vector<uint8_t>*, const char*>{&png6, "png6"}, {&ours, "ours"}}) {
        std::vector<uint8_t> pixels;
        LibpngDecode(*file, &pixels);
        TMemoryStream in(*file);
        const HBITMAP decoded = OurDecode(in);
        same = same && SamePixels(decoded, pixels) && SamePixels(image, pixels);
        DeleteObject(decoded);
        const auto t = bench::Rotate(
            {[&] { DeleteObject(OurDecode(in)); }, [&] { LibpngDecode(*file); }, [&] { SpngDecode(*file); }}, g_runs);
        values[std::string(tag) + " ms"] = t[0].medianMs;
        values[std::string(tag) + "/png"] = t[0].medianMs / t[1].medianMs;
        values[std::string(tag) + "/spng"] = t[0].medianMs / t[2].medianMs;
    }
    values["same"] = same ? 1 : 0;
    table.Add(name + (same ? "" : " (PIXELS DIFFER)"), values);
}

// A picture file read by our own readers as a section of its own bit count
// (a picture with alpha is written with it); null unless it is 24 or 32
// bits.
HBITMAP LoadPicture(const std::string& path) {
    TzalImage image;
    image.FileOpen(path);
    if (image.Empty() || (image.BitCount() != 24 && image.BitCount() != 32)) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = image.Width();
    info.bmiHeader.biHeight = image.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = uint16_t(image.BitCount());
    void* bits = nullptr;
    const HBITMAP b = CreateDIBSection(&info, &bits);
    const size_t rowBytes = size_t(image.BitCount() / 8) * size_t(image.Width());
    for (int y = 0; y < image.Height(); ++y) std::memcpy(RowOf(b, y), image.ScanLine(y), rowBytes);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as soon as it is known
    bench::PrintProcessor();
    bool write = true, read = true, made = true;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cpu-time") bench::UseThreadCpuTime(true);
        else if (a == "--read") write = false;
        else if (a == "--write") read = false;
        else if (a == "--anchor") g_anchorOnly = true, read = false;
        else if (a == "--folder-only") made = false;
        else if (a == "--keep" && i + 1 < argc) g_keepDir = argv[++i];
        else if (a == "--sizes") g_sizesOnly = g_anchorOnly = true, read = false;
        else if (a == "--runs" && i + 1 < argc) g_runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--ref-runs" && i + 1 < argc) g_refRuns = std::max(1, std::atoi(argv[++i]));
        else folder = a;
    }
    std::printf("%d runs each in turns (libpng and libspng writing: %d), %s time, medians\n", g_runs, g_refRuns,
                bench::ThreadCpuTime() ? "thread CPU" : "wall-clock");
    Table writing{{"MP", "ours ms", "ldf6 ms", "t/ldf6", "sz/ldf6", "sz/png6", "f10/ldf6", "t/png6", "sz/spng", "t/spng", "t75/100",
                   "t50/100", "t25/100", "s75/100", "s50/100", "s25/100"},
                  {"t/ldf6", "sz/png6", "f10/ldf6", "t75/100", "t50/100", "t25/100"},
                  {}};
    Table reading{{"MP", "png6 ms", "png6/png", "png6/spng", "ours ms", "ours/png", "ours/spng", "same"},
                  {"png6/png", "ours/png"},
                  {}};
    struct Picture {
        std::string name;
        HBITMAP bitmap;
    };
    auto each = [&](const std::function<void(const Picture&)>& work) {
        for (auto [name, make] : {std::pair{"photo-like (made here)", &Photo}, std::pair{"graphic (made here)", &Graphic}}) {
            if (!made) break;
            const HBITMAP b = make();
            work({name, b});
            DeleteObject(b);
        }
        for (const std::string& path : bench::PictureFiles(folder)) {
            const HBITMAP b = LoadPicture(path);
            const std::string name = path.substr(path.find_last_of('/') + 1);
            if (!b) {
                std::printf("%s: not a 24- or 32-bit picture\n", name.c_str());
                continue;
            }
            work({name, b});
            DeleteObject(b);
        }
    };
    if (write) {
        std::printf("\nWriting: ours at quality 100 / libdeflate level 6 on our filtered rows (ldf6), libpng level 6 "
                    "(png6), libspng level 6 (spng); our qualities 75, 50, 25 / our 100 (t time, sz/s size)\n");
        writing.Header();
        each([&](const Picture& p) { WriteLine(writing, p.name, p.bitmap); });
        writing.Summary();
    }
    if (read) {
        std::printf("\nReading libpng's level-6 file (png6) and ours: ours / libpng, ours / libspng; same: our "
                    "pixels equal libpng's\n");
        reading.Header();
        each([&](const Picture& p) { ReadLine(reading, p.name, p.bitmap); });
        reading.Summary();
    }
    return 0;
}
