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

    // The bits not yet used, first bit at the top of `acc` (bit 63), `nbits`
    // of them valid. Hot loops copy the window into locals (Take), work on
    // it with the inline functions below and hand it back (Put), so that it
    // stays in registers instead of going through the reader object for
    // every symbol. Below the valid bits `acc` may hold the leading bits of
    // the next unread byte (a fast fill loads eight bytes and keeps fewer):
    // every later fill ORs that same byte into the same place.
    struct Window {
        uint64_t acc;
        int nbits;
    };
    Window Take() const { return {acc_, nbits_}; }
    void Put(Window w) {
        acc_ = w.acc;
        nbits_ = w.nbits;
    }

    // Ensures at least 57 bits in the window (zeros past a marker).
    void Fill(Window& w) {
        if (w.nbits > 56) return;
        if (pos_ + 16 <= len_) {
            // Fastest path: eight bytes at once when none of them is 0xFF,
            // which holds for almost every fill of photographic data. The
            // whole bytes that fit are taken, 57 to 64 bits in all.
            uint64_t word;
            std::memcpy(&word, chunk_.data() + pos_, 8);
            word = __builtin_bswap64(word);
            const uint64_t inverted = ~word;
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                w.acc |= word >> w.nbits;
                const int take = (64 - w.nbits) >> 3;
                w.nbits += take * 8;
                pos_ += size_t(take);
                return;
            }
        }
        w = SlowFill(w);
    }
    void Fill() {
        Window w = Take();
        Fill(w);
        Put(w);
    }

    // The next n bits (1..32) of a window holding at least n.
    static uint32_t Peek(const Window& w, int n) { return uint32_t(w.acc >> (64 - n)); }
    static void Skip(Window& w, int n) {
        w.acc <<= n;
        w.nbits -= n;
    }
    // EXTEND(RECEIVE(s), s) of the standard from bits the window holds
    // (s = 1..16).
    static int32_t Receive(Window& w, int s) {
        const int32_t v = int32_t(Peek(w, s));
        Skip(w, s);
        return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
    }
    // One Huffman symbol from bits the window holds (at least 16), -1 when
    // no code matches; `peek` holds the next kLookBits bits.
    static int Decode(Window& w, const JpegHuffmanLookup& table, uint32_t peek) {
        const uint16_t e = table.Look(peek);
        if (e != 0) {
            Skip(w, e >> 8);
            return e & 0xFF;
        }
        int length = 0;
        const int symbol = table.SlowDecode(Peek(w, 16), length);
        Skip(w, length);
        return symbol;
    }

    // The same one step at a time on the reader itself, each with a fill:
    // for progressive scans, whose symbols are few per block.
    uint32_t Bits(int n) {
        if (n == 0) return 0;
        Window w = Take();
        Fill(w);
        const uint32_t v = Peek(w, n);
        Skip(w, n);
        Put(w);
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
        Window w = Take();
        Fill(w);
        const int symbol = Decode(w, table, Peek(w, JpegHuffmanLookup::kLookBits));
        Put(w);
        return symbol;
    }

    // True once bits past the end of the stream (not past a marker) were used.
    bool PastEnd() const { return atEnd_ && nbits_ < padBits_; }
    // True once zero bits standing in for missing data were used: past the
    // end of the stream, or past a marker that cut the scan's data short.
    bool PastData() const { return (atEnd_ || atMarker_) && nbits_ < padBits_; }
    bool AtMarker() const { return atMarker_; }
    // The byte after 0xFF of the marker the reader stopped at.
    uint8_t MarkerCode() const { return markerCode_; }

    // For a restart marker: drops what is left of the interval and expects
    // RSTn with the given number next. False when anything else follows.
    bool ConsumeRestart(int number);
    // Leaves the buffered stream at the next marker (or the end of data).
    void Finish();
    // The same past restart markers: at the marker after the whole scan,
    // for a scan whose data are not needed.
    void SkipScan();

private:
    bool TakeFF();
    Window SlowFill(Window w);
    void SlowFillMembers();
    void SkipToMarker(bool pastRestarts);
    bool NextByte(uint8_t& b);
    bool PeekByte(uint8_t& b);
    bool Refill();
    void TakeByte(uint8_t b) {
        acc_ |= uint64_t(b) << (56 - nbits_);
        nbits_ += 8;
    }
    void PadZero() {
        // Zero bits: clear whatever a fast fill left below the valid bits.
        acc_ &= ~(~uint64_t(0) >> nbits_);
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
