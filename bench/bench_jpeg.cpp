// JPEG speed against libjpeg-turbo, in the same run on the same data: a
// 12-megapixel 4:2:0 photo-like picture, baseline and progressive decoding
// (its default SIMD decoder), and encoding (against its two-pass optimised
// encoder, the equivalent of cjpeg -optimize), ours and theirs in turns.
// Prints the median times and our time divided by theirs.
#include "imaging/formats/jpeg_image.h"
#include "platform/dib_section.h"
#include "platform/large_memory.h"
#include "platform/streams.h"

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <time.h>
#include <utility>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000, kQuality = 90, kRuns = 7;

// With --cpu-time the thread's CPU time is measured instead of wall-clock
// time: steadier on a loaded machine, where the thread waits for a core.
bool g_cpuTime = false;

double NowMs() {
    if (!g_cpuTime) return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double MedianMs(const std::function<void()>& fn) {
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        const double a = NowMs();
        fn();
        t.push_back(NowMs() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Ours and theirs in turns, so that a change in the machine's load during
// the measurement weighs on both alike; the median time of each.
std::pair<double, double> PairedMedianMs(const std::function<void()>& ours, const std::function<void()>& theirs) {
    std::vector<double> a, b;
    for (int i = 0; i < kRuns; ++i) {
        double t = NowMs();
        ours();
        a.push_back(NowMs() - t);
        t = NowMs();
        theirs();
        b.push_back(NowMs() - t);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// Smooth shapes, edges and a little sensor noise: content that compresses
// like a photograph (about 1.5 to 2 bits per pixel at quality 90).
std::vector<uint8_t> MakePhoto() {
    std::vector<uint8_t> bgr(size_t(kW) * kH * 3);
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float base = 120 + 70 * std::sin(x * 0.004f) * std::cos(y * 0.006f) + 25 * std::sin((x + y) * 0.03f);
            const bool stripe = ((x / 97) + (y / 61)) % 5 == 0;
            for (int c = 0; c < 3; ++c) {
                float v = base + 30 * std::sin(x * 0.01f * (c + 1) + y * 0.002f) + noise(rng);
                if (stripe) v = 255 - v * 0.7f;
                bgr[(size_t(y) * kW + x) * 3 + c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
            }
        }
    return bgr;
}

std::vector<uint8_t> TurboEncode(const std::vector<uint8_t>& bgr, bool progressive, bool optimize) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kW;
    c.image_height = kH;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    c.optimize_coding = optimize ? TRUE : FALSE;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&bgr[size_t(c.next_scanline) * kW * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

// Into a new buffer each time, as a reader that returns a new image must,
// from the same allocator as our sections (so page-fault costs match).
void TurboDecode(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t stride = size_t(platform::DibRowBytes(d.output_width, 24));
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
// gives the same pixels as before).
bool OurDecode(const std::vector<uint8_t>& bytes, uint64_t* hash = nullptr) {
    TzalJPEGImage image;
    platform::TMemoryStream stream(bytes);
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

platform::HBITMAP MakeSection(const std::vector<uint8_t>& bgr) {
    platform::BITMAPINFO info{};
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = kH;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const platform::HBITMAP h = platform::CreateDIBSection(&info, &bits);
    const size_t stride = size_t(platform::DibRowBytes(kW, 24));
    for (int y = 0; y < kH; ++y)
        std::copy_n(&bgr[size_t(y) * kW * 3], size_t(kW) * 3, static_cast<uint8_t*>(bits) + (kH - 1 - y) * stride);
    return h;
}

size_t OurEncode(platform::HBITMAP h, bool progressive, uint64_t* hash = nullptr) {
    TzalJPEGImage image;
    image.SetQuality(kQuality);
    image.SetJPEGSampling(1);
    image.SetCompression(progressive ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
    platform::TMemoryStream stream;
    // SaveToStream describes the handle it is given through SaveToFile;
    // here the section is handed over the same way.
    struct Access : TzalJPEGImage {
        void Use(platform::HBITMAP h) { dibHandle_ = h; }
    };
    static_cast<Access&>(image).Use(h);
    image.SaveToStream(&stream);
    if (hash) *hash = Fnv(stream.Bytes().data(), stream.Bytes().size());
    return image.Error() == EC_OK ? stream.Bytes().size() : 0;
}

void Report(const char* what, double ours, double theirs, double limit) {
    std::printf("%-28s ours %8.1f ms   libjpeg-turbo %8.1f ms   ratio %5.2f (target <= %.1f)\n", what, ours, theirs,
                ours / theirs, limit);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<uint8_t> photo = MakePhoto();
    const auto baseline = TurboEncode(photo, false, false);
    const auto progressive = TurboEncode(photo, true, false);
    if (argc > 1 && std::string(argv[1]) == "--cpu-time") {
        g_cpuTime = true;
        --argc;
        ++argv;
    }
    // "profile-decode" / "profile-progressive" / "profile-encode" / "profile-encode-progressive":
    // ours only, for a profiler, with the median time.
    // "hashes": hashes of our decoded pixels and encoded files, which a
    // faster codec must leave unchanged.
    if (argc > 1) {
        const std::string what = argv[1];
        const platform::HBITMAP h = MakeSection(photo);
        if (what == "hashes") {
            uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
            OurDecode(baseline, &a);
            OurDecode(progressive, &b);
            OurEncode(h, false, &c);
            OurEncode(h, true, &d);
            // Our own files read back, for the writer's sampling and tables.
            const auto ours = [&](bool p) {
                TzalJPEGImage image;
                image.SetQuality(kQuality);
                image.SetJPEGSampling(1);
                image.SetCompression(p ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
                platform::TMemoryStream stream;
                struct Access : TzalJPEGImage {
                    void Use(platform::HBITMAP h) { dibHandle_ = h; }
                };
                static_cast<Access&>(image).Use(h);
                image.SaveToStream(&stream);
                return stream.Bytes();
            };
            OurDecode(ours(false), &e);
            OurDecode(ours(true), &f);
            // Small pictures of every pixel layout, sampling and mode: one
            // hash over their files and the pixels read back from them.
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
                                static_cast<uint8_t*>(bitsPtr)[y * stride + x] = photo[(size_t(y) * kW * 3 + x * 5) % photo.size()];
                        for (int sampling : {0, 1, 2})
                            for (int quality : {15, 40, 60, 90})
                                for (bool p : {false, true}) {
                                    TzalJPEGImage image;
                                    image.SetQuality(uint16_t(quality));
                                    image.SetJPEGSampling(uint8_t(sampling));
                                    image.SetCompression(p ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
                                    platform::TMemoryStream stream;
                                    struct Access : TzalJPEGImage {
                                        void Use(platform::HBITMAP h) { dibHandle_ = h; }
                                    };
                                    static_cast<Access&>(image).Use(sh);
                                    image.SaveToStream(&stream);
                                    g = Fnv(stream.Bytes().data(), stream.Bytes().size(), g);
                                    uint64_t pixels = 0;
                                    OurDecode(stream.Bytes(), &pixels);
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
        }
        if (what.rfind("profile-", 0) == 0) {
            const double ms = MedianMs([&] {
                if (what == "profile-decode") OurDecode(baseline);
                if (what == "profile-progressive") OurDecode(progressive);
                if (what == "profile-encode") OurEncode(h, false);
                if (what == "profile-encode-progressive") OurEncode(h, true);
            });
            std::printf("%s: ours %.1f ms\n", what.c_str(), ms);
        }
        platform::DeleteObject(h);
        return 0;
    }
    std::printf("12 MP 4:2:0 quality %d: baseline %zu bytes, progressive %zu bytes (%s time)\n", kQuality,
                baseline.size(), progressive.size(), g_cpuTime ? "thread CPU" : "wall-clock");
    if (!OurDecode(baseline) || !OurDecode(progressive)) {
        std::printf("decoding failed\n");
        return 1;
    }
    const auto [oursBase, turboBase] =
        PairedMedianMs([&] { OurDecode(baseline); }, [&] { TurboDecode(baseline); });
    const auto [oursProg, turboProg] =
        PairedMedianMs([&] { OurDecode(progressive); }, [&] { TurboDecode(progressive); });
    Report("decode baseline", oursBase, turboBase, 1.5);
    Report("decode progressive", oursProg, turboProg, 2.0);

    const platform::HBITMAP h = MakeSection(photo);
    std::printf("our baseline file %zu bytes, progressive %zu bytes\n", OurEncode(h, false), OurEncode(h, true));
    const auto [oursEnc, turboEnc] =
        PairedMedianMs([&] { OurEncode(h, false); }, [&] { TurboEncode(photo, false, true); });
    Report("encode (optimised tables)", oursEnc, turboEnc, 2.0);
    const auto [oursEncP, turboEncP] =
        PairedMedianMs([&] { OurEncode(h, true); }, [&] { TurboEncode(photo, true, true); });
    Report("encode progressive", oursEncP, turboEncP, 2.0);
    platform::DeleteObject(h);
    return 0;
}
