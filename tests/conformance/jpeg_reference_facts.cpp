#include "jpeg_reference_facts.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace jpegref {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

void Quiet(j_common_ptr, int) {}

// Stops files that would take the reference through thousands of scans.
void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > 200) ERREXIT(cinfo, JERR_NOT_COMPILED);
}

// A decompressor of the bytes that keeps quiet and leaves through `jump`.
struct Decompressor {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress{};
    Decompressor(const uint8_t* data, size_t size) {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = OnError;
        err.pub.emit_message = Quiet;
        progress.progress_monitor = OnProgress;
        jpeg_create_decompress(&cinfo);
        cinfo.progress = &progress;
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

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

// What the frame header said, as far as the reference read it.
void TakeFrame(const jpeg_decompress_struct& cinfo, ReferenceFacts& f) {
    f.components = cinfo.num_components;
    f.precision = cinfo.data_precision;
    f.arithmetic = cinfo.arith_code;
    if (!cinfo.comp_info) return;
    for (int i = 0; i < cinfo.num_components; ++i)
        for (int j = 0; j < i; ++j) f.repeatedIds |= cinfo.comp_info[i].component_id == cinfo.comp_info[j].component_id;
}

// What the reference reads without a trace, found by walking the segments
// as it does (a scan's data passed over up to the next marker that is
// neither a stuffed zero nor a restart): a DAC segment, whose values may
// be the defaults, and an APPn or COM segment whose length field is below
// 2, after which it reads on from the end of that field.
void WalkSegments(const uint8_t* data, size_t size, ReferenceFacts& f) {
    size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) return;
        if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {  // markers without a segment
            at += 2;
            continue;
        }
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        f.conditioning |= marker == 0xCC;
        f.shortSegment |= length < 2 && ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE);
        at += 2 + std::max<size_t>(length, 2);
        if (marker != 0xDA) continue;
        while (at + 1 < size && !(data[at] == 0xFF && data[at + 1] != 0 && (data[at + 1] < 0xD0 || data[at + 1] > 0xD7)))
            ++at;
    }
}

}  // namespace

ReferenceFacts ReadReferenceFacts(const uint8_t* data, size_t size) {
    ReferenceFacts f;
    WalkSegments(data, size, f);
    Decompressor d(data, size);
    if (setjmp(d.err.jump)) {
        TakeFrame(d.cinfo, f);
        return f;
    }
    jpeg_read_header(&d.cinfo, TRUE);
    TakeFrame(d.cinfo, f);
    return f;
}

bool CoefficientsInRange(const uint8_t* data, size_t size) {
    static const FloatIdct kIdct;
    Decompressor d(data, size);
    bool inRange = true;
    if (setjmp(d.err.jump)) return true;
    jpeg_decompress_struct& cinfo = d.cinfo;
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
    return inRange;
}

}  // namespace jpegref
