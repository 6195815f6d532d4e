// Our JPEG reader against libjpeg-turbo on the same bytes, in one process.
// Both must accept and give the same picture (within the decoding bound of
// the conformance sweep), or both refuse; anything else is a finding
// unless a known difference explains it. The reader's known differences
// from the reference are one table that imgconv's diff mode reads too
// (tests/conformance/jpeg_reference_differences.h, the rows of the table
// "Against libjpeg-turbo" in imaging/formats/README.md). Besides them:
//   - pictures beyond the fuzzing size cap, and files of more scans than
//     the reference is asked to read, are passed over;
//   - a reference that warns has decoded damaged data as best it could:
//     whatever we make of such data stands.
// The reference decodes with the integer transform, no block smoothing and
// chroma repeated (not interpolated), as we do.
#include "imaging/formats/jpeg_image.h"
#include "imaging/formats/jpeg_image.h"
#include "platform/dib_section.h"
#include "platform/streams.h"
#include "platform/unique_section.h"
#include "tests/conformance/jpeg_reference_facts.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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
    std::string message;    // ... and its text, as djpeg prints it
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
        char text[JMSG_LENGTH_MAX];
        (*err.pub.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), text);
        r.message = text;
        r.decoded = false;
        r.warned = err.warned;
        jpeg_destroy_decompress(&cinfo);
        return r;
    }
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) ERREXIT(&cinfo, JERR_NO_IMAGE);
    if (uint64_t(cinfo.image_width) * cinfo.image_height > kMaxPixels) ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    if (cinfo.num_components == 3) cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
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

[[noreturn]] void Finding(const char* what, const Reference& r, const Ours& o) {
    std::fprintf(stderr, "JPEG disagreement: %s (ours: error %d; reference: %s, message %d \"%s\"%s)\n", what,
                 int(o.error), r.decoded ? "decoded" : "refused", r.errorCode, r.message.c_str(),
                 r.warned ? ", warned" : "");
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
        if (jpegref::ExplainReferenceRefusal(ref.message)) return 0;
        Finding("only the reference refuses", ref, ours);
    }
    if (!weAccept) {
        if (jpegref::ExplainOurRefusal(ours.error, jpegref::ReadReferenceFacts(data, size))) return 0;
        Finding("only we refuse", ref, ours);
    }
    const Picture& a = ours.picture;
    const Picture& b = ref.picture;
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) Finding("sizes differ", ref, ours);
    jpegref::ReferenceFacts facts;
    facts.outOfRange = !jpegref::CoefficientsInRange(data, size);
    if (jpegref::ExplainPixels(facts)) return 0;
    const int bound = b.channels == 1 ? kGreyBound : kColourBound;
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (std::abs(int(a.samples[i]) - int(b.samples[i])) > bound) Finding("pixels differ", ref, ours);
    return 0;
}
