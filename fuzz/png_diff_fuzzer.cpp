// Our PNG reader against libpng on the same bytes, in one process. Both
// must accept and give the same pixels exactly, or both refuse; anything
// else is a finding unless a known difference explains it. The reader's
// known differences from the reference are one table that imgconv's diff
// mode reads too (tests/conformance/png_reference_differences.h, the rows
// of the table "Against libpng" in imaging/formats/README.md). Besides
// them, pictures beyond the fuzzing size cap are passed over, and so are
// 16-bit ones, which the reference is not asked to decode.
// The reference's samples are turned into colours the way our sections
// hold them: grey scaled to 0..255, palette entries from its PLTE (black
// beyond it), transparency chunks left aside (as the table's row says),
// alpha blended over the bKGD colour (black without one) as
// (v a + (255 - a) bg) div 255; the background colour is read as libpng
// reads it, the first valid bKGD.
//
// Fuzzing builds skip the chunk and zlib check sums in our reader; the
// reference is told to skip them as well.
#include "imaging/formats/png_image.h"
#include "platform/dib_section.h"
#include "platform/streams.h"
#include "platform/unique_section.h"
#include "tests/conformance/png_reference_differences.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 18;

struct Rgb {
    uint8_t r, g, b;
};

struct Reference {
    bool decoded = false;
    std::string error;                  // the refusal's message
    std::vector<std::string> warnings;
    uint32_t width = 0, height = 0;
    int depth = 0, type = 0;
    std::vector<Rgb> pixels;
};

struct Context {
    const uint8_t* data;
    size_t size, at;
    Reference* ref;
    std::jmp_buf jump;
    // Here rather than beside the jump's target: their values must survive it.
    std::vector<uint8_t> image;
    std::vector<png_bytep> rows;
};

void OnError(png_structp png, png_const_charp message) {
    auto* c = static_cast<Context*>(png_get_error_ptr(png));
    c->ref->error = message;
    std::longjmp(c->jump, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    static_cast<Context*>(png_get_error_ptr(png))->ref->warnings.emplace_back(message);
}

void OnRead(png_structp png, png_bytep out, size_t n) {
    auto* c = static_cast<Context*>(png_get_io_ptr(png));
    if (c->size - c->at < n) png_error(png, "Read Error");
    std::memcpy(out, c->data + c->at, n);
    c->at += n;
}

uint8_t Blend(uint32_t v, uint32_t a, uint32_t bg) { return uint8_t((v * a + (255 - a) * bg) / 255); }

Reference DecodeReference(const uint8_t* data, size_t size) {
    Reference r;
    Context c{data, size, 0, &r, {}, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, OnError, OnWarning);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t>& image = c.image;
    std::vector<png_bytep>& rows = c.rows;
    if (setjmp(c.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        r.decoded = false;
        return r;
    }
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // The chunks our reader passes over are passed over here too: some
    // hold compressed data the reference would inflate at length.
    static const png_byte kIgnored[] = "cHRM\0gAMA\0iCCP\0sBIT\0sRGB\0tEXt\0zTXt\0iTXt\0tIME\0pHYs\0"
                                       "sPLT\0hIST\0oFFs\0pCAL\0sCAL\0sTER\0eXIf\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, int(sizeof kIgnored / 5));
    png_set_chunk_malloc_max(png, 1 << 20);
    png_set_read_fn(png, &c, OnRead);
    png_read_info(png, info);
    r.width = png_get_image_width(png, info);
    r.height = png_get_image_height(png, info);
    r.depth = png_get_bit_depth(png, info);
    r.type = png_get_color_type(png, info);
    if (uint64_t(r.width) * r.height > kMaxPixels || r.depth == 16) png_error(png, "skipped");
    if (r.depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    image.resize(rowBytes * r.height);
    rows.resize(r.height);
    for (uint32_t y = 0; y < r.height; ++y) rows[y] = image.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);

    Rgb palette[256] = {};
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &plte, &entries))
        for (int i = 0; i < entries && i < 256; ++i) palette[i] = {plte[i].red, plte[i].green, plte[i].blue};
    Rgb bg{0, 0, 0};
    uint8_t bgGrey = 0;
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background)) {
        bg = {uint8_t(background->red), uint8_t(background->green), uint8_t(background->blue)};
        bgGrey = uint8_t(background->gray);
    }
    const int maxGrey = (1 << r.depth) - 1;
    r.pixels.reserve(size_t(r.width) * r.height);
    for (uint32_t y = 0; y < r.height; ++y) {
        const uint8_t* p = rows[y];
        for (uint32_t x = 0; x < r.width; ++x) {
            switch (r.type) {
            case PNG_COLOR_TYPE_GRAY: {
                const uint8_t v = uint8_t(p[x] * 255 / maxGrey);
                r.pixels.push_back({v, v, v});
                break;
            }
            case PNG_COLOR_TYPE_PALETTE: r.pixels.push_back(palette[p[x]]); break;
            case PNG_COLOR_TYPE_RGB: r.pixels.push_back({p[3 * x], p[3 * x + 1], p[3 * x + 2]}); break;
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                const uint8_t v = Blend(p[2 * x], p[2 * x + 1], bgGrey);
                r.pixels.push_back({v, v, v});
                break;
            }
            default: {
                const uint8_t* q = p + 4 * x;
                r.pixels.push_back({Blend(q[0], q[3], bg.r), Blend(q[1], q[3], bg.g), Blend(q[2], q[3], bg.b)});
                break;
            }
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    r.decoded = true;
    return r;
}

struct Ours {
    TzalErrorCode error = EC_OK;
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
};

Ours DecodeOurs(const uint8_t* data, size_t size) {
    Ours o;
    TzalPNGImage reader;
    TzalImageInfo info;
    reader.SetImageInfo(&info);
    platform::TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    reader.LoadFromStream(&stream);
    o.error = reader.Error();
    const platform::UniqueSection section = reader.TakeSection();
    platform::DIBSECTION ds;
    if (!section || !platform::GetDIBSection(section.Get(), &ds)) return o;
    const int bits = ds.dsBmih.biBitCount;
    o.width = uint32_t(ds.dsBmih.biWidth);
    o.height = uint32_t(std::abs(ds.dsBmih.biHeight));
    platform::RGBQUAD table[256] = {};
    platform::GetDIBColorTable(section.Get(), 0, 256, table);
    const int64_t stride = platform::DibRowBytes(int32_t(o.width), bits);
    const auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    o.pixels.reserve(size_t(o.width) * o.height);
    for (uint32_t y = 0; y < o.height; ++y) {
        const uint8_t* row = base + (int64_t(o.height) - 1 - y) * stride;
        for (uint32_t x = 0; x < o.width; ++x) {
            if (bits <= 8) {
                const uint32_t bit = x * uint32_t(bits);
                const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                o.pixels.push_back({table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue});
            } else {
                const uint8_t* px = row + x * uint32_t(bits / 8);
                o.pixels.push_back({px[2], px[1], px[0]});
            }
        }
    }
    return o;
}

// Refusals of the reference that our reader need not share: the table's,
// and the reference's complaint about this harness's own calls to it.
bool StricterReference(const Reference& r, const pngref::ReferenceFacts& facts) {
    return pngref::ExplainReferenceRefusal(r.error, facts) ||
           r.error.find("invalid after png_start_read_image") != std::string::npos;
}

[[noreturn]] void Finding(const char* what, const Reference& r, const Ours& o) {
    std::fprintf(stderr, "PNG disagreement: %s (ours: error %d; reference: %s%s)\n", what, int(o.error),
                 r.decoded ? "decoded" : "refused: ", r.error.c_str());
    for (const std::string& w : r.warnings) std::fprintf(stderr, "  reference warning: %s\n", w.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetSectionByteCap(uint64_t(1) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Reference ref = DecodeReference(data, size);
    const Ours ours = DecodeOurs(data, size);
    if (ref.error == "skipped") return 0;
    const bool weAccept = ours.error == EC_OK;
    const pngref::ReferenceFacts facts = pngref::ReadReferenceFacts(data, size);
    if (!ref.decoded) {
        if (weAccept && !StricterReference(ref, facts)) Finding("only the reference refuses", ref, ours);
        return 0;
    }
    // The reference read on after a warning: its picture is not ours to match.
    if (pngref::ExplainWarnings(ref.warnings)) return 0;
    if (!weAccept) {
        // The fuzzing section cap.
        if (ours.error == EC_MEMORY) return 0;
        if (!pngref::ExplainOurRefusal(ours.error, facts)) Finding("only we refuse", ref, ours);
        return 0;
    }
    if (ours.width != ref.width || ours.height != ref.height) Finding("sizes differ", ref, ours);
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        const Rgb a = ours.pixels[i], b = ref.pixels[i];
        if (a.r != b.r || a.g != b.g || a.b != b.b) Finding("pixels differ", ref, ours);
    }
    return 0;
}
