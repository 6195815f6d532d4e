#pragma once
// The entropy-coded data of one JPEG scan, read through the format object's
// buffered stream in chunks and delivered bit by bit, most significant
// first. 0xFF 0x00 is a stuffed 0xFF; 0xFF followed by anything else is a
// marker: the reader stops in front of it and delivers zero bits from then
// on, so that the marker can be read afterwards by the segment parser.
// Zero bits delivered past the end of the stream are counted, so a
// truncated file is noticed.
#include "imaging/formats/buffer_stream.h"
#include "imaging/formats/jpeg_huffman_lookup.h"

#include <cstdint>
#include <cstring>
#include <vector>

class JpegBitReader {
public:
    explicit JpegBitReader(TzalBufferStream& stream);

    // Ensures at least 57 bits in the accumulator (zeros past a marker).
    void Fill() {
        if (nbits_ > 56) return;
        if (pos_ + 16 <= len_) {
            // Fastest path: eight bytes at once when none of them is 0xFF,
            // which holds for almost every fill of photographic data.
            uint64_t word;
            std::memcpy(&word, chunk_.data() + pos_, 8);
            word = __builtin_bswap64(word);
            const uint64_t inverted = ~word;
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                // Whole bytes that fit (1..7), leaving more than 56 bits.
                const int take = nbits_ < 8 ? 7 : (64 - nbits_) >> 3;
                acc_ = (acc_ << (take * 8)) | (word >> (64 - take * 8));
                nbits_ += take * 8;
                pos_ += size_t(take);
                return;
            }
            // Otherwise byte by byte: at most 8 data bytes (16 when
            // stuffed) straight from the chunk.
            while (nbits_ <= 56) {
                const uint8_t b = chunk_[pos_];
                if (b == 0xFF) {
                    if (!TakeFF()) break;  // at a marker: pad below
                    continue;
                }
                ++pos_;
                acc_ = (acc_ << 8) | b;
                nbits_ += 8;
            }
            if (nbits_ > 56) return;
        }
        SlowFill();
    }

    // Fills only when fewer than n bits (n <= 57) are left: a fill per
    // Huffman symbol is more than needed, since one brings enough for two.
    void Ensure(int n) {
        if (nbits_ < n) Fill();
    }

    uint32_t Peek(int n) const { return uint32_t(acc_ >> (nbits_ - n)) & ((1u << n) - 1); }
    void Skip(int n) { nbits_ -= n; }
    uint32_t Bits(int n) {
        if (n == 0) return 0;
        Fill();
        const uint32_t v = Peek(n);
        nbits_ -= n;
        return v;
    }
    // EXTEND(RECEIVE(s), s) of the standard (s = 0 gives 0).
    int32_t Receive(int s) {
        if (s == 0) return 0;
        const int32_t v = int32_t(Bits(s));
        return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
    }
    // One Huffman symbol, -1 when no code matches.
    int Decode(const JpegHuffmanLookup& table) {
        Fill();
        const uint16_t e = table.Look(Peek(JpegHuffmanLookup::kLookBits));
        if (e != 0) {
            nbits_ -= e >> 8;
            return e & 0xFF;
        }
        int length = 0;
        const int symbol = table.SlowDecode(Peek(16), length);
        nbits_ -= length;
        return symbol;
    }
    // EXTEND(RECEIVE(s), s) without a fill: for s bits that the last Fill
    // is known to have brought (s = 1..16).
    int32_t ReceiveFilled(int s) {
        const int32_t v = int32_t(Peek(s));
        nbits_ -= s;
        return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
    }
    // One Huffman symbol from the bits the last Fill brought, -1 when no
    // code matches; `peek` holds the next kLookBits bits.
    int DecodeFilled(const JpegHuffmanLookup& table, uint32_t peek) {
        const uint16_t e = table.Look(peek);
        if (e != 0) {
            nbits_ -= e >> 8;
            return e & 0xFF;
        }
        int length = 0;
        const int symbol = table.SlowDecode(Peek(16), length);
        nbits_ -= length;
        return symbol;
    }
    // Fast AC entry for the next bits (see JpegHuffmanLookup::FastAC).
    int32_t PeekFastAC(const JpegHuffmanLookup& table) {
        Fill();
        return table.FastAC(Peek(JpegHuffmanLookup::kLookBits));
    }

    // True once bits past the end of the stream (not past a marker) were used.
    bool PastEnd() const { return atEnd_ && nbits_ < padBits_; }
    // True once zero bits standing in for missing data were used: past the
    // end of the stream, or past a marker that cut the scan's data short.
    bool PastData() const { return (atEnd_ || atMarker_) && nbits_ < padBits_; }
    bool AtMarker() const { return atMarker_; }
    // The byte after 0xFF of the marker the reader stopped at.
    uint8_t MarkerCode() const { return markerCode_; }

    // For a restart marker: drops the bits of the current byte and expects
    // RSTn with the given number next. False when anything else follows.
    bool ConsumeRestart(int number);
    // Leaves the buffered stream at the next marker (or the end of data).
    void Finish();
    // The same past restart markers: at the marker after the whole scan,
    // for a scan whose data are not needed.
    void SkipScan();

private:
    bool TakeFF();
    void SlowFill();
    void SkipToMarker(bool pastRestarts);
    bool NextByte(uint8_t& b);
    bool PeekByte(uint8_t& b);
    bool Refill();
    void PadZero() {
        acc_ <<= 8;
        nbits_ += 8;
        padBits_ += 8;
    }

    TzalBufferStream& stream_;
    std::vector<uint8_t> chunk_;
    size_t pos_ = 0, len_ = 0;
    int64_t chunkStart_ = 0;  // stream position of chunk_[0]
    uint64_t acc_ = 0;
    int nbits_ = 0;
    int padBits_ = 0;
    bool atMarker_ = false;
    bool atEnd_ = false;
    uint8_t markerCode_ = 0;
};
