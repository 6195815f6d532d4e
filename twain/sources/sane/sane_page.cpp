/*
 * PageAssembler builds one page from SANE frames: BeginFrame for each frame, Add for each run of
 * bytes that sane_read returned, and Take once the page ends. Take hands the packed rows to a
 * SanePage and resets the assembler for the next page. Rows are stored in the form the transfers
 * hand over, growing as lines arrive when the device does not announce its height. SanePage gives
 * its rows to transfers through RowWriter callbacks; the Once variants release the memory behind
 * the rows already read.
 */
#include "twain/sources/sane/sane_page.h"

#include "platform/dib_section.h"
#include "platform/rgb_order.h"
#include "twain/protocol/twain_constants.h"

#include <algorithm>
#include <cstring>

namespace sane_source {
namespace {

// Gray frames and interleaved RGB frames give -1, which StoreLine treats as whole pixels rather
// than one colour of a three-pass scan.
int ChannelOf(SANE_Frame format) {
    switch (format) {
    case SANE_FRAME_RED: return 0;
    case SANE_FRAME_GREEN: return 1;
    case SANE_FRAME_BLUE: return 2;
    default: return -1;
    }
}

// A 16-bit sample as SANE sends it (host byte order), reduced to 8 bits.
uint8_t High(const uint8_t* sample) {
    // Copying into a local avoids an unaligned read. The high byte is kept, so 0x12AB becomes
    // 0x12.
    uint16_t value;
    std::memcpy(&value, sample, sizeof value);
    return uint8_t(value >> 8);
}

// A bilevel page has two entries, 0 and 255, so a set bit, which stands for white here, maps to
// white. A gray page has a 256-step ramp, and an RGB page has no table.
std::vector<uint8_t> TableOf(uint16_t pixelType) {
    std::vector<uint8_t> table;
    const int entries = pixelType == TWPT_BW ? 2 : pixelType == TWPT_GRAY ? 256 : 0;
    for (int i = 0; i < entries; ++i) {
        const uint8_t level = uint8_t(entries == 2 ? i * 255 : i);
        table.insert(table.end(), {level, level, level, 0});
    }
    return table;
}

}  // namespace

std::optional<uint16_t> PixelTypeOf(const SANE_Parameters& p) {
    // Only 8 and 16 bits per sample suit gray and colour; a 1-bit frame is bilevel only when it is
    // gray.
    const bool wide = p.depth == 8 || p.depth == 16;
    if (p.format == SANE_FRAME_GRAY) {
        if (p.depth == 1) return TWPT_BW;
        if (wide) return TWPT_GRAY;
        return std::nullopt;
    }
    if (wide && (p.format == SANE_FRAME_RGB || ChannelOf(p.format) >= 0)) return TWPT_RGB;
    return std::nullopt;
}

void SanePage::RgbRow(int y, uint8_t* out) const {
    const uint32_t bytes = shape.PackedRowBytes();
    // The offset is computed in 64 bits, so a row far down a large page does not overflow int.
    std::memcpy(out, rows.data() + uint64_t(y) * bytes, bytes);
}

void SanePage::BgrRow(int y, uint8_t* out) const {
    // Gray and bilevel rows have nothing to swap, so they are copied as they are.
    if (pixelType != TWPT_RGB) return RgbRow(y, out);
    platform::SwapRedBlueRow(rows.data() + uint64_t(y) * shape.PackedRowBytes(), out, shape.width);
}

source_kit::RowWriter SanePage::RgbRows() const {
    return [this](int y, uint8_t* out) { RgbRow(y, out); };
}

source_kit::RowWriter SanePage::BgrRows() const {
    return [this](int y, uint8_t* out) { BgrRow(y, out); };
}

source_kit::RowWriter SanePage::RgbRowsOnce() {
    return [this](int y, uint8_t* out) {
        RgbRow(y, out);
        // After row y, y + 1 rows are done, and those are the rows GiveBack may release.
        GiveBack(y + 1);
    };
}

source_kit::RowWriter SanePage::BgrRowsOnce() {
    return [this](int y, uint8_t* out) {
        BgrRow(y, out);
        GiveBack(y + 1);
    };
}

void SanePage::GiveBack(int rowsDone) {
    // A huge page at a time: each step is a call to the system.
    constexpr uint64_t kStep = 2 << 20;
    const uint64_t done = uint64_t(rowsDone) * shape.PackedRowBytes();
    // Memory is released only once 2 MiB (2 << 20 bytes) have been read since the last release, or
    // when the last row is done. With 30000-byte rows, the first release comes at row 70
    // (2,100,000 bytes).
    if (done - givenBack_ < kStep && rowsDone < shape.height) return;
    platform::DiscardLarge(rows.data(), done);
    givenBack_ = done;
}

bool PageAssembler::BeginFrame(const SANE_Parameters& p) {
    const std::optional<uint16_t> type = PixelTypeOf(p);
    if (!type || p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
    const int bytesPerSample = p.depth == 16 ? 2 : 1;
    const int samples = p.format == SANE_FRAME_RGB ? 3 : 1;
    // The bytes a line needs: 10 bilevel pixels take 2 bytes, and 100 interleaved 16-bit RGB
    // pixels take 600. A device may send more, as padding.
    const int64_t needed = p.depth == 1 ? (int64_t(p.pixels_per_line) + 7) / 8
                                        : int64_t(p.pixels_per_line) * samples * bytesPerSample;
    if (p.bytes_per_line < needed) return false;
    const int channel = ChannelOf(p.format);
    if (started_) {
        // A later frame of a three-pass scan: same page, another colour.
        if (channel < 0 || channel_ < 0 || p.pixels_per_line != width_) return false;
    } else {
        width_ = p.pixels_per_line;
        pixelType_ = *type;
        const int bits = pixelType_ == TWPT_BW ? 1 : pixelType_ == TWPT_GRAY ? 8 : 24;
        // 10 bilevel pixels give 2 bytes per row; 100 RGB pixels give 300.
        rowBytes_ = uint32_t((uint64_t(width_) * bits + 7) / 8);
        started_ = true;
    }
    frame_ = p;
    channel_ = channel;
    // Each colour frame starts again at the top row and fills its own channel of the same rows.
    line_ = 0;
    // Bytes left from a line the previous frame did not complete are dropped.
    pending_.clear();
    // The whole page's size is checked up front when the device knows it.
    if (p.lines >= 0 && !GrowTo(p.lines)) {
        *this = PageAssembler{};
        return false;
    }
    return true;
}

bool PageAssembler::GrowTo(int64_t rows) {
    if (rows <= height_) return true;
    const uint64_t bytes = uint64_t(rows) * rowBytes_;
    // The byte cap covers the whole page, and nothing is allocated when it is exceeded.
    if (bytes > platform::SectionByteCap()) return false;
    // Growing the capacity by at least half keeps row-by-row growth from reallocating at every
    // line.
    if (rows_.capacity() < bytes) rows_.reserve(std::max<uint64_t>(bytes, rows_.capacity() * 3 / 2));
    // New rows start as zeros, which is what a three-pass page shows in channels not yet received.
    rows_.resize(bytes, 0);
    height_ = int(rows);
    return true;
}

bool PageAssembler::Add(const uint8_t* data, size_t length) {
    if (!started_) return false;
    const size_t lineBytes = size_t(frame_.bytes_per_line);
    while (length > 0) {
        // Whole lines straight from the data; the rest waits for more.
        if (pending_.empty() && length >= lineBytes) {
            if (!GrowTo(int64_t(line_) + 1)) return false;
            StoreLine(data);
            data += lineBytes;
            length -= lineBytes;
            continue;
        }
        const size_t take = std::min(length, lineBytes - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        length -= take;
        if (pending_.size() == lineBytes) {
            if (!GrowTo(int64_t(line_) + 1)) return false;
            StoreLine(pending_.data());
            pending_.clear();
        }
    }
    return true;
}

void PageAssembler::StoreLine(const uint8_t* in) {
    uint8_t* out = rows_.data() + uint64_t(line_) * rowBytes_;
    ++line_;
    // The longest frame sets the height, so a three-pass page is as tall as its longest colour.
    received_ = std::max(received_, line_);
    const bool wide = frame_.depth == 16;
    const int step = wide ? 2 : 1;
    if (channel_ >= 0) {
        // A green frame writes out[1], out[4], and so on, leaving red and blue as they are.
        for (int x = 0; x < width_; ++x) out[x * 3 + channel_] = wide ? High(in + x * step) : in[x];
        return;
    }
    if (pixelType_ == TWPT_BW) {
        // Each byte is inverted because SANE's lineart uses 1 for black.
        for (uint32_t i = 0; i < rowBytes_; ++i) out[i] = uint8_t(~in[i]);
        // Bits past the last pixel stay clear.
        if (const int spare = int(rowBytes_ * 8) - width_; spare > 0) out[rowBytes_ - 1] &= uint8_t(0xff << spare);
        return;
    }
    // For gray, rowBytes_ is width; for interleaved RGB it is width times 3.
    const int samples = int(rowBytes_);  // one byte per sample on our side
    for (int i = 0; i < samples; ++i) out[i] = wide ? High(in + i * step) : in[i];
}

std::optional<SanePage> PageAssembler::Take(double xResolution, double yResolution) {
    // A device that sends fewer lines than it announced ends the page there.
    const int height = received_;
    if (!started_ || height <= 0) return std::nullopt;
    SanePage page;
    page.pixelType = pixelType_;
    page.shape = source_kit::PageShape{.width = width_,
                                       .height = height,
                                       .bitsPerPixel = pixelType_ == TWPT_BW ? 1 : pixelType_ == TWPT_GRAY ? 8 : 24,
                                       .xResolution = xResolution,
                                       .yResolution = yResolution,
                                       .colourTable = TableOf(pixelType_)};
    // Rows allocated beyond those received are dropped before the buffer moves to the page.
    rows_.resize(uint64_t(height) * rowBytes_);
    page.rows = std::move(rows_);
    *this = PageAssembler{};
    return page;
}

}  // namespace sane_source
