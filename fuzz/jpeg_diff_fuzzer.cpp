// Our JPEG reader against libjpeg-turbo on the same bytes, in one process.
// Both must accept and give the same picture (within the decoding bound of
// the conformance sweep), or both refuse; anything else is a finding
// unless a known difference below explains it (the reader's deliberate
// differences, with where and why, are the table "The JPEG reader's
// deliberate differences" in imaging/formats/README.md):
//   - we refuse what we do not read by design: arithmetic coding, other
//     than 1 or 3 components, precision other than 8, more passes over
//     the frame than encoders make, pictures beyond the fuzzing size cap,
//     frame components that share an identifier (the standard forbids it;
//     the reference pairs them with the scans' in order);
//   - the reference refuses interleaved scans of more than 10 blocks per
//     MCU (its own limit; we read any sampling factors), markers it does
//     not know and the reserved JPG marker FFC8 (which it takes for the
//     frame of a process it lacks; we skip both by their length), Huffman
//     table classes above 1 (we take any class but 0 as AC) and a
//     sequential file with more scans after one that held every component
//     (we decode those too, as in any sequential file of several scans: a
//     component's later scan replaces its earlier one);
//   - a reference that warns has decoded damaged data as best it could:
//     whatever we make of such data stands;
//   - pixels are compared only where every block's samples come out of the
//     inverse transform within what the reference's range table folds
//     correctly (beyond it the reference wraps round, we clamp).
// The reference decodes with the integer transform, no block smoothing and
// chroma repeated (not interpolated), as we do.
#include "imaging/formats/jpeg_image.h"
#include "platform/dib_section.h"
#include "platform/streams.h"
#include "platform/unique_section.h"

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr int kGreyBound = 1;
constexpr int kColourBound = 4;
constexpr uint64_t kMaxPixels = uint64_t(1) << 18;

struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples;  // top row first
};

struct Reference {
    bool decoded = false;   // a picture came out
    bool warned = false;    // ... of data the reference calls damaged
    int errorCode = 0;      // the message code of a refusal
    int errorParam = 0;     // ... and its first number (a marker, say)
    int components = 0, precision = 0, blocksInMCU = 0;
    bool arithmetic = false;
    bool repeatedIds = false;  // two frame components with one identifier
    bool outOfRange = false;  // some block leaves the foldable range
    Picture picture;
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool warned = false;
};

void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0) reinterpret_cast<ErrorManager*>(cinfo->err)->warned = true;
}

// Stops files that would take the reference through thousands of scans.
void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > 200) ERREXIT(cinfo, JERR_NOT_COMPILED);
}

// The 8 x 8 inverse transform in floating point, level shift left out.
struct FloatIdct {
    double c[8][8];
    FloatIdct() {
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                c[x][u] = (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * M_PI / 16) / 2;
    }
    // True when every sample lies well inside -512..511.
    bool InRange(const double* f) const {
        double t[8][8];
        for (int y = 0; y < 8; ++y)
            for (int u = 0; u < 8; ++u) {
                double s = 0;
                for (int v = 0; v < 8; ++v) s += c[y][v] * f[v * 8 + u];
                t[y][u] = s;
            }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int u = 0; u < 8; ++u) s += c[x][u] * t[y][u];
                if (std::fabs(s) > 480) return false;
            }
        return true;
    }
};
const FloatIdct kIdct;

// The reference's coefficients, checked block by block.
bool CoefficientsInRange(const uint8_t* data, size_t size) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnProgress;
    bool inRange = true;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return true;  // the caller judges the refusal
    }
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    for (int ci = 0; ci < cinfo.num_components && inRange; ++ci) {
        jpeg_component_info* comp = &cinfo.comp_info[ci];
        const JQUANT_TBL* q = comp->quant_table;
        if (!q) continue;
        for (JDIMENSION row = 0; row < comp->height_in_blocks && inRange; ++row) {
            JBLOCKARRAY blocks = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[ci],
                                                                  row, 1, FALSE);
            for (JDIMENSION col = 0; col < comp->width_in_blocks && inRange; ++col) {
                double f[64];
                for (int k = 0; k < 64; ++k) f[k] = double(blocks[0][col][k]) * q->quantval[k];
                inRange = kIdct.InRange(f);
            }
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return inRange;
}

Reference DecodeReference(const uint8_t* data, size_t size) {
    Reference r;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnProgress;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        r.errorCode = err.pub.msg_code;
        r.errorParam = err.pub.msg_parm.i[0];
        r.decoded = false;
        r.warned = err.warned;
        jpeg_destroy_decompress(&cinfo);
        return r;
    }
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) ERREXIT(&cinfo, JERR_NO_IMAGE);
    r.components = cinfo.num_components;
    r.precision = cinfo.data_precision;
    r.arithmetic = cinfo.arith_code;
    for (int i = 0; i < cinfo.num_components; ++i)
        for (int j = 0; j < i; ++j)
            r.repeatedIds |= cinfo.comp_info[i].component_id == cinfo.comp_info[j].component_id;
    if (uint64_t(cinfo.image_width) * cinfo.image_height > kMaxPixels) ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    if (cinfo.num_components == 3) cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    r.blocksInMCU = cinfo.blocks_in_MCU;
    Picture& p = r.picture;
    p.width = int(cinfo.output_width);
    p.height = int(cinfo.output_height);
    p.channels = cinfo.output_components;
    p.samples.resize(size_t(p.width) * p.height * p.channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = p.samples.data() + size_t(cinfo.output_scanline) * p.width * p.channels;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    r.decoded = true;
    r.warned = err.warned;
    return r;
}

struct Ours {
    TzalErrorCode error = EC_OK;
    Picture picture;
};

Ours DecodeOurs(const uint8_t* data, size_t size) {
    Ours o;
    TzalJPEGImage reader;
    TzalImageInfo info;
    reader.SetImageInfo(&info);
    platform::TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    reader.LoadFromStream(&stream);
    const platform::UniqueSection section = reader.TakeSection();
    const platform::HBITMAP h = section.Get();
    o.error = reader.Error();
    if (!h) return o;
    platform::DIBSECTION ds;
    if (platform::GetDIBSection(h, &ds)) {
        Picture& p = o.picture;
        const int bits = ds.dsBmih.biBitCount;
        p.width = ds.dsBmih.biWidth;
        p.height = std::abs(ds.dsBmih.biHeight);
        p.channels = bits == 8 ? 1 : 3;
        const int64_t stride = platform::DibRowBytes(p.width, bits);
        const auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
        p.samples.reserve(size_t(p.width) * p.height * p.channels);
        for (int y = 0; y < p.height; ++y) {
            const uint8_t* row = base + (p.height - 1 - y) * stride;
            for (int x = 0; x < p.width; ++x) {
                if (p.channels == 1) {
                    p.samples.push_back(row[x]);
                } else {
                    p.samples.insert(p.samples.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                }
            }
        }
    }
    return o;
}

// What only the reference refuses and we read by design (the list above).
bool KnownRefusal(const Reference& r) {
    switch (r.errorCode) {
    case JERR_BAD_MCU_SIZE:
    case JERR_UNKNOWN_MARKER:
    case JERR_DHT_INDEX:
    case JERR_EOI_EXPECTED:
        return true;
    case JERR_SOF_UNSUPPORTED:
        return r.errorParam == 0xC8;  // the reserved JPG marker, which we skip
    default:
        return false;
    }
}

[[noreturn]] void Finding(const char* what, const Reference& r, const Ours& o) {
    std::fprintf(stderr, "JPEG disagreement: %s (ours: error %d; reference: %s, message %d%s)\n", what,
                 int(o.error), r.decoded ? "decoded" : "refused", r.errorCode, r.warned ? ", warned" : "");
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
    const bool weAccept = ours.error == EC_OK;
    if (ref.warned) return 0;
    if (ref.errorCode == JERR_IMAGE_TOO_BIG || ref.errorCode == JERR_NOT_COMPILED) return 0;
    if (!ref.decoded) {
        if (!weAccept) return 0;
        if (KnownRefusal(ref)) return 0;
        Finding("only the reference refuses", ref, ours);
    }
    if (!weAccept) {
        if (ref.arithmetic && ours.error == EC_ARITHMETIC) return 0;
        if (ref.components != 1 && ref.components != 3 && ours.error == EC_JFIF_COMPONENTCOUNT) return 0;
        if (ref.precision != 8 && ours.error == EC_BITDEPTH) return 0;
        if (ref.repeatedIds && ours.error == EC_JFIF_COMPONENTID) return 0;
        if (ours.error == EC_NOTSUPPORTED || ours.error == EC_MEMORY) return 0;
        Finding("only we refuse", ref, ours);
    }
    const Picture& a = ours.picture;
    const Picture& b = ref.picture;
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) Finding("sizes differ", ref, ours);
    if (!CoefficientsInRange(data, size)) return 0;
    const int bound = b.channels == 1 ? kGreyBound : kColourBound;
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (std::abs(int(a.samples[i]) - int(b.samples[i])) > bound) Finding("pixels differ", ref, ours);
    return 0;
}
