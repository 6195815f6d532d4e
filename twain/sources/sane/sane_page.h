#pragma once
// A page as SANE delivers it, gathered into the form the transfers hand
// over: rows top-down and packed, colour as red, green, blue, 16-bit samples
// reduced to 8, bilevel rows with 1 for white (SANE's lineart has 1 for
// black), and the three frames of a three-pass scanner merged into one
// colour page. A device that does not know its line count in advance (a
// hand scanner) gives as many rows as it sends.
#include "platform/large_memory.h"
#include "twain/sources/kit/page_blocks.h"

#include <sane/sane.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace sane_source {

struct SanePage {
    source_kit::PageShape shape{};
    uint16_t pixelType = 0;  // TWPT_BW, TWPT_GRAY or TWPT_RGB
    std::vector<uint8_t, platform::LargeAllocator<uint8_t>> rows{};

    void RgbRow(int y, uint8_t* out) const;
    void BgrRow(int y, uint8_t* out) const;
    source_kit::RowWriter RgbRows() const;
    source_kit::RowWriter BgrRows() const;
    // The same for a transfer that reads every row once, top row first, and
    // cannot be repeated: the rows behind it go back to the system as it
    // goes on (and read as zeros after), so that a page handed over takes
    // hardly more memory than the copy it becomes.
    source_kit::RowWriter RgbRowsOnce();
    source_kit::RowWriter BgrRowsOnce();

private:
    void GiveBack(int rowsDone);
    uint64_t givenBack_ = 0;  // bytes
};

// The page kind a frame of these parameters gives; empty when unsupported.
std::optional<uint16_t> PixelTypeOf(const SANE_Parameters& parameters);

class PageAssembler {
public:
    // A frame starts; false when its format or depth is not one a page can
    // take, or when it does not fit the frames before it.
    bool BeginFrame(const SANE_Parameters& parameters);
    // Bytes as sane_read gave them; false when the page grew beyond what
    // may be allocated.
    bool Add(const uint8_t* data, size_t length);
    // The page so far, with the resolution it was scanned at; empty when
    // not one whole row arrived.
    std::optional<SanePage> Take(double xResolution, double yResolution);

private:
    void StoreLine(const uint8_t* line);
    bool GrowTo(int64_t rows);

    SANE_Parameters frame_{};
    bool started_ = false;
    int channel_ = -1;  // of a three-pass frame; -1 for whole pixels
    int width_ = 0;
    int line_ = 0;  // next line of the current frame
    int height_ = 0;    // rows allocated
    int received_ = 0;  // rows the longest frame filled
    uint16_t pixelType_ = 0;
    uint32_t rowBytes_ = 0;
    std::vector<uint8_t> pending_;  // a line not yet complete
    std::vector<uint8_t, platform::LargeAllocator<uint8_t>> rows_;
};

}  // namespace sane_source
