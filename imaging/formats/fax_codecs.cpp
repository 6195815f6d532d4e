/*
 * Encodes and decodes bi-level rows as fax codes. Each row is first reduced to a list of
 * colour-change positions: RowChanges builds it from packed bits, EndChanges adds end marks, and
 * RenderRow turns a list back into bits. The one-dimensional coder writes each row as alternating
 * white and black runs, and the Group 3 and Group 4 coder can also code a row against the previous
 * row's changes (ref_). Both decoders read codes through BitReader into cur_, render rows with
 * FinishRow and walk row_ down through the bottom-up section, so a later call continues where the
 * previous strip stopped.
 */
#include "imaging/formats/fax_codecs.h"

#include "imaging/model/caught_error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fax {

// The scan skips any byte that is all the current colour, then repeatedly finds the first bit at
// or after `from` that differs from it. Example: white, byte 0x3C gives diff 0x3C, clz 26, bit 2,
// a change at 2; now black, (0xC3 & 0x3F) gives bit 6, a change at 6; back to white, 0x3C & 0x03
// is 0, so the byte ends.
void RowChanges(const uint8_t* row, int32_t width, Changes& out) {
    out.clear();
    const int64_t bytes = (int64_t(width) + 7) / 8;
    unsigned colour = 0;  // 0 white, 1 black
    for (int64_t i = 0; i < bytes; ++i) {
        const unsigned b = row[i];
        const unsigned same = colour ? 0xFFu : 0u;
        if (b == same) continue;  // eight pixels of the current colour
        unsigned from = 0;
        for (;;) {
            const unsigned diff = (b ^ (colour ? 0xFFu : 0u)) & (0xFFu >> from);
            if (!diff) break;
            const int bit = __builtin_clz(diff) - 24;
            const int64_t x = i * 8 + bit;
            if (x >= width) break;  // padding bits are not pixels
            out.push_back(int32_t(x));
            colour ^= 1;
            from = unsigned(bit);
        }
    }
}

// Three copies of the width let the 2D coders read b1, b2 and a2 past the last real change without
// a bounds check.
void EndChanges(Changes& changes, int32_t width) {
    changes.insert(changes.end(), 3, width);
}

namespace {

// Sets bits x0 up to but not including x1, most significant bit first. Example: x0=3, x1=13 gives
// byte 0 |= 0x1F and byte 1 |= 0xF8; a span inside one byte uses the AND of both masks.
void FillBits(uint8_t* row, int32_t x0, int32_t x1) {
    if (x0 >= x1) return;
    const int32_t b0 = x0 >> 3;
    const int32_t b1 = (x1 - 1) >> 3;
    const uint8_t m0 = uint8_t(0xFFu >> (x0 & 7));
    const uint8_t m1 = uint8_t(0xFFu << (7 - ((x1 - 1) & 7)));
    if (b0 == b1) {
        row[b0] |= uint8_t(m0 & m1);
        return;
    }
    row[b0] |= m0;
    if (b1 > b0 + 1) std::memset(row + b0 + 1, 0xFF, size_t(b1 - b0 - 1));
    row[b1] |= m1;
}

// Two changes at the same place cancel (a run of length 0 between them).
inline void AddChange(Changes& changes, int32_t x) {
    // Decoding a zero-length run adds its start position a second time, and removing it merges the
    // runs on either side.
    if (!changes.empty() && changes.back() == x)
        changes.pop_back();
    else
        changes.push_back(x);
}

// b1: the first change of the reference line right of a0 whose new colour
// is the opposite of the current one (changes to black sit at even
// indices); b2 follows it. bi only moves a little between calls.
inline void FindB1(const Changes& ref, size_t& bi, int32_t a0, bool black) {
    while (bi > 0 && ref[bi - 1] > a0) --bi;
    while (ref[bi] <= a0) ++bi;
    // Changes at even indices are changes to black, because a row starts white. This step moves to
    // the next entry of the wanted parity. The scan above stops at the first end mark at the
    // latest, since callers keep a0 below the width.
    if ((bi & 1) != (black ? 1u : 0u)) ++bi;
}

// Negative, so none of them can be mistaken for a run length.
constexpr int32_t kRunEOL = -1;
constexpr int32_t kRunEnd = -2;
constexpr int32_t kRunTooLong = -3;

}  // namespace

// Only changes below `end` are drawn, and a trailing black span is cut at `end`. This lets a
// partly decoded line be drawn as far as it got.
void RenderRow(const Changes& changes, int32_t end, uint8_t* row, uint32_t rowBytes) {
    std::memset(row, 0, rowBytes);
    const size_t n = changes.size();
    for (size_t i = 0; i < n && changes[i] < end; i += 2) {
        const int32_t stop = i + 1 < n ? std::min(changes[i + 1], end) : end;
        FillBits(row, changes[i], stop);
    }
}

}  // namespace fax

using namespace fax;

// ---------------------------------------------------------------------------
// Modified Huffman

TzalImageModifiedHuffman::TzalImageModifiedHuffman() {
    topDown_ = true;
}

// Swapping with empty vectors releases their memory as well as their contents. Clearing tables_
// makes the next Decompress fetch the tables again.
void TzalImageModifiedHuffman::Clear() {
    TzalImageCompress::Clear();
    tables_ = nullptr;
    Changes().swap(cur_);
    Changes().swap(ref_);
    a0_ = 0;
    eolCount_ = 0;
}

void TzalImageModifiedHuffman::InitTables() {
    tables_ = &fax::Lookup();
    eolCount_ = 0;
}

void TzalImageModifiedHuffman::SetFillOrder(uint8_t order) {
    if (order == 0 || order == 1) fillOrder_ = order;
}

// Both codecs need a pixel buffer, one bit per pixel and a positive width.
bool TzalImageModifiedHuffman::CheckOneBit() {
    return bits_ && bitCount_ == 1 && width_ > 0;
}

// Example: a run of 3000 takes extended make-up index 12 (2560) to leave 440, then make-up index 5
// (384) to leave 56, then terminating code 56.
void TzalImageModifiedHuffman::EncodeRun(BitWriter& w, int32_t run, bool black) {
    const FaxCode* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    const FaxCode* terminating = black ? kBlackTerminating : kWhiteTerminating;
    while (run >= 1792) {
        const int32_t i = std::min((run - 1792) / 64, 12);
        w.Put(kExtendedMakeUp[i]);
        run -= 1792 + 64 * i;
    }
    while (run >= 64) {
        const int32_t i = std::min((run - 64) / 64, 26);
        w.Put(makeUp[i]);
        run -= 64 + 64 * i;
    }
    w.Put(terminating[run]);
}

// row_ counts the rows still to code, from the section's top row down to 0. A negative row_ gives
// 0 rows. The count is also limited by the whole rows in imageBytes.
uint32_t TzalImageModifiedHuffman::StartCompress(uint32_t imageBytes) {
    if (!HasBuffer()) GrowBuffer(std::max(imageSize_ / 4, RowRoom()));
    return std::min<uint32_t>(imageBytes / longWidth_, uint32_t(std::max(row_ + 1, 0)));
}

void TzalImageModifiedHuffman::NextRowDown() {
    --row_;
    // Past row 0 the offset stays at 0 instead of wrapping.
    offset_ = row_ >= 0 ? uint32_t(row_) * longWidth_ : 0;
}

// Runs alternate starting with white. A row that begins black therefore starts with a white run of
// length 0.
void TzalImageModifiedHuffman::EncodeLine1D(BitWriter& w) {
    int32_t pos = 0;
    bool black = false;
    for (const int32_t c : cur_) {
        if (c >= width_) break;  // the end marks
        EncodeRun(w, c - pos, black);
        pos = c;
        black = !black;
    }
    EncodeRun(w, width_ - pos, black);
}

TzalErrorCode TzalImageModifiedHuffman::Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) {
    buffer = nullptr;
    count = 0;
    if (!CheckOneBit()) {
        error_ = EC_COMPRESSERROR;
        imageBytes = 0;
        return error_;
    }
    try {
        const uint32_t rows = StartCompress(imageBytes);
        BitWriter w;
        for (uint32_t r = 0; r < rows; ++r) {
            // Room is made before each row because the writer throws rather than grow. The buffer
            // is fetched again afterwards so the writer uses whatever buffer EnsureRoom leaves.
            EnsureRoom(w.pos, RowRoom());
            w.SetBuffer(Buffer(), BufferSize());
            RowChanges(RowPointer(), width_, cur_);
            EncodeLine1D(w);
            w.PadToByte();
            // Word alignment: an odd byte count gets one more zero byte, so the next row starts on
            // a 16-bit boundary.
            if (wordAligned_ && (w.pos & 1)) w.Put(0, 8);
            NextRowDown();
        }
        buffer = Buffer();
        count = w.pos;
        imageBytes = rows * longWidth_;
    } catch (...) {
        return CompressFailed(count, imageBytes);
    }
    return error_;
}

// The run is kept in 64 bits, so summing make-up codes cannot overflow before it is checked
// against the limit. Entries marked kNoCode are skipped over.
int32_t TzalImageModifiedHuffman::ReadRun(bool black, int32_t limit) {
    const FaxEntry* table = black ? tables_->black : tables_->white;
    int64_t run = 0;
    for (;;) {
        if (!reader_.Has(1)) return kRunEnd;
        const FaxEntry e = table[reader_.Peek13()];
        if (!reader_.Has(e.bits)) return kRunEnd;  // a code cut off by the block's end
        reader_.Skip(e.bits);
        if (e.value == kNoCode) continue;
        if (e.value == kFoundEOL) return kRunEOL;
        run += e.value;
        if (run > limit) return kRunTooLong;
        if (e.value < 64) return int32_t(run);  // a terminating code ends the run
    }
}

// The caller chooses the error codes: the plain codec treats an EOL as an error, while Group 3
// passes EC_OK so an EOL just ends the line.
TzalImageModifiedHuffman::LineEnd TzalImageModifiedHuffman::DecodeLine1D(TzalErrorCode tooLong,
                                                                          TzalErrorCode eolCode) {
    cur_.clear();
    a0_ = 0;
    int32_t a0 = 0;
    bool black = false;
    for (;;) {
        const int32_t run = ReadRun(black, width_ - a0);
        if (run == kRunEnd) return kLineEndOfBlock;
        if (run == kRunEOL) {
            if (eolCode == EC_OK) return kLineEOL;
            error_ = eolCode;
            return kLineError;
        }
        if (run == kRunTooLong) {
            error_ = tooLong;
            return kLineError;
        }
        a0 += run;
        // a0_ is kept after every run, so a line cut off by the block's end still records how far
        // it was decoded.
        a0_ = a0;
        // A run that ends exactly at the width adds no change; the end marks stand for it.
        if (a0 >= width_) return kLineDone;
        AddChange(cur_, a0);
        black = !black;
    }
}

void TzalImageModifiedHuffman::FinishRow(uint32_t& imageBytes) {
    RenderRow(cur_, a0_, RowPointer(), longWidth_);
    // row_ is not advanced, so the next decoded line is drawn over this same row.
    if (a0_ < width_) return;  // an unfinished line stays where it is
    NextRowDown();
    imageBytes += longWidth_;
}

void TzalImageModifiedHuffman::RestartAtRow(int32_t pictureRow) {
    row_ = height_ - 1 - pictureRow;  // sections are bottom-up
    offset_ = row_ >= 0 ? uint32_t(row_) * longWidth_ : 0;
    a0_ = 0;
    cur_.clear();
    error_ = EC_OK;
}

TzalErrorCode TzalImageModifiedHuffman::Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) {
    imageBytes = 0;
    if (!CheckOneBit()) {
        error_ = EC_DECOMPRESSERROR;
        return error_;
    }
    if (!tables_) InitTables();
    // On entry, count is the size of the coded data; on return it is the number of whole bytes the
    // reader has not touched.
    reader_.Reset(data, data ? count : 0, fillOrder_ == 1);
    try {
        while (row_ >= 0 && error_ == EC_OK) {
            const LineEnd end = DecodeLine1D(EC_COMPRESSERROR, EC_COMPRESSERROR);
            // Only a line with at least one decoded pixel is drawn.
            if (a0_ > 0) FinishRow(imageBytes);
            if (end != kLineDone) break;
            reader_.Align(wordAligned_ ? 16 : 8);  // rows start on a boundary
        }
    } catch (...) {
        error_ = CaughtErrorCode(EC_DECOMPRESSERROR);
    }
    count = reader_.BytesLeft();
    return error_;
}

// ---------------------------------------------------------------------------
// Group 3 and Group 4

TzalFaxMode FaxModeOf(TzalCompress compression) {
    // Any compression other than the two Group 3 values maps to Group 4.
    return compression == CP_CCITT3_1D ? FM_GROUP3_1D : compression == CP_CCITT3_2D ? FM_GROUP3_2D : FM_GROUP4;
}

TzalImageCCITT::TzalImageCCITT() = default;

void TzalImageCCITT::SetMode(TzalFaxMode mode) {
    if (mode <= FM_GROUP4) mode_ = mode;
}

void TzalImageCCITT::Clear() {
    TzalImageModifiedHuffman::Clear();
    lineMode_ = FirstLineMode(mode_);
}

void TzalImageCCITT::InitTables() {
    TzalImageModifiedHuffman::InitTables();
}

void TzalImageCCITT::WriteEOL(BitWriter& w, bool nextIs1D) {
    w.Put(kEOL);
    if (mode_ == FM_GROUP3_2D) w.Put(nextIs1D ? 1u : 0u, 1);
}

void TzalImageCCITT::EncodeLine2D(BitWriter& w) {
    const int32_t width = width_;
    int32_t a0 = -1;
    bool black = false;
    size_t ai = 0, bi = 0;
    while (a0 < width) {
        while (cur_[ai] <= a0) ++ai;
        const int32_t a1 = cur_[ai];
        FindB1(ref_, bi, a0, black);
        const int32_t b1 = ref_[bi];
        const int32_t b2 = ref_[bi + 1];
        if (b2 < a1) {
            w.Put(kModeCodes[kPass]);
            a0 = b2;
        } else if (std::abs(a1 - b1) <= 3) {
            static constexpr FaxMode kVertical[7] = {kVL3, kVL2, kVL1, kV0, kVR1, kVR2, kVR3};
            w.Put(kModeCodes[kVertical[a1 - b1 + 3]]);
            a0 = a1;
            black = !black;
        } else {
            const int32_t a2 = cur_[ai + 1];
            w.Put(kModeCodes[kHorizontal]);
            EncodeRun(w, a1 - std::max(a0, 0), black);
            EncodeRun(w, a2 - a1, !black);
            a0 = a2;
        }
    }
}

TzalErrorCode TzalImageCCITT::Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) {
    buffer = nullptr;
    count = 0;
    if (!CheckOneBit()) {
        error_ = EC_COMPRESSERROR;
        imageBytes = 0;
        return error_;
    }
    try {
        const uint32_t rows = StartCompress(imageBytes);
        // Every call is one strip, decodable on its own: it starts with an
        // EOL (Group 3) and an imaginary white reference line.
        lineMode_ = FirstLineMode(mode_);
        // k counts the 2D lines since the last 1D line. In Group 3 2D this gives one 1D line and
        // then three 2D lines: after the third 2D line the mode returns to kLine1DThen2D.
        uint32_t k = 0;
        ref_.clear();
        EndChanges(ref_, width_);
        BitWriter w;
        EnsureRoom(0, RowRoom());
        w.SetBuffer(Buffer(), BufferSize());
        // The first line of a strip is 1D unless the mode is Group 4, so the first EOL's tag is 1.
        if (mode_ != FM_GROUP4) WriteEOL(w, true);
        for (uint32_t r = 0; r < rows; ++r) {
            EnsureRoom(w.pos, RowRoom());
            w.SetBuffer(Buffer(), BufferSize());
            RowChanges(RowPointer(), width_, cur_);
            EndChanges(cur_, width_);
            if (lineMode_ == kLine2D) {
                EncodeLine2D(w);
                if (mode_ == FM_GROUP3_2D) {
                    if (k == 2) lineMode_ = kLine1DThen2D;
                    ++k;
                }
            } else {
                EncodeLine1D(w);
                if (lineMode_ == kLine1DThen2D) {
                    lineMode_ = kLine2D;
                    k = 0;
                }
            }
            if (mode_ != FM_GROUP4) WriteEOL(w, lineMode_ != kLine2D);
            // The line just coded becomes the reference for the next one.
            std::swap(ref_, cur_);
            NextRowDown();
        }
        // The extra room is for the two EOLs that end a Group 4 block and the final padding.
        EnsureRoom(w.pos, 16);
        w.SetBuffer(Buffer(), BufferSize());
        // The end-of-block codes are written only once the last row of the picture has been coded.
        if (mode_ == FM_GROUP4 && row_ < 0) {  // end of facsimile block
            w.Put(kEOL);
            w.Put(kEOL);
        }
        w.PadToByte();
        buffer = Buffer();
        count = w.pos;
        imageBytes = rows * longWidth_;
    } catch (...) {
        return CompressFailed(count, imageBytes);
    }
    return error_;
}

bool TzalImageCCITT::SkipEOL() {
    // Without an EOL already started, the reader waits for eleven zeros in a row; any 1 bit starts
    // the count again.
    if (eolCount_ == 0) {
        int zeros = 0;
        while (zeros < 11) {
            if (!reader_.Has(1)) return false;
            zeros = reader_.ReadBit() ? 0 : zeros + 1;
        }
    }
    // Fill bits up to the EOL's final 1.
    for (int i = 0; i < 49; ++i) {
        if (!reader_.Has(1)) return false;
        if (reader_.ReadBit()) break;
    }
    eolCount_ = 0;
    // The tag bit chooses how the next line is coded: 1 is one-dimensional, 0 is two-dimensional.
    if (mode_ == FM_GROUP3_2D) {
        if (!reader_.Has(1)) return false;
        lineMode_ = reader_.ReadBit() ? kLine1D : kLine2D;
    }
    return true;
}

TzalImageModifiedHuffman::LineEnd TzalImageCCITT::DecodeLine2D() {
    cur_.clear();
    a0_ = 0;
    const int32_t width = width_;
    // -1 stands for the imaginary pixel before the line, so a change at 0 can still be found right
    // of a0.
    int32_t a0 = -1;
    bool black = false;
    size_t bi = 0;
    while (a0 < width) {
        FindB1(ref_, bi, a0, black);
        const int32_t b1 = ref_[bi];
        const int32_t b2 = ref_[bi + 1];
        if (!reader_.Has(1)) return kLineEndOfBlock;
        const FaxEntry e = tables_->mode[reader_.Peek13()];
        if (!reader_.Has(e.bits)) return kLineEndOfBlock;
        reader_.Skip(e.bits);
        const int32_t start = std::max(a0, 0);
        switch (e.value) {
        case kNoCode: continue;
        case kFoundEOL: return kLineEOL;
        // Pass mode moves a0 under b2 without changing colour and adds no change.
        case kPass: a0 = b2; break;
        case kHorizontal: {
            const int32_t r1 = ReadRun(black, width - start);
            // The second run is read only when the first succeeded. Each limit keeps start + r1 +
            // r2 within the width.
            const int32_t r2 = r1 >= 0 ? ReadRun(!black, width - start - r1) : r1;
            if (r1 == kRunEnd || r2 == kRunEnd) return kLineEndOfBlock;
            if (r1 == kRunEOL || r2 == kRunEOL) return kLineEOL;
            if (r2 < 0) {
                error_ = EC_DECOMPRESSION;
                return kLineError;
            }
            // Changes at the width are left out; the end marks added when the line is complete
            // stand for them.
            if (start + r1 < width) AddChange(cur_, start + r1);
            if (start + r1 + r2 < width) AddChange(cur_, start + r1 + r2);
            a0 = start + r1 + r2;
            break;
        }
        case kExtension2D:
        case kExtension1D: error_ = EC_COMPRESSION; return kLineError;
        default: {
            static constexpr int32_t kOffset[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
            // b1 plus the offset this vertical code stands for, computed in 64 bits so it cannot
            // overflow.
            const int64_t a1 = int64_t(b1) + kOffset[e.value];
            if (a1 > width) {
                error_ = EC_DECOMPRESSION;
                return kLineError;
            }
            if (a1 < start) {  // a run that would go backwards
                error_ = EC_DECOMPRESSERROR;
                return kLineError;
            }
            if (a1 < width) AddChange(cur_, int32_t(a1));
            a0 = int32_t(a1);
            black = !black;
            break;
        }
        }
        // Kept after each mode, so a line that stops early still records its decoded length.
        a0_ = a0;
    }
    return kLineDone;
}

TzalErrorCode TzalImageCCITT::Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) {
    imageBytes = 0;
    if (!CheckOneBit()) {
        error_ = EC_DECOMPRESSERROR;
        return error_;
    }
    if (!tables_) InitTables();
    reader_.Reset(data, data ? count : 0, fillOrder_ == 1);
    lineMode_ = FirstLineMode(mode_);
    eolCount_ = 0;
    ref_.clear();
    EndChanges(ref_, width_);  // each strip starts on an imaginary white line
    try {
        // Group 4 data starts directly with a line, while Group 3 data starts with an EOL.
        bool more = mode_ == FM_GROUP4 || SkipEOL();
        while (more && row_ >= 0 && error_ == EC_OK) {
            const LineEnd end = lineMode_ == kLine2D ? DecodeLine2D() : DecodeLine1D(EC_DECOMPRESSION, EC_OK);
            if (a0_ > 0) {
                FinishRow(imageBytes);
                if (end == kLineError) break;
                // A drawn line that falls short of the width stops decoding with an error. Only
                // complete lines get end marks and become the reference line.
                if (a0_ != width_) {
                    error_ = EC_DECOMPRESSERROR;
                    break;
                }
                EndChanges(cur_, width_);
                std::swap(ref_, cur_);
            }
            if (end == kLineError || end == kLineEndOfBlock) break;
            if (end == kLineEOL) {
                ++eolCount_;
                // The EOL's zeros are already read, so the next SkipEOL only looks for its final
                // 1.
                if (!reader_.Has(1)) break;
            }
            if (row_ < 0) {
                if (mode_ == FM_GROUP4) {  // the end of facsimile block
                    SkipEOL();
                    SkipEOL();
                }
                break;
            }
            // Group 3 expects an EOL before every line. Group 4 expects one only when the decoder
            // has just met one.
            if (mode_ != FM_GROUP4 || end == kLineEOL) more = SkipEOL();
        }
    } catch (...) {
        error_ = CaughtErrorCode(EC_DECOMPRESSERROR);
    }
    count = reader_.BytesLeft();
    return error_;
}
