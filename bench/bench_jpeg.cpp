// JPEG speed against libjpeg-turbo, in the same run on the same data, ours
// and theirs in turns, in rounds (bench::AlternateRounds: --runs rounds;
// the decodes of all pictures in the same rounds, the encodes of each
// picture in rounds of their own). Each line gives each side's min /
// tenth / median time per call (a tenth of the timings are faster than
// tenth) and, in brackets, its fast time (the mean of its fastest third);
// the ratio is that of the fast times.
//
// taskset -c N bench_jpeg [--cpu-time] [--runs N] [--only KIND,...] [--small-pages] [--no-fresh] [FOLDER]
//
// Pictures: a 12-megapixel photo-like picture made here, and every .jpg, .jpeg
// and .png of FOLDER: real photographs and renders, such as the wallpapers of
// Debian's plasma-workspace-wallpapers, mate-backgrounds and ukui-wallpapers
// (apt-get download PACKAGE; dpkg -x the package; the pictures are under
// usr/share/wallpapers/*/contents/images/ and usr/share/backgrounds/).
// Each picture is coded by libjpeg-turbo at quality 90 as cjpeg codes it:
// baseline 4:2:0, and progressive (jpeg_simple_progression) 4:4:4, 4:2:2
// and 4:2:0; a .jpg or .jpeg is also read as it comes.
//
// Equal settings: libjpeg-turbo decodes with box chroma upsampling
// (do_fancy_upsampling off), as ours does, into memory from the same
// large-block allocator as our sections. Its own buffers (the whole-image
// coefficient arrays of a progressive frame, the encoder's optimisation
// buffer) come from malloc: the bench runs itself again with
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1, so that those lie in huge pages
// as our large blocks do, unless --small-pages is given. The faults
// column shows minor page faults per call of each side. Encoders are
// compared at equal file size: libjpeg-turbo's quality is the one whose
// file comes closest to ours at quality 90 (the two quality scales
// differ), 4:2:0 with optimised tables as ours.
//
// First calls: a program meets a codec's first calls, not settled ones.
// For every picture and comparison each side's first ten calls are timed
// in a fresh process of their own (this program run again with
// --first-calls, given the file or the raw pixels through a temporary
// file, so that nothing of the other side or of reading the pictures has
// warmed its memory): ours as a program runs it, without the tunable,
// libjpeg-turbo with it, each in three processes (see TimeFresh). The table of them gives each side's cold call (the
// first) and the median of the ten, their ratio, and the settled ratio of
// the rounds beside it; --no-fresh leaves it out.
//
// --cpu-time measures the thread's CPU time instead of wall-clock time.
// --only takes comparisons by the start of their names (decode-file,
// decode-base-420, decode-prog-444, decode-prog-422, decode-prog-420,
// encode-base, encode-prog), e.g. --only decode-prog,encode.
// The end of the output is a table of ratios per picture, then for each
// comparison its min / median / max and worst picture, and on the last
// line the worst ratio of all.
// "hashes" / "profile-*" as the first word: see main().
#include "bench/bench_support.h"
#include "imaging/formats/jpeg_image.h"
#include "imaging/model/image.h"
#include "platform/dib_section.h"
#include "platform/large_memory.h"
#include "platform/streams.h"

#include <jpeglib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kQuality = 90;
int g_runs = 21;

// A picture as top-down blue-green-red rows without padding.
struct Picture {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    std::vector<uint8_t> file;  // the .jpg or .jpeg as it came, if any
};

// Smooth shapes, edges and a little sensor noise: content that compresses
// like a photograph (about 1.5 to 2 bits per pixel at quality 90).
Picture MakePhoto() {
    Picture p{"photo-like 4000x3000", 4000, 3000, {}, {}};
    p.bgr.resize(size_t(p.width) * p.height * 3);
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const float base = 120 + 70 * std::sin(x * 0.004f) * std::cos(y * 0.006f) + 25 * std::sin((x + y) * 0.03f);
            const bool stripe = ((x / 97) + (y / 61)) % 5 == 0;
            for (int c = 0; c < 3; ++c) {
                float v = base + 30 * std::sin(x * 0.01f * (c + 1) + y * 0.002f) + noise(rng);
                if (stripe) v = 255 - v * 0.7f;
                p.bgr[(size_t(y) * p.width + x) * 3 + c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
            }
        }
    return p;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture file read by our own readers; false unless it is 24 or 32 bits.
bool LoadPicture(const std::string& path, Picture& p) {
    TzalImage image;
    image.FileOpen(path);
    if (image.Empty() || (image.BitCount() != 24 && image.BitCount() != 32)) return false;
    p.width = image.Width();
    p.height = image.Height();
    p.bgr.resize(size_t(p.width) * p.height * 3);
    const int step = image.BitCount() / 8;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = image.ScanLine(y);
        uint8_t* out = &p.bgr[size_t(y) * p.width * 3];
        for (int x = 0; x < p.width; ++x) std::memcpy(out + x * 3, row + x * step, 3);
    }
    if (bench::IsJpegName(path)) p.file = ReadBytes(path);
    char name[512];
    std::snprintf(name, sizeof name, "%s %dx%d", path.substr(path.find_last_of('/') + 1).c_str(), p.width, p.height);
    p.name = name;
    return true;
}

// Luma sampling factors of the chroma layouts.
struct Layout {
    int h, v;
};
constexpr Layout k420{2, 2}, k422{2, 1}, k444{1, 1};

struct TurboOptions {
    int quality = kQuality;
    bool progressive = false;
    Layout layout = k420;
    bool optimize = false;
};

std::vector<uint8_t> TurboEncode(const Picture& p, const TurboOptions& o) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(p.width);
    c.image_height = JDIMENSION(p.height);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    c.comp_info[0].h_samp_factor = o.layout.h;
    c.comp_info[0].v_samp_factor = o.layout.v;
    c.optimize_coding = o.optimize ? TRUE : FALSE;
    if (o.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&p.bgr[size_t(c.next_scanline) * p.width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

// Into a new buffer each time, as a reader that returns a new image must,
// from the same allocator as our sections (so page-fault costs match),
// with box chroma upsampling as ours.
void TurboDecode(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    const size_t stride = size_t(platform::DibRowBytes(int32_t(d.output_width), 24));
    auto* bgr = static_cast<uint8_t*>(platform::AllocateLarge(stride * d.output_height));
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = bgr + size_t(d.output_scanline) * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    platform::FreeLarge(bgr);
}

uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// With `hash`, a hash of the decoded pixels (to see that a faster decoder
// gives the same pixels as before). The stream is made once by the
// caller, so that copying the file is not counted.
bool OurDecode(platform::TMemoryStream& stream, uint64_t* hash = nullptr) {
    TzalJPEGImage image;
    stream.SetPosition(0);
    image.LoadFromStream(&stream);
    const bool ok = image.Error() == EC_OK;
    const platform::UniqueSection section = image.TakeSection();
    if (hash) {
        platform::DIBSECTION ds;
        *hash = 0;
        if (platform::GetDIBSection(section.Get(), &ds))
            *hash = Fnv(static_cast<const uint8_t*>(ds.dsBm.bmBits), size_t(ds.dsBm.bmWidthBytes) * ds.dsBm.bmHeight);
    }
    return ok;
}
bool OurDecode(const std::vector<uint8_t>& bytes, uint64_t* hash = nullptr) {
    platform::TMemoryStream stream(bytes);
    return OurDecode(stream, hash);
}

platform::HBITMAP MakeSection(const Picture& p) {
    platform::BITMAPINFO info{};
    info.bmiHeader.biWidth = p.width;
    info.bmiHeader.biHeight = p.height;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const platform::HBITMAP h = platform::CreateDIBSection(&info, &bits);
    const size_t stride = size_t(platform::DibRowBytes(p.width, 24));
    for (int y = 0; y < p.height; ++y)
        std::copy_n(&p.bgr[size_t(y) * p.width * 3], size_t(p.width) * 3,
                    static_cast<uint8_t*>(bits) + (p.height - 1 - y) * stride);
    return h;
}

std::vector<uint8_t> OurEncodeBytes(platform::HBITMAP h, bool progressive, int quality = kQuality,
                                    int sampling = 1) {
    TzalJPEGImage image;
    image.SetQuality(uint16_t(quality));
    image.SetJPEGSampling(uint8_t(sampling));
    image.SetCompression(progressive ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
    platform::TMemoryStream stream;
    // SaveToStream describes the handle it is given through SaveToFile;
    // here the section is handed over the same way.
    struct Access : TzalJPEGImage {
        void Use(platform::HBITMAP h) { dibHandle_ = h; }
    };
    static_cast<Access&>(image).Use(h);
    image.SaveToStream(&stream);
    return image.Error() == EC_OK ? stream.Bytes() : std::vector<uint8_t>{};
}

size_t OurEncode(platform::HBITMAP h, bool progressive, uint64_t* hash = nullptr) {
    const std::vector<uint8_t> bytes = OurEncodeBytes(h, progressive);
    if (hash) *hash = Fnv(bytes.data(), bytes.size());
    return bytes.size();
}

// libjpeg-turbo's quality whose file (4:2:0, optimised tables) comes
// closest to the given size.
int TurboQualityForSize(const Picture& p, bool progressive, size_t size) {
    int lo = 1, hi = 100;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (TurboEncode(p, {mid, progressive, k420, true}).size() <= size)
            lo = mid;
        else
            hi = mid - 1;
    }
    const size_t below = TurboEncode(p, {lo, progressive, k420, true}).size();
    if (lo < 100) {
        const size_t above = TurboEncode(p, {lo + 1, progressive, k420, true}).size();
        if (above - size < size - std::min(size, below)) return lo + 1;
    }
    return lo;
}

// ---- First calls in fresh processes ---------------------------------------

constexpr const char* kHugeTunable = "glibc.malloc.hugetlb=1";
std::string g_tunables;  // as this program was started, without kHugeTunable
std::string g_turboTunables;  // the same with it, unless --small-pages
bool g_fresh = true;
std::string g_tempDir;

struct FreshResult {
    std::string picture, kind;
    bench::FirstCalls ours, turbo;
};
std::vector<FreshResult> g_freshResults;

std::string TempFile(const uint8_t* data, size_t size) {
    static int count = 0;
    const std::string path = g_tempDir + "/" + std::to_string(count++);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

// Each side's first calls of one comparison, each in a process of its own
// (arguments after "--first-calls SIDE"): ours without the tunable, as a
// program runs, libjpeg-turbo with it. On a machine shared with others one
// process's ten calls can meet a busy moment: each side runs in
// kFreshProcesses processes in turns, and the median of their cold calls
// and of their medians stands for it.
constexpr int kFreshProcesses = 3;

void TimeFresh(const std::string& picture, const std::string& kind, const std::vector<std::string>& arguments) {
    if (!g_fresh) return;
    auto run = [&](const char* side, const std::string& tunables) {
        std::vector<std::string> a{"--first-calls", side};
        a.insert(a.end(), arguments.begin(), arguments.end());
        if (bench::ThreadCpuTime()) a.push_back("--cpu-time");
        return bench::FirstCallsInFreshProcess(a, tunables);
    };
    std::vector<double> cold[2], median[2];
    for (int i = 0; i < kFreshProcesses; ++i)
        for (int side = 0; side < 2; ++side) {
            const bench::FirstCalls f = side == 0 ? run("ours", g_tunables) : run("turbo", g_turboTunables);
            cold[side].push_back(f.coldMs);
            median[side].push_back(f.medianMs);
        }
    auto mid = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    g_freshResults.push_back({picture, kind, {mid(cold[0]), mid(median[0])}, {mid(cold[1]), mid(median[1])}});
}

// The side of --first-calls: SIDE decode FILE, or SIDE encode FILE WIDTH
// HEIGHT PROGRESSIVE TURBO-QUALITY with FILE the raw rows; --cpu-time last
// when given.
int RunFirstCalls(std::vector<std::string> a) {
    if (!a.empty() && a.back() == "--cpu-time") {
        bench::UseThreadCpuTime(true);
        a.pop_back();
    }
    if (a.size() < 3) return 2;
    const bool ours = a[0] == "ours";
    std::vector<uint8_t> bytes = ReadBytes(a[2]);
    if (a[1] == "decode") {
        platform::TMemoryStream stream(bytes);
        bench::PrintFirstCalls(bench::TimeFirstCalls([&] {
            if (ours) OurDecode(stream);
            else TurboDecode(bytes);
        }));
        return 0;
    }
    if (a[1] != "encode" || a.size() < 7) return 2;
    Picture p{"", std::atoi(a[3].c_str()), std::atoi(a[4].c_str()), std::move(bytes), {}};
    const bool progressive = a[5] == "1";
    const int quality = std::atoi(a[6].c_str());
    if (ours) {
        const platform::HBITMAP h = MakeSection(p);
        bench::PrintFirstCalls(bench::TimeFirstCalls([&] { OurEncode(h, progressive); }));
        platform::DeleteObject(h);
    } else {
        bench::PrintFirstCalls(bench::TimeFirstCalls([&] { TurboEncode(p, {quality, progressive, k420, true}); }));
    }
    return 0;
}

// Every ratio measured, for the summary at the end.
struct Result {
    std::string picture, kind;
    double ratio;
};
std::vector<Result> g_results;
std::vector<std::string> g_only;  // comparisons to run, by the start of their names

bool Wanted(const std::string& kind) {
    if (g_only.empty()) return true;
    for (const std::string& w : g_only)
        if (kind.rfind(w, 0) == 0) return true;
    return false;
}

void Record(const std::string& picture, const std::string& kind, const std::string& what,
            const bench::Comparison& c) {
    bench::Report("  " + what, c);
    if (c.ratio > 0) g_results.push_back({picture, kind, c.ratio});
}

// One file to decode, kept until the decodes of all pictures have been
// timed in the same rounds.
struct DecodeCase {
    std::string picture, kind, what;
    std::vector<uint8_t> bytes;
    platform::TMemoryStream stream;

    DecodeCase(std::string p, std::string k, std::string w, std::vector<uint8_t> b)
        : picture(std::move(p)), kind(std::move(k)), what(std::move(w)), bytes(std::move(b)), stream(bytes) {}
};
std::vector<std::unique_ptr<DecodeCase>> g_decodes;

void AddDecode(const std::string& picture, const std::string& kind, const std::string& what,
               std::vector<uint8_t> bytes) {
    if (!Wanted(kind)) return;
    auto c = std::make_unique<DecodeCase>(picture, kind, what, std::move(bytes));
    if (!OurDecode(c->stream)) {
        std::printf("  %-44s our reader failed: %s\n", what.c_str(), picture.c_str());
        return;
    }
    TimeFresh(picture, kind, {"decode", TempFile(c->bytes.data(), c->bytes.size())});
    g_decodes.push_back(std::move(c));
}

// Every picture's decodes in turns and in rounds (bench::AlternateRounds),
// so that each meets the machine in all the states the run passes through.
void CompareDecodes() {
    std::vector<bench::Sides> sides;
    for (const auto& c : g_decodes) {
        DecodeCase* d = c.get();
        sides.push_back({[d] { OurDecode(d->stream); }, [d] { TurboDecode(d->bytes); }});
    }
    const std::vector<bench::Comparison> results = bench::AlternateRounds(sides, g_runs);
    std::string picture;
    for (size_t i = 0; i < results.size(); ++i) {
        const DecodeCase& d = *g_decodes[i];
        if (d.picture != picture) std::printf("== %s\n", d.picture.c_str());
        picture = d.picture;
        Record(d.picture, d.kind, d.what, results[i]);
    }
}

// Encodes need the whole picture in memory: each picture's are timed in
// rounds of their own, while it is loaded.
void CompareEncode(const Picture& p, bool progressive) {
    const std::string kind = progressive ? "encode-prog" : "encode-base";
    if (!Wanted(kind)) return;
    const platform::HBITMAP h = MakeSection(p);
    const size_t oursSize = OurEncode(h, progressive);
    const int quality = TurboQualityForSize(p, progressive, oursSize);
    const size_t turboSize = TurboEncode(p, {quality, progressive, k420, true}).size();
    TimeFresh(p.name, kind,
              {"encode", TempFile(p.bgr.data(), p.bgr.size()), std::to_string(p.width), std::to_string(p.height),
               progressive ? "1" : "0", std::to_string(quality)});
    const bench::Comparison c = bench::AlternateRounds([&] { OurEncode(h, progressive); },
                                                       [&] { TurboEncode(p, {quality, progressive, k420, true}); },
                                                       g_runs);
    char what[160];
    std::snprintf(what, sizeof what, "encode %s %zu vs %zu bytes (q%d)", progressive ? "progressive" : "baseline",
                  oursSize, turboSize, quality);
    Record(p.name, kind, what, c);
    platform::DeleteObject(h);
}

void AddPicture(const Picture& p) {
    const bool encodes = Wanted("encode-base") || Wanted("encode-prog");
    if (encodes) std::printf("== %s\n", p.name.c_str());
    if (!p.file.empty()) AddDecode(p.name, "decode-file", "decode the file as it came", p.file);
    struct Variant {
        const char* kind;
        const char* what;
        bool progressive;
        Layout layout;
    };
    for (const Variant& v : {Variant{"decode-base-420", "decode baseline 4:2:0", false, k420},
                             Variant{"decode-prog-444", "decode progressive 4:4:4", true, k444},
                             Variant{"decode-prog-422", "decode progressive 4:2:2", true, k422},
                             Variant{"decode-prog-420", "decode progressive 4:2:0", true, k420}})
        if (Wanted(v.kind)) AddDecode(p.name, v.kind, v.what, TurboEncode(p, {kQuality, v.progressive, v.layout, false}));
    CompareEncode(p, false);
    CompareEncode(p, true);
}

// The ratios of every picture in a table, each comparison's spread and
// worst picture, and the worst ratio of all last.
void PrintSummary() {
    bench::RatioTable table;
    for (const char* k : {"decode-file", "decode-base-420", "decode-prog-444", "decode-prog-422", "decode-prog-420",
                          "encode-base", "encode-prog"})
        for (const Result& r : g_results)
            if (r.kind == k) table.Add(r.picture, r.kind, r.ratio);
    table.Print("libjpeg-turbo");
    if (g_freshResults.empty()) return;
    // Worst first-ten ratio last.
    std::vector<FreshResult> rows = g_freshResults;
    auto ratio = [](const FreshResult& r) { return r.turbo.medianMs > 0 ? r.ours.medianMs / r.turbo.medianMs : 0.0; };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const FreshResult& a, const FreshResult& b) { return ratio(a) < ratio(b); });
    std::printf("\n== first calls of a fresh process, ours / libjpeg-turbo: the cold call, the median of the first "
                "ten, their ratio; the settled ratio of the rounds\n%-36s %-16s %17s %17s %7s %8s\n",
                "picture", "comparison", "cold ms", "first ten ms", "ratio", "settled");
    for (const FreshResult& r : rows) {
        double settled = 0;
        for (const Result& s : g_results)
            if (s.picture == r.picture && s.kind == r.kind) settled = s.ratio;
        std::printf("%-36.36s %-16s %8.2f %8.2f %8.2f %8.2f %7.3f %8.3f\n", r.picture.c_str(), r.kind.c_str(),
                    r.ours.coldMs, r.turbo.coldMs, r.ours.medianMs, r.turbo.medianMs, ratio(r), settled);
    }
}

// Hashes of our decoded pixels and encoded files, which a faster codec
// must leave unchanged; with a folder, also of its pictures decoded as they
// came, as baseline 4:2:0 and as progressive 4:4:4 and 4:2:0, and of our
// baseline and progressive files of them.
void PrintHashes(const Picture& photo, const std::string& folder) {
    const auto baseline = TurboEncode(photo, {kQuality, false, k420, false});
    const auto progressive = TurboEncode(photo, {kQuality, true, k420, false});
    const platform::HBITMAP h = MakeSection(photo);
    uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    OurDecode(baseline, &a);
    OurDecode(progressive, &b);
    OurEncode(h, false, &c);
    OurEncode(h, true, &d);
    // Our own files read back, for the writer's sampling and tables.
    OurDecode(OurEncodeBytes(h, false), &e);
    OurDecode(OurEncodeBytes(h, true), &f);
    // Small pictures of every pixel layout, sampling and mode: one hash
    // over their files and the pixels read back from them.
    uint64_t g = 1469598103934665603ull;
    for (int bits : {8, 24, 32})
        for (bool greyRamp : {true, false}) {
            if (bits != 8 && greyRamp) continue;
            for (int size : {0, 1}) {
                const int w = size ? 61 : 16, hgt = size ? 47 : 16;
                platform::BITMAPINFO info{};
                info.bmiHeader.biWidth = w;
                info.bmiHeader.biHeight = hgt;
                info.bmiHeader.biBitCount = uint16_t(bits);
                for (int i = 0; i < 256; ++i)
                    info.bmiColors[i] = greyRamp ? platform::RGBQUAD{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0}
                                                 : platform::RGBQUAD{uint8_t(i * 7), uint8_t(i * 13), uint8_t(i), 0};
                void* bitsPtr = nullptr;
                const platform::HBITMAP sh = platform::CreateDIBSection(&info, &bitsPtr);
                const size_t stride = size_t(platform::DibRowBytes(w, bits));
                for (int y = 0; y < hgt; ++y)
                    for (size_t x = 0; x < stride; ++x)
                        static_cast<uint8_t*>(bitsPtr)[y * stride + x] =
                            photo.bgr[(size_t(y) * photo.width * 3 + x * 5) % photo.bgr.size()];
                for (int sampling : {0, 1, 2})
                    for (int quality : {15, 40, 60, 90})
                        for (bool p : {false, true}) {
                            const std::vector<uint8_t> bytes = OurEncodeBytes(sh, p, quality, sampling);
                            g = Fnv(bytes.data(), bytes.size(), g);
                            uint64_t pixels = 0;
                            OurDecode(bytes, &pixels);
                            g = Fnv(reinterpret_cast<const uint8_t*>(&pixels), 8, g);
                        }
                platform::DeleteObject(sh);
            }
        }
    std::printf("layouts %016llx\n", (unsigned long long)g);
    std::printf("decode baseline %016llx progressive %016llx\nencode baseline %016llx progressive %016llx\n"
                "decode of ours %016llx %016llx\n",
                (unsigned long long)a, (unsigned long long)b, (unsigned long long)c, (unsigned long long)d,
                (unsigned long long)e, (unsigned long long)f);
    platform::DeleteObject(h);
    for (const std::string& path : bench::PictureFiles(folder)) {
        Picture p;
        if (!LoadPicture(path, p)) continue;
        uint64_t file = 0, base = 0, prog = 0, prog420 = 0, encBase = 0, encProg = 0;
        if (!p.file.empty()) OurDecode(p.file, &file);
        OurDecode(TurboEncode(p, {kQuality, false, k420, false}), &base);
        OurDecode(TurboEncode(p, {kQuality, true, k444, false}), &prog);
        OurDecode(TurboEncode(p, {kQuality, true, k420, false}), &prog420);
        const platform::HBITMAP section = MakeSection(p);
        OurEncode(section, false, &encBase);
        OurEncode(section, true, &encProg);
        platform::DeleteObject(section);
        std::printf("%s: file %016llx baseline %016llx progressive %016llx %016llx encode %016llx %016llx\n",
                    p.name.c_str(), (unsigned long long)file, (unsigned long long)base, (unsigned long long)prog,
                    (unsigned long long)prog420, (unsigned long long)encBase, (unsigned long long)encProg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--first-calls") return RunFirstCalls({args.begin() + 1, args.end()});
    const bool smallPages = std::find(args.begin(), args.end(), "--small-pages") != args.end();
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool hugeMalloc = tunables && std::strstr(tunables, "glibc.malloc.hugetlb=1");
    if (!smallPages && !hugeMalloc) {
        // The tunable is read when the process starts: start again with it.
        const std::string value =
            std::string(tunables && *tunables ? tunables : "") + (tunables && *tunables ? ":" : "") + "glibc.malloc.hugetlb=1";
        setenv("GLIBC_TUNABLES", value.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("bench_jpeg: cannot run itself again");
        return 1;
    }
    bench::PrintProcessor();
    std::string folder, mode;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--cpu-time") bench::UseThreadCpuTime(true);
        else if (args[i] == "--small-pages") continue;
        else if (args[i] == "--no-fresh") g_fresh = false;
        else if (args[i] == "--only" && i + 1 < args.size()) {
            std::string list = args[++i];
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) g_only.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (args[i] == "--runs" && i + 1 < args.size()) g_runs = std::max(1, std::atoi(args[++i].c_str()));
        else if (args[i] == "hashes" || args[i].rfind("profile-", 0) == 0) mode = args[i];
        else folder = args[i];
    }
    const Picture photo = MakePhoto();
    // "hashes": see PrintHashes. "profile-decode" / "profile-progressive" /
    // "profile-encode" / "profile-encode-progressive": ours only, for a
    // profiler, with the min and median time; on the first picture of FOLDER when
    // one is given.
    if (mode == "hashes") {
        PrintHashes(photo, folder);
        return 0;
    }
    if (!mode.empty()) {
        Picture picked;
        for (const std::string& path : bench::PictureFiles(folder))
            if (LoadPicture(path, picked)) break;
        const Picture& subject = picked.width > 0 ? picked : photo;
        const auto baseline = TurboEncode(subject, {kQuality, false, k420, false});
        const auto progressive = TurboEncode(subject, {kQuality, true, k444, false});
        platform::TMemoryStream base(baseline), prog(progressive);
        const platform::HBITMAP h = MakeSection(subject);
        const bench::Timing t = bench::Alternate([&] {
            if (mode == "profile-decode") OurDecode(base);
            if (mode == "profile-progressive") OurDecode(prog);
            if (mode == "profile-encode") OurEncode(h, false);
            if (mode == "profile-encode-progressive") OurEncode(h, true);
        }, [] {}, g_runs).first;
        std::printf("%s: ours %.1f / %.1f ms (min / median)\n", mode.c_str(), t.minMs, t.medianMs);
        platform::DeleteObject(h);
        return 0;
    }
    // The tunables as the program was started, for ours in a fresh process.
    g_tunables = tunables ? tunables : "";
    for (size_t at; (at = g_tunables.find(kHugeTunable)) != std::string::npos;) {
        g_tunables.erase(at, std::strlen(kHugeTunable));
        if (at < g_tunables.size() && g_tunables[at] == ':') g_tunables.erase(at, 1);
        else if (at > 0 && g_tunables[at - 1] == ':') g_tunables.erase(at - 1, 1);
    }
    g_turboTunables = smallPages && !hugeMalloc ? g_tunables
                                                : g_tunables + (g_tunables.empty() ? "" : ":") + kHugeTunable;
    char temp[] = "/tmp/bench_jpeg.XXXXXX";
    if (g_fresh && mkdtemp(temp)) g_tempDir = temp;
    else g_fresh = false;
    std::printf("ours / libjpeg-turbo, %d rounds, %s time, libjpeg-turbo's own buffers in %s pages\n",
                g_runs, bench::ThreadCpuTime() ? "thread CPU" : "wall-clock", smallPages && !hugeMalloc ? "4 KB" : "huge");
    AddPicture(photo);
    for (const std::string& path : bench::PictureFiles(folder)) {
        Picture p;
        if (LoadPicture(path, p))
            AddPicture(p);
        else
            std::printf("== %s: not a 24- or 32-bit picture\n", path.c_str());
    }
    CompareDecodes();
    PrintSummary();
    if (!g_tempDir.empty()) std::filesystem::remove_all(g_tempDir);
    return 0;
}
