/*
 * Binary morphology on 8-bit images, run on SourceImage(0) into ResultImage. Each public operation
 * runs inside Guarded and starts with Begin, which resets Error, tests the source and makes or
 * checks the result; EffectiveValues then picks the object and background values from the source's
 * colour table. Dilation and erosion go first to the two-valued passes and fall back to byte
 * passes over a ring of line buffers, while dilation that keeps objects apart works on a label
 * plane. The lookup-table operations copy the source into the result and repeat mark-and-keep
 * cycles against a scratch image. Failures inside the passes end up in Error through RunGuarded,
 * and the operation then returns nullptr.
 */
#include "imaging/processing/image_morph.h"

#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <array>
#include <exception>
#include <new>

namespace {

// Only 8-bit grey is accepted by Dilate, Erode, Close and Open.
constexpr TzalImageFormats kGrey8{IF_GREY8};
// Outline, Skeleton and the lookup-table operations also accept 8-bit palette images.
constexpr TzalImageFormats kGreyOrPal8{IF_GREY8, IF_PAL8};

// A 256-entry 0/1 table given as 32 bytes in hexadecimal; byte k holds codes
// 8k .. 8k + 7, its lowest bit code 8k.
constexpr std::array<uint8_t, 32> Hex32(const char (&text)[65]) {
    std::array<uint8_t, 32> out{};
    // Digits are read as 0-9 or lowercase a-f; for example "3c" gives 3 << 4 | 12 = 60.
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (int k = 0; k < 32; ++k) out[size_t(k)] = uint8_t(digit(text[2 * k]) << 4 | digit(text[2 * k + 1]));
    return out;
}

// The two tables of one lookup-table kind, 256 bits each.
struct LutPair {
    std::array<uint8_t, 32> mark, keep;
};

// Mark tables pick the object samples that may go; keep tables decide,
// from which neighbours were picked as well, whether a picked sample stays.
constexpr LutPair kLuts[3] = {
    {Hex32("ded101d1010001d101000000011101d18b800080020003008f8000808b008b33"),
     Hex32("0444a1e4a0eea0ffa1ee5e5ea06f5eff010cfcf0feb375ffa4ae5e16b40b1eff")},
    {Hex32("80c400d0000100d100000000001101d18c800080030003008e8000808b008b33"),
     Hex32("0440a1e4a0eea0ffa1ee5e5ea06f5eff010cfcf0feb375ffa4ae5e16b40b1eff")},
    {Hex32("808400d0000100d000000000000001d184800080010000808a8000808a808b7b"),
     Hex32("16c5a1e0a1efa0ffa1ee5edea0ee5eff8dccfcfcfdfdfcffa8eededeffffffff")},
};

// The code picks a byte and a bit in it; for example code 13 reads bit 5 of byte 1.
bool TableBit(const std::array<uint8_t, 32>& table, uint8_t code) { return (table[code >> 3] >> (code & 7)) & 1; }

}  // namespace

TzalImageMorph::TzalImageMorph() = default;

void TzalImageMorph::SetWhiteObjects(bool value) {
    // Both values are overwritten, so any custom object or background value set before is lost.
    objectValue_ = value ? 255 : 0;
    backgroundValue_ = value ? 0 : 255;
}

void TzalImageMorph::SetCoefficient(uint16_t index, uint8_t value) {
    if (index < 2) coefficient_[index] = value;
}

// A kind above 2 answers false for every code instead of reading past kLuts.
bool TzalImageMorph::LutMark(uint8_t kind, uint8_t code) { return kind <= 2 && TableBit(kLuts[kind].mark, code); }
bool TzalImageMorph::LutKeep(uint8_t kind, uint8_t code) { return kind <= 2 && TableBit(kLuts[kind].keep, code); }

// Example: with the defaults (object 255, background 0), a source whose entry 0 has a red of 255
// is processed with object 0 and background 255.
TzalImageMorph::Values TzalImageMorph::EffectiveValues(const TzalImage& source) const {
    // Entry 0 light: the palette runs the other way, and so do the values.
    if (source.BitmapInfo()->bmiColors[0].rgbRed == 0) return {objectValue_, backgroundValue_};
    return {backgroundValue_, objectValue_};
}

bool TzalImageMorph::MakeResult(TzalImage* source) {
    TzalImage* result = ResultImage();
    if (!result) {
        result = NewResultLike(source, IF_GREY8);
        if (!result) {
            SetError(EC_NORESULT);
            return false;
        }
        // The image goes into the slot before the pixel test, so even an empty created image stays
        // with the component and can be handed over by TakeResult.
        SetCreatedResult(result);
        if (result->Empty()) {
            SetError(EC_MEMORY);
            return false;
        }
        // Every operation's result carries the source's colour table, so the
        // values mean what they meant (and a following step reads the same
        // object and background values from it).
        result->SetPalette(source->Palette());
    }
    // A caller's result without pixels is EC_NORESULT; a created one without pixels has already
    // returned EC_MEMORY.
    if (result->Empty()) {
        SetError(EC_NORESULT);
        return false;
    }
    // The passes address the result with the source's width and height, which is why a larger
    // result is accepted.
    if (result->BitCount() != 8 || result->Width() < source->Width() || result->Height() < source->Height()) {
        SetError(EC_TARGETSIZE);
        return false;
    }
    return true;
}

bool TzalImageMorph::Begin(TzalImageFormats accepted) {
    SetError(EC_OK);
    // Short-circuit: when the source test fails, MakeResult does not run and no result image is
    // created.
    return CheckSource(0, accepted) && MakeResult(SourceImage(0));
}

// Returns nullptr whenever Error is not EC_OK afterwards, including a code set by the body without
// throwing; RunDilate and RunErode turn this into a bool.
template <typename Body>
TzalImage* TzalImageMorph::RunGuarded(Body body) {
    try {
        body();
    } catch (...) {
        SetError(CaughtErrorCode(EC_EXCEPTION));
    }
    return Error() == EC_OK ? ResultImage() : nullptr;
}

// ---- Dilation and erosion ---------------------------------------------------

TzalImage* TzalImageMorph::Dilate(uint16_t iterations) {
    return Guarded([&]() -> TzalImage* {
        if (!Begin(kGrey8)) return nullptr;
        TzalImage* source = SourceImage(0);
        return RunDilate(source, EffectiveValues(*source), iterations, keepSeparated_) ? ResultImage() : nullptr;
    });
}

TzalImage* TzalImageMorph::Erode(uint16_t iterations) {
    return Guarded([&]() -> TzalImage* {
        if (!Begin(kGrey8)) return nullptr;
        TzalImage* source = SourceImage(0);
        return RunErode(source, EffectiveValues(*source), iterations) ? ResultImage() : nullptr;
    });
}

TzalImage* TzalImageMorph::Close(uint16_t iterations) {
    return Guarded([&]() -> TzalImage* {
        if (!Begin(kGrey8)) return nullptr;
        // Both steps use the values of the caller's source, whatever colour
        // table the result has.
        const Values v = EffectiveValues(*SourceImage(0));
        // The erosion only runs on a successful dilation and reads and writes ResultImage in
        // place.
        if (!RunDilate(SourceImage(0), v, iterations, keepSeparated_)) return nullptr;
        return RunErode(ResultImage(), v, iterations) ? ResultImage() : nullptr;
    });
}

TzalImage* TzalImageMorph::Open(uint16_t iterations) {
    return Guarded([&]() -> TzalImage* {
        if (!Begin(kGrey8)) return nullptr;
        const Values v = EffectiveValues(*SourceImage(0));
        // The erosion writes ResultImage, and the dilation then reads it back in place; Open
        // ignores KeepSeparated and always keeps objects apart.
        if (!RunErode(SourceImage(0), v, iterations)) return nullptr;
        // Objects the erosion split stay apart when they grow back.
        return RunDilate(ResultImage(), v, iterations, true) ? ResultImage() : nullptr;
    });
}

bool TzalImageMorph::RunDilate(TzalImage* source, Values v, uint16_t iterations, bool keepSeparated) {
    // Recomputed on each run from elementWidth_, so 3 gives 1.
    elementHalfWidth_ = uint16_t(elementWidth_ / 2);
    return RunGuarded([&] {
        if (keepSeparated) {
            DilateSeparated(source, v, iterations);
            return;
        }
        const morph::Rows in = morph::RowsOf(*source, source->Width(), source->Height());
        const morph::Rows out = morph::RowsOf(*ResultImage(), source->Width(), source->Height());
        // When the two-valued passes decline, the byte passes run instead; their false return is
        // not read here, but the allocation failure behind it has set Error, so RunGuarded still
        // reports failure.
        if (!TwoValuedPasses(in, out, v, iterations, false)) PassesOnBytes(source, v, iterations, false);
    }) != nullptr;
}

bool TzalImageMorph::RunErode(TzalImage* source, Values v, uint16_t iterations) {
    elementHalfWidth_ = uint16_t(elementWidth_ / 2);
    return RunGuarded([&] {
        const morph::Rows in = morph::RowsOf(*source, source->Width(), source->Height());
        const morph::Rows out = morph::RowsOf(*ResultImage(), source->Width(), source->Height());
        if (!TwoValuedPasses(in, out, v, iterations, true)) PassesOnBytes(source, v, iterations, true);
    }) != nullptr;
}

bool TzalImageMorph::TwoValuedPasses(const morph::Rows& in, const morph::Rows& out, Values v, uint16_t iterations,
                                     bool erode) {
    // The plain binary passes apply only when every pass would use a coefficient of 0. Example:
    // with the defaults {0, 1}, one iteration qualifies, but two do not, because pass 1 uses
    // coefficient 1 and needs the counting passes.
    const bool plainRule = coefficient_[0] == 0 && (iterations < 2 || coefficient_[1] == 0);
    if (plainRule && iterations > 0)
        return HasMMX() ? morph::BinaryPassesSimd(in, out, v.object, v.background, erode, iterations)
                        : morph::BinaryPassesPlain(in, out, v.object, v.background, erode, iterations);
    if (iterations == 0) return morph::BinaryPasses(in, out, v.object, v.background, erode, coefficient_, 0);
    return HasMMX() ? morph::CountPassesSimd(in, out, v.object, v.background, erode, coefficient_, iterations)
                    : morph::CountPassesPlain(in, out, v.object, v.background, erode, coefficient_, iterations);
}

bool TzalImageMorph::PassesOnBytes(TzalImage* source, Values v, uint16_t iterations, bool erode) {
    const int32_t w = source->Width(), h = source->Height();
    const morph::Rows in = morph::RowsOf(*source, w, h);
    const morph::Rows out = morph::RowsOf(*ResultImage(), w, h);
    // The scope comes before the allocation so that a partly failed allocation still frees what
    // was made.
    LineBufferScope scope(*this, 3);
    if (!AllocLineBuffers(w + 2, 3)) return false;
    uint8_t* const ring[3] = {LineBuffer(0), LineBuffer(1), LineBuffer(2)};
    // Zero iterations only copy the source into the result.
    if (iterations == 0) morph::CopyRows(in, out);
    for (uint32_t p = 0; p < iterations; ++p) {
        // Pass 0 reads the source and later passes read the result in place; passes 0, 2, 4 ...
        // use coefficient_[0], and the others use coefficient_[1].
        const morph::Rows& from = p == 0 ? in : out;
        const uint8_t c = coefficient_[p % 2];
        if (erode) morph::ErodePassBytes(from, out, v.object, v.background, c, ring);
        else morph::DilatePassBytes(from, out, v.background, c, ring);
    }
    return true;
}

// The label plane has w x h entries, and the ring takes three rows of w + 2 labels from one block.
// Afterwards, any nonzero label is written as the object value and zero as the background value,
// so the result holds only the two values.
void TzalImageMorph::DilateSeparated(TzalImage* source, Values v, uint16_t iterations) {
    const int32_t w = source->Width(), h = source->Height();
    // Labels go into a private plane: the source stays as it is, and the
    // result may be the source.
    std::unique_ptr<uint32_t[]> labels = morph::LabelObjects(morph::RowsOf(*source, w, h), v.object, v.background);
    auto ringStore = processing::NewBuffer<uint32_t>(3 * (size_t(w) + 2));
    uint32_t* const ring[3] = {ringStore.get(), ringStore.get() + size_t(w) + 2,
                               ringStore.get() + 2 * (size_t(w) + 2)};
    for (uint32_t p = 0; p < iterations; ++p) morph::DilatePassLabels(labels.get(), w, h, coefficient_[p % 2], ring);
    const morph::Rows out = morph::RowsOf(*ResultImage(), w, h);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* src = labels.get() + size_t(y) * size_t(w);
        uint8_t* dst = out[y];
        for (int32_t x = 0; x < w; ++x) dst[x] = src[x] ? v.object : v.background;
    }
}

// ---- Outline and skeleton ---------------------------------------------------

TzalImage* TzalImageMorph::Outline() {
    return Guarded([&]() -> TzalImage* {
        if (!Begin(kGreyOrPal8)) return nullptr;
        TzalImage* source = SourceImage(0);
        const Values v = EffectiveValues(*source);
        return RunGuarded([&] {
            const int32_t w = source->Width(), h = source->Height();
            // HasMMX selects between the SIMD and plain paths of the outline rows.
            morph::OutlineRows(morph::RowsOf(*source, w, h), morph::RowsOf(*ResultImage(), w, h), v.object,
                               v.background, HasMMX());
        });
    });
}

TzalImage* TzalImageMorph::Skeleton() {
    return Guarded([&]() -> TzalImage* {
        if (!Begin(kGreyOrPal8)) return nullptr;
        TzalImage* source = SourceImage(0);
        const Values v = EffectiveValues(*source);
        return RunGuarded([&] {
            const int32_t w = source->Width(), h = source->Height();
            const morph::Rows out = morph::RowsOf(*ResultImage(), w, h);
            // Thinning works in place on the copy, so the source changes only when it is also the
            // result.
            morph::CopyRows(morph::RowsOf(*source, w, h), out);
            morph::SkeletonInPlace(out, v.object, v.background, HasMMX());
        });
    });
}

// ---- Lookup-table operations -----------------------------------------------

TzalImage* TzalImageMorph::ApplyLUT3x3(uint8_t kind, uint16_t iterations) {
    return Guarded([&]() -> TzalImage* {
        SetError(EC_OK);
        if (!CheckSource(0, kGreyOrPal8)) return nullptr;
        // The kind is checked before MakeResult, so an unknown kind creates no result image.
        if (kind > 2) {
            SetError(EC_UNKNOWNPARAMETER);
            return nullptr;
        }
        if (!MakeResult(SourceImage(0))) return nullptr;
        TzalImage* source = SourceImage(0);
        const Values v = EffectiveValues(*source);
        return RunGuarded([&] { RunLut(source, v, kind, iterations); });
    });
}

void TzalImageMorph::RunLut(TzalImage* source, Values v, uint8_t kind, uint16_t iterations) {
    const int32_t w = source->Width(), h = source->Height();
    processing::CheckAllocation();
    // The scratch image is owned here and freed when RunLut leaves, on a throw as well.
    auto scratch = std::make_unique<TKernelImage>();
    scratch->SetWidth(w);
    scratch->SetHeight(h);
    scratch->SetImageFormat(IF_GREY8);
    // Thrown as out of memory, which RunGuarded turns into Error.
    if (scratch->Empty()) throw std::bad_alloc();
    // The keep pass reads the scratch's outermost samples as neighbours but
    // the mark pass never writes them: they must read "not picked".
    scratch->FillAll(v.background);

    uint8_t mark[256], keep[256];
    // Each table maps a neighbour code straight to the value to write, so a cycle only needs
    // lookups.
    for (int code = 0; code < 256; ++code) {
        mark[code] = LutMark(kind, uint8_t(code)) ? v.object : v.background;
        keep[code] = LutKeep(kind, uint8_t(code)) ? v.object : v.background;
    }
    // The result starts as the source, its outermost rows and columns
    // included, and every cycle reads and writes it.
    const morph::Rows image = morph::RowsOf(*ResultImage(), w, h);
    morph::CopyRows(morph::RowsOf(*source, w, h), image);
    const morph::Rows scratchRows = morph::RowsOf(*scratch, w, h);
    // The count runs down from iterations, and kUntilStable is simply its largest value. A false
    // return from LutCycle ends the cycles before the count runs out, and zero iterations leave
    // just the copy.
    for (uint32_t left = iterations; left > 0; --left)
        if (!morph::LutCycle(image, scratchRows, mark, keep, v.background)) break;
}
