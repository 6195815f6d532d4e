#pragma once
// The fax codecs for bi-level (1-bit) images, as TIFF stores them.
//
// TzalImageModifiedHuffman codes every row one-dimensionally, each row
// starting on a byte boundary (or a 16-bit boundary when word-aligned) and
// no end-of-line codes (TIFF compression 2, word-aligned 32771).
// TzalImageCCITT codes Group 3 one- and two-dimensional data with end-of-
// line codes (compression 3) and Group 4 data (compression 4).
//
// Rows run from the top of the picture down. A 1 bit is black: black runs
// set bits, white runs leave them 0 (a new section is zero-filled).
// Compress codes whole rows into the codec's buffer, always written most
// significant bit first; Decompress decodes one TIFF strip, continuing on
// the row where the previous strip stopped. Decoding looks 13 bits ahead
// and takes whole codes from lookup tables.
#include "imaging/formats/fax_tables.h"
#include "imaging/formats/image_compress.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace fax {

// Reads the bits of one coded block, most significant bit first (bytes
// stored least significant bit first are reversed as they are loaded).
// Never reads beyond the block: what lies past its end peeks as 0 bits,
// and Has() tells whether bits are really there.
class BitReader {
public:
    void Reset(const uint8_t* data, uint32_t size, bool lsbFirst) {
        data_ = data;
        size_ = size;
        pos_ = 0;
        acc_ = 0;
        bits_ = 0;
        consumed_ = 0;
        total_ = uint64_t(size) * 8;
        lsbFirst_ = lsbFirst;
    }
    bool Has(int n) const { return consumed_ + uint64_t(n) <= total_; }
    uint32_t Peek13() {
        if (bits_ < kLookupBits) Fill();
        return uint32_t(acc_ >> (64 - kLookupBits));
    }
    // Only after Has(n).
    void Skip(int n) {
        if (bits_ < n) Fill();
        acc_ <<= n;
        bits_ -= n;
        consumed_ += uint64_t(n);
    }
    uint32_t ReadBit() {
        const uint32_t bit = Peek13() >> (kLookupBits - 1);
        Skip(1);
        return bit;
    }
    // Moves to the next multiple of `bits` counted from the block's start.
    void Align(int bits) {
        const uint64_t rest = consumed_ % uint64_t(bits);
        if (rest == 0) return;
        uint64_t skip = uint64_t(bits) - rest;
        if (consumed_ + skip > total_) skip = total_ - consumed_;
        while (skip > 0) {
            const int n = int(skip < 8 ? skip : 8);
            Skip(n);
            skip -= uint64_t(n);
        }
    }
    // Whole bytes of the block not touched yet.
    uint32_t BytesLeft() const { return uint32_t((total_ - consumed_) / 8); }

private:
    void Fill() {
        while (bits_ <= 56 && pos_ < size_) {
            uint8_t b = data_[pos_++];
            if (lsbFirst_) b = kReverseBits[b];
            acc_ |= uint64_t(b) << (56 - bits_);
            bits_ += 8;
        }
    }

    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;
    uint64_t acc_ = 0;  // the next bits, left-aligned
    int bits_ = 0;      // valid bits in acc_ (may run past the block's end)
    uint64_t consumed_ = 0;
    uint64_t total_ = 0;
    bool lsbFirst_ = false;
};

// Writes codes most significant bit first into a byte buffer that the
// caller keeps large enough.
class BitWriter {
public:
    uint8_t* out = nullptr;
    uint32_t pos = 0;
    uint32_t capacity = 0;  // a byte past it throws instead of overrunning

    void SetBuffer(uint8_t* buffer, uint32_t size) {
        out = buffer;
        capacity = size;
    }

    void Put(FaxCode code) { Put(code.bits, code.length); }
    void Put(uint32_t bits, int length) {
        acc_ = (acc_ << length) | bits;
        pending_ += length;
        while (pending_ >= 8) {
            pending_ -= 8;
            if (pos >= capacity) throw std::length_error("fax output buffer full");
            out[pos++] = uint8_t(acc_ >> pending_);
        }
    }
    // A partly filled byte is completed with 0 bits.
    void PadToByte() {
        if (pending_) Put(0, 8 - pending_);
    }

private:
    uint64_t acc_ = 0;
    int pending_ = 0;
};

// The positions where the colour of a row changes (white before the first
// pixel), followed by three copies of the width so that b1 and b2 always
// exist.
using Changes = std::vector<int32_t>;
void RowChanges(const uint8_t* row, int32_t width, Changes& out);
void EndChanges(Changes& changes, int32_t width);
// Writes a row from its changes: black between change 0 and 1, 2 and 3 ...
void RenderRow(const Changes& changes, int32_t width, uint8_t* row, uint32_t rowBytes);

}  // namespace fax

class TzalImageModifiedHuffman : public TzalImageCompress {
public:
    TzalImageModifiedHuffman();

    void Clear() override;
    TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) override;
    TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) override;

    // Makes the decoding tables available (they are built once and shared).
    virtual void InitTables();
    // 0: most significant bit of each coded byte first (TIFF FillOrder 1);
    // 1: least significant first (FillOrder 2). Decoding only: coded output
    // is always most significant bit first. Other values change nothing.
    void SetFillOrder(uint8_t order);
    uint8_t FillOrder() const { return fillOrder_; }
    // Rows start on 16-bit instead of byte boundaries (TIFF compression 32771).
    void SetWordAligned(bool value) { wordAligned_ = value; }
    bool WordAligned() const { return wordAligned_; }

    // Goes on decoding at row (counted from the top of the picture) with a
    // clean line and no error, as the first row of a strip of its own:
    // what a damaged strip left half-done is given up.
    void RestartAtRow(int32_t pictureRow);

    // Writes the codes of one run: extended make-up codes while 1792 or
    // more remain, make-up codes while 64 or more remain, then the
    // terminating code of the rest.
    static void EncodeRun(fax::BitWriter& w, int32_t run, bool black);

protected:
    // What a line decoder ended with.
    enum LineEnd { kLineDone, kLineEOL, kLineEndOfBlock, kLineError };

    bool CheckOneBit();
    // Reads one run of the colour: make-up codes up to a terminating code.
    // Returns the run, or -1 for EOL, -2 at the end of the block, -3 when
    // the run would pass `limit`.
    int32_t ReadRun(bool black, int32_t limit);
    // One-dimensional line into cur_; a0_ gets the decoded length.
    LineEnd DecodeLine1D(TzalErrorCode tooLong, TzalErrorCode eolCode);
    // Writes the decoded line into the current row and moves down a row.
    void FinishRow(uint32_t& imageBytes);
    uint8_t* RowPointer() const { return bits_ + size_t(row_) * longWidth_; }
    // Free bytes needed before coding a row: even the worst row fits.
    uint32_t RowRoom() const { return uint32_t(std::min<int64_t>(2 * int64_t(width_) + 32, INT32_MAX)); }
    // Makes sure the output buffer exists; returns how many rows of
    // imageBytes are still left to code.
    uint32_t StartCompress(uint32_t imageBytes);
    // Moves to the row below (sections are bottom-up).
    void NextRowDown();
    void EncodeLine1D(fax::BitWriter& w);

    const fax::FaxLookup* tables_ = nullptr;
    fax::BitReader reader_;
    fax::Changes cur_;  // changes of the line being coded or decoded
    fax::Changes ref_;  // changes of the reference line
    int32_t a0_ = 0;
    uint32_t eolCount_ = 0;
    uint8_t fillOrder_ = 0;
    bool wordAligned_ = false;
};

// How TzalImageCCITT codes a page.
enum TzalFaxMode : uint8_t {
    FM_GROUP3_1D = 0,
    FM_GROUP3_2D = 1,  // a one-dimensional line, then three two-dimensional ones
    FM_GROUP4 = 2,
};

// The mode of a TIFF fax compression (CP_CCITT3_1D, CP_CCITT3_2D or
// CP_CCITT4).
TzalFaxMode FaxModeOf(TzalCompress compression);

class TzalImageCCITT : public TzalImageModifiedHuffman {
public:
    TzalImageCCITT();

    // A value that names no mode changes nothing.
    void SetMode(TzalFaxMode mode);
    TzalFaxMode Mode() const { return mode_; }

    void Clear() override;
    TzalErrorCode Compress(uint8_t*& buffer, uint32_t& count, uint32_t& imageBytes) override;
    TzalErrorCode Decompress(const uint8_t* data, uint32_t& count, uint32_t& imageBytes) override;
    void InitTables() override;

private:
    // Group 3: EOL and, in two-dimensional mode, the tag bit (1: the next
    // line is one-dimensional).
    void WriteEOL(fax::BitWriter& w, bool nextIs1D);
    void EncodeLine2D(fax::BitWriter& w);
    LineEnd DecodeLine2D();
    // Finds the next line: skips to the end of an EOL (its zeros already
    // read when eolCount_ is set), then reads the tag bit in Group 3 two-
    // dimensional mode. False at the end of the block.
    bool SkipEOL();

    // How the next line is coded. A page starts with the value of its mode:
    // Group 3 1D codes every line in 1D, Group 3 2D starts with a 1D line
    // and switches, Group 4 codes every line in 2D.
    enum LineMode : uint8_t { kLine1D = 0, kLine1DThen2D = 1, kLine2D = 2 };
    static LineMode FirstLineMode(TzalFaxMode mode) { return LineMode(mode); }

    TzalFaxMode mode_ = FM_GROUP3_1D;
    LineMode lineMode_ = kLine1D;
};
