// The PNG reader's differences from libpng, the reference decoder that the
// differential fuzzer (fuzz/png_diff_fuzzer.cpp, libpng in process) and
// imgconv's diff mode (pngtopam) put it beside. Both take them from this
// one table, and its rows are those of the table "Against libpng" in
// imaging/formats/README.md, where each says where and why: a test holds
// the two together, so a new difference is a row here and a row there,
// and fuzz/seeds/png.sh makes a file that shows each.
#pragma once

#include "imaging/model/image_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pngref {

// What a file's chunks say, as far as a difference depends on it.
struct ReferenceFacts {
    int depth = 0;
    // A compression or filter method other than 0, an interlace method
    // above 1.
    bool unknownMethod = false;
    // A width or height beyond libpng's default limit.
    bool beyondSizeLimit = false;
    // An ancillary chunk whose CRC our reader checks (its third letter is
    // upper case) and finds wrong; libpng only warns about those.
    bool badAncillaryCrc = false;
};

inline constexpr uint32_t kReferenceSizeLimit = 1000000;

enum class Side {
    kReferenceRefuses,  // we read the file, the reference refuses it
    kWeRefuse,          // the reference reads it, we refuse it
    kReferenceWarns,    // the reference reads on after a warning: its picture is not ours to match
    kLeftAside,         // both tools are told to leave it aside, as our reader does
};

struct Difference {
    // The README row's first cell, word for word.
    const char* row;
    Side side;
    // kReferenceRefuses, kReferenceWarns: parts of libpng's message (its
    // error or a warning), one of which it holds; null-terminated.
    std::array<const char*, 4> messages;
    // kWeRefuse: our code.
    TzalErrorCode ourError;
    // The facts the difference needs; null when any file may show it.
    bool (*applies)(const ReferenceFacts&);
};

inline constexpr const char* kDeepSamples = "Samples of 16 bits are refused (`EC_BITDEPTH`)";
inline constexpr const char* kChecksums =
    "A chunk with a wrong CRC is refused (`EC_CRC`), an ancillary one (tEXt, a private chunk) too, before or after "
    "the image data";
inline constexpr const char* kMethods =
    "The header's compression, filter and interlace method numbers are not checked: any interlace method but 0 reads "
    "as Adam7";
inline constexpr const char* kSizes = "Widths and heights beyond 1,000,000 are read, up to the section cap";
inline constexpr const char* kUnknownCritical = "Critical chunks we do not know are passed over";
inline constexpr const char* kChunkNames =
    "A chunk whose type holds a byte other than a letter (a digit, say) is passed over";
inline constexpr const char* kOutOfPlace =
    "A second IHDR is passed over; a second PLTE replaces the first before the image data and changes nothing after "
    "them";
inline constexpr const char* kMissingPalette = "A palette picture without PLTE is read, its colours black";
inline constexpr const char* kPaletteLength =
    "A PLTE is used as far as its whole entries go (up to 256), whatever its length";
inline constexpr const char* kDamagedImageData =
    "Image data that libpng reads on from with a warning (more than the rows take, a damaged stream) are refused, or "
    "read as far as they go";
inline constexpr const char* kTransparency =
    "Transparency from a tRNS chunk is not used: palette entries and the transparent grey or colour show as they are";

inline constexpr Difference kDifferences[] = {
    {kDeepSamples, Side::kWeRefuse, {}, EC_BITDEPTH, [](const ReferenceFacts& f) { return f.depth == 16; }},
    {kChecksums, Side::kWeRefuse, {}, EC_CRC, [](const ReferenceFacts& f) { return f.badAncillaryCrc; }},
    {kMethods, Side::kReferenceRefuses, {"Invalid IHDR data"}, EC_OK,
     [](const ReferenceFacts& f) { return f.unknownMethod; }},
    {kSizes, Side::kReferenceRefuses, {"Invalid IHDR data"}, EC_OK,
     [](const ReferenceFacts& f) { return f.beyondSizeLimit; }},
    {kUnknownCritical, Side::kReferenceRefuses, {"unhandled critical chunk", "unknown critical chunk"}, EC_OK,
     nullptr},
    {kChunkNames, Side::kReferenceRefuses, {"invalid chunk type"}, EC_OK, nullptr},
    {kOutOfPlace, Side::kReferenceRefuses, {"out of place", "duplicate"}, EC_OK, nullptr},
    {kMissingPalette, Side::kReferenceRefuses, {"Missing PLTE", "missing PLTE"}, EC_OK, nullptr},
    {kPaletteLength, Side::kReferenceRefuses, {"PLTE: invalid"}, EC_OK, nullptr},
    {kPaletteLength, Side::kReferenceWarns, {"PLTE"}, EC_OK, nullptr},
    {kDamagedImageData, Side::kReferenceWarns, {"image data", "IDAT", "compressed data", "data check"}, EC_OK, nullptr},
    {kDamagedImageData, Side::kReferenceWarns, {"palette index", "zlib", "stream"}, EC_OK, nullptr},
    {kTransparency, Side::kLeftAside, {}, EC_OK, nullptr},
};

inline bool Applies(const Difference& d, const ReferenceFacts& facts) { return !d.applies || d.applies(facts); }

inline bool Mentions(const Difference& d, const std::string& message) {
    for (const char* part : d.messages)
        if (part && message.find(part) != std::string::npos) return true;
    return false;
}

// The difference that explains a file the reference refuses with this
// message, or null.
inline const Difference* ExplainReferenceRefusal(const std::string& message, const ReferenceFacts& facts) {
    for (const Difference& d : kDifferences)
        if (d.side == Side::kReferenceRefuses && Mentions(d, message) && Applies(d, facts)) return &d;
    return nullptr;
}

// The difference that explains our refusal with this code, or null.
inline const Difference* ExplainOurRefusal(TzalErrorCode error, const ReferenceFacts& facts) {
    for (const Difference& d : kDifferences)
        if (d.side == Side::kWeRefuse && d.ourError == error && Applies(d, facts)) return &d;
    return nullptr;
}

// The difference that sets the reference's picture aside for one of its
// warnings, or null.
inline const Difference* ExplainWarnings(const std::vector<std::string>& warnings) {
    for (const Difference& d : kDifferences)
        for (const std::string& w : warnings)
            if (d.side == Side::kReferenceWarns && Mentions(d, w)) return &d;
    return nullptr;
}

// CRC-32 as PNG uses it, bit by bit: only ancillary chunks are summed.
inline uint32_t ChunkCrc(const uint8_t* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline ReferenceFacts ReadReferenceFacts(const uint8_t* data, size_t size) {
    const auto big32 = [data](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    ReferenceFacts f;
    if (size < 33) return f;
    const uint32_t width = big32(16), height = big32(20);
    f.depth = data[24];
    f.unknownMethod = data[26] != 0 || data[27] != 0 || data[28] > 1;
    f.beyondSizeLimit = width > kReferenceSizeLimit || height > kReferenceSizeLimit;
    for (size_t at = 8; size - at >= 12;) {
        const uint64_t length = big32(at);
        if (length > size - at - 12) break;
        const uint8_t* type = data + at + 4;
        const bool ancillary = type[0] >= 'a' && type[0] <= 'z';
        const bool checked = type[2] >= 'A' && type[2] <= 'Z';
        if (ancillary && checked && ChunkCrc(type, size_t(length) + 4) != big32(at + 8 + size_t(length)))
            f.badAncillaryCrc = true;
        at += 12 + size_t(length);
    }
    return f;
}

}  // namespace pngref
