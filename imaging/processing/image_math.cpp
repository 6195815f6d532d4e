#include "imaging/processing/image_math.h"

#include "imaging/processing/kernel_buffer.h"
#include "platform/rounding.h"
#include "imaging/processing/template_clones.h"

#include <cmath>
#include <exception>

namespace {

// One byte-wise operation over n bytes. The SIMD path runs it over the
// whole buffer in one loop the compiler vectorises; the plain path row by
// row. Both use the same formula, so they give the same bytes.
template <typename Op>
ZAL_TEMPLATE_CLONES void Apply2(const uint8_t* a, const uint8_t* b, uint8_t* out,
                                                               size_t n, Op op) {
    for (size_t i = 0; i < n; ++i) out[i] = op(a[i], b[i]);
}

struct Add {
    uint8_t operator()(int a, int b) const { return uint8_t(a + b > 255 ? 255 : a + b); }
};
struct AndEqual {
    uint8_t operator()(int a, int b) const { return uint8_t(a == b && a != 0 ? 255 : 0); }
};
struct BitAnd {
    uint8_t operator()(int a, int b) const { return uint8_t(a & b); }
};
struct Average {
    uint8_t operator()(int a, int b) const { return uint8_t((a + b) >> 1); }
};
struct Blend {
    int w0, w1;
    uint8_t operator()(int a, int b) const {
        const int v = (a * w0 + b * w1) >> 7;
        return uint8_t(v > 255 ? 255 : v);
    }
};
struct Difference {
    uint8_t operator()(int a, int b) const { return uint8_t(a > b ? a - b : b - a); }
};
struct Equal {
    uint8_t operator()(int a, int b) const { return uint8_t(a == b ? 255 : 0); }
};
struct Greater {
    uint8_t operator()(int a, int b) const { return uint8_t(a > b ? 255 : 0); }
};
struct BitOr {
    uint8_t operator()(int a, int b) const { return uint8_t(a | b); }
};
struct Subtract {
    uint8_t operator()(int a, int b) const { return uint8_t(a > b ? a - b : 0); }
};
struct BitXor {
    uint8_t operator()(int a, int b) const { return uint8_t(a ^ b); }
};
// min(255, round(a x factor)) with halves to even, through a 256-entry
// table: every byte value has one answer, whichever path runs.
struct Scale {
    const uint8_t* table;
    uint8_t operator()(int a, int) const { return table[a]; }
};

}  // namespace

TzalImageMath::TzalImageMath() = default;

void TzalImageMath::SetFactor(uint16_t index, double value) {
    if (index >= 5) return;
    if (!(value > 0)) value = 0;
    if (value > 255) value = 255;
    factor_[index] = value;
}

bool TzalImageMath::Prepare(uint8_t operation) {
    const bool single = operation == OP_DIVIDE || operation == OP_MULTIPLY;
    TzalImage* a = GetSourceImage(0);
    TzalImage* b = GetSourceImage(1);
    if (!a || (!single && !b)) {
        SetError(EC_NOSOURCE);
        return false;
    }
    if (!single && (a->Width() != b->Width() || a->Height() != b->Height() || a->ImageFormat() != b->ImageFormat())) {
        SetError(EC_SOURCEMISMATCH);
        return false;
    }
    TzalImage* result = ResultImage();
    if (result && (result->ImageFormat() != a->ImageFormat() || result->Width() != a->Width() ||
                   result->Height() != a->Height()))
        SetResultImage(nullptr);  // let go, not freed: it stays the caller's
    if (!ResultImage()) {
        TzalImage* made = NewResultLike(a, a->ImageFormat());
        SetCreatedResult(made);  // held by the slot before anything else can fail
        // The bytes keep their meaning only with the source's colour table.
        if (made && a->BitCount() <= 8 && !made->Empty()) made->SetPalette(a->Palette());
    }
    if (!ResultImage() || a->Empty() || ResultImage()->Empty()) {
        SetError(EC_MEMORY);
        return false;
    }
    return true;
}

TzalImage* TzalImageMath::Execute(uint8_t operation) {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        if (!Prepare(operation)) return nullptr;
        Run(operation);
        return Error() == EC_OK ? ResultImage() : nullptr;
    });
}

void TzalImageMath::Run(uint8_t operation) {
    TzalImage* a = GetSourceImage(0);
    TzalImage* b = operation == OP_DIVIDE || operation == OP_MULTIPLY ? a : GetSourceImage(1);
    TzalImage* r = ResultImage();
    uint8_t table[256];
    auto run = [&](auto op) {
        if (HasMMX()) {
            Apply2(a->Bits(), b->Bits(), r->Bits(), size_t(a->BitmapInfo()->bmiHeader.biSizeImage), op);
        } else {
            for (int32_t y = 0; y < a->Height(); ++y)
                Apply2(a->ScanLine(y), b->ScanLine(y), r->ScanLine(y), size_t(a->LongWidth()), op);
        }
    };
    auto scaleBy = [&](double factor) {
        for (int v = 0; v < 256; ++v) {
            const int64_t s = platform::Round(v * factor);
            table[v] = uint8_t(s > 255 ? 255 : s);
        }
        run(Scale{table});
    };
    switch (operation) {
    case OP_ADD: run(Add{}); break;
    case OP_AND: run(AndEqual{}); break;
    case OP_BITWISE_AND: run(BitAnd{}); break;
    case OP_AVERAGE: run(Average{}); break;
    case OP_BLEND:
        run(Blend{int(platform::Round(1.28 * factor_[0])), int(platform::Round(1.28 * factor_[1]))});
        break;
    case OP_DIFFERENCE: run(Difference{}); break;
    case OP_DIVIDE:
        // Dividing by zero has no answer; the factor itself is not touched.
        if (factor_[0] == 0) {
            SetError(EC_UNKNOWNPARAMETER);
            return;
        }
        scaleBy(1 / factor_[0]);
        break;
    case OP_EQUAL: run(Equal{}); break;
    case OP_GREATER_THAN: run(Greater{}); break;
    case OP_MULTIPLY: scaleBy(factor_[0]); break;
    case OP_BITWISE_OR: run(BitOr{}); break;
    case OP_SUBTRACT: run(Subtract{}); break;
    case OP_BITWISE_XOR: run(BitXor{}); break;
    default: SetError(EC_UNKNOWNPARAMETER); break;
    }
}
