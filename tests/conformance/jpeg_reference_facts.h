// libjpeg-turbo's view of a JPEG file, for the tools that set our reader
// beside it (the differential fuzzer and imgconv's diff mode): the facts
// that the table of known differences asks about.
#pragma once

#include "jpeg_reference_differences.h"

#include <cstddef>
#include <cstdint>

namespace jpegref {

// The reference's facts of the headers up to the first scan (of a file it
// refuses, those it read before refusing), and whether a DAC segment comes
// anywhere. outOfRange stays false.
ReferenceFacts ReadReferenceFacts(const uint8_t* data, size_t size);

// True when every block's samples come out of the inverse transform well
// within what the reference's range table folds correctly; true also for a
// file the reference refuses (its refusal is judged apart) and for one of
// more than 200 scans, which it is not asked to read.
bool CoefficientsInRange(const uint8_t* data, size_t size);

}  // namespace jpegref
