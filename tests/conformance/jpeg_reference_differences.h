// The JPEG reader's differences from libjpeg-turbo, the reference decoder
// that the differential fuzzer (fuzz/jpeg_diff_fuzzer.cpp) and imgconv's
// diff mode put it beside. Both take them from this one table, and its
// rows are those of the table "Against libjpeg-turbo" in
// imaging/formats/README.md, where each says where and why: a test holds
// the README, this table and libjpeg-turbo's own messages together, so a
// new difference is a row here and a row there.
#pragma once

#include "imaging/model/image_types.h"

#include <string>

namespace jpegref {

// What libjpeg-turbo makes of a file's headers (and, where a tool asks,
// of its coefficients): the facts a difference may depend on.
struct ReferenceFacts {
    bool arithmetic = false;
    int components = 0, precision = 0;
    bool repeatedIds = false;  // two frame components with one identifier
    // A DAC segment (arithmetic conditioning), which the reference reads
    // whatever the coding.
    bool conditioning = false;
    // An APPn or COM segment whose length field is below 2, which the
    // reference reads on from.
    bool shortSegment = false;
    // Some block's samples leave the range that the reference's range
    // table folds correctly (beyond it the reference wraps round).
    bool outOfRange = false;
};

enum class Side {
    kReferenceRefuses,  // we read the file, the reference refuses it
    kWeRefuse,          // the reference reads it, we refuse it
    kPixelsDiffer,      // both read it to different pictures
};

struct Difference {
    // The README row's first cell, word for word.
    const char* row;
    Side side;
    // kReferenceRefuses: the reference's message code, and the start of
    // its message as djpeg prints it (the reference's error_exit text).
    const char* referenceCode;
    const char* message;
    // kWeRefuse: our code.
    TzalErrorCode ourError;
    // The facts the difference needs; null when any file may show it.
    bool (*applies)(const ReferenceFacts&);
};

inline constexpr const char* kAnySampling = "Interleaved scans of any sampling factors (more than 10 blocks an MCU)";
inline constexpr const char* kSkippedMarkers =
    "Markers we do not know, and the reserved JPG marker FFC8, are skipped by their length";
inline constexpr const char* kClassAboveOne = "A Huffman table class above 1 counts as AC";
inline constexpr const char* kMoreScans =
    "A sequential file with more scans after one that held every component: those are decoded too, a component's "
    "later scan replacing its earlier one";
inline constexpr const char* kSharedIds =
    "Frame components that share an identifier are refused (`EC_JFIF_COMPONENTID`)";
inline constexpr const char* kNotByDesign = "Arithmetic coding, 2 or 4 components, precision other than 8 are refused";
inline constexpr const char* kConditioning =
    "A DAC segment (FFCC, arithmetic conditioning) is refused as arithmetic coding (`EC_ARITHMETIC`), in a file of "
    "Huffman coding too";
inline constexpr const char* kShortSegment =
    "An APPn or COM segment whose length field is below 2 is refused (`EC_READFILE`)";
inline constexpr const char* kPassLimit =
    "More passes over the frame than encoders make (64) give `EC_NOTSUPPORTED`; coefficient grids beyond the "
    "section cap `EC_MEMORY`";
inline constexpr const char* kClamped = "Samples beyond the inverse transform's range are clamped";

inline constexpr Difference kDifferences[] = {
    {kAnySampling, Side::kReferenceRefuses, "JERR_BAD_MCU_SIZE", "Sampling factors too large for interleaved scan",
     EC_OK, nullptr},
    {kSkippedMarkers, Side::kReferenceRefuses, "JERR_UNKNOWN_MARKER", "Unsupported marker type 0x", EC_OK, nullptr},
    {kSkippedMarkers, Side::kReferenceRefuses, "JERR_SOF_UNSUPPORTED", "Unsupported JPEG process: SOF type 0xc8",
     EC_OK, nullptr},
    {kClassAboveOne, Side::kReferenceRefuses, "JERR_DHT_INDEX", "Bogus DHT index", EC_OK, nullptr},
    {kMoreScans, Side::kReferenceRefuses, "JERR_EOI_EXPECTED", "Didn't expect more than one scan", EC_OK, nullptr},
    {kSharedIds, Side::kWeRefuse, nullptr, nullptr, EC_JFIF_COMPONENTID,
     [](const ReferenceFacts& f) { return f.repeatedIds; }},
    {kNotByDesign, Side::kWeRefuse, nullptr, nullptr, EC_ARITHMETIC,
     [](const ReferenceFacts& f) { return f.arithmetic; }},
    {kNotByDesign, Side::kWeRefuse, nullptr, nullptr, EC_JFIF_COMPONENTCOUNT,
     [](const ReferenceFacts& f) { return f.components != 1 && f.components != 3; }},
    {kNotByDesign, Side::kWeRefuse, nullptr, nullptr, EC_BITDEPTH,
     [](const ReferenceFacts& f) { return f.precision != 8; }},
    {kConditioning, Side::kWeRefuse, nullptr, nullptr, EC_ARITHMETIC,
     [](const ReferenceFacts& f) { return f.conditioning; }},
    {kShortSegment, Side::kWeRefuse, nullptr, nullptr, EC_READFILE,
     [](const ReferenceFacts& f) { return f.shortSegment; }},
    {kPassLimit, Side::kWeRefuse, nullptr, nullptr, EC_NOTSUPPORTED, nullptr},
    {kPassLimit, Side::kWeRefuse, nullptr, nullptr, EC_MEMORY, nullptr},
    {kClamped, Side::kPixelsDiffer, nullptr, nullptr, EC_OK, [](const ReferenceFacts& f) { return f.outOfRange; }},
};

inline bool Applies(const Difference& d, const ReferenceFacts& facts) { return !d.applies || d.applies(facts); }

// The difference that explains a file the reference refuses with this
// message (a warning's text explains nothing), or null.
inline const Difference* ExplainReferenceRefusal(const std::string& message) {
    for (const Difference& d : kDifferences)
        if (d.side == Side::kReferenceRefuses && message.rfind(d.message, 0) == 0) return &d;
    return nullptr;
}

// The difference that explains our refusal with this code, or null.
inline const Difference* ExplainOurRefusal(TzalErrorCode error, const ReferenceFacts& facts) {
    for (const Difference& d : kDifferences)
        if (d.side == Side::kWeRefuse && d.ourError == error && Applies(d, facts)) return &d;
    return nullptr;
}

// The difference that explains two pictures that differ, or null.
inline const Difference* ExplainPixels(const ReferenceFacts& facts) {
    for (const Difference& d : kDifferences)
        if (d.side == Side::kPixelsDiffer && Applies(d, facts)) return &d;
    return nullptr;
}

}  // namespace jpegref
