#include "imaging/formats/png_inflate.h"

#include "imaging/formats/png_checksums.h"
#include "imaging/formats/png_deflate_tables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

namespace png {
namespace {

constexpr size_t kWindow = 32768;
constexpr size_t kPiece = 65536;  // most bytes produced per step
constexpr size_t kSlack = 258 + 16;  // a match may run past its target
constexpr int kLitRoot = 11;
constexpr int kDistRoot = 8;
constexpr int kCodeLengthRoot = 7;  // code-length codes are at most 7 bits

// A table entry: the bits it takes in bits 0-4 (bit 5 stays clear, so
// that the entry itself can be the count of a 64-bit shift), what it is in
// bits 6-11, a count of extra bits (or a pair's first code length) in
// bits 12-15 and its value in bits 16-31: one or two literal bytes, the
// base of a length or distance, or where a link's subtable starts (its
// size in bits then takes bits 0-4).
constexpr uint32_t kLiteral = 1u << 6;  // one literal, or two with kPair
constexpr uint32_t kPair = 1u << 7;
constexpr uint32_t kLink = 1u << 8;
constexpr uint32_t kNoCode = 1u << 9;
constexpr uint32_t kEndOfBlock = 1u << 10;
constexpr uint32_t kInvalid = 1u << 11;  // a symbol the format does not use
// Neither of these: a length (literal table) or a distance.

inline unsigned TakenBits(uint32_t e) { return e & 31; }
inline unsigned ExtraBits(uint32_t e) { return (e >> 12) & 15; }
inline uint32_t Value(uint32_t e) { return e >> 16; }

// The entry of a pair's first literal alone.
inline uint32_t FirstOfPair(uint32_t e) { return kLiteral | ExtraBits(e) | (e & 0xFF0000); }

// Fuzzing builds take any checksum, so that mutated streams are judged by
// what they decode to.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kVerifyAdler = false;
#else
constexpr bool kVerifyAdler = true;
#endif

uint32_t Reverse(uint32_t code, int size) {
    uint32_t r = 0;
    for (int m = 0; m < size; ++m) r |= ((code >> m) & 1u) << (size - 1 - m);
    return r;
}

}  // namespace

Inflater::Inflater(const uint8_t* data, size_t size, Source source)
    : source_(std::move(source)), input_(data, data + size), in_(input_.data()), end_(in_ + size) {
    buf_.resize(kWindow + kPiece + kSlack + 64);
}

// ---- bit reader ----

bool Inflater::NextInput() {
    if (!source_) return false;
    // Empty chunks are legal anywhere in the run and hold nothing: the
    // callers count on new data when this returns true.
    const std::vector<uint8_t>* next = source_();
    while (next && next->empty()) next = source_();
    if (!next) {
        source_ = nullptr;
        return false;
    }
    // Keep the last bytes read: whole bytes still in the bit buffer may be
    // given back.
    const size_t keep = std::min<size_t>(8, size_t(in_ - input_.data()));
    std::vector<uint8_t> joined;
    joined.reserve(keep + next->size());
    joined.insert(joined.end(), in_ - keep, end_);
    joined.insert(joined.end(), next->begin(), next->end());
    const size_t unread = size_t(end_ - in_);
    input_.swap(joined);
    in_ = input_.data() + keep;
    end_ = in_ + unread + next->size();
    return true;
}

inline void Inflater::Refill() {
    if (end_ - in_ >= 8) [[likely]] {
        // Bytes above bitcnt_ that are loaded but not counted are loaded
        // again in the same place next time, so OR-ing them is harmless.
        uint64_t v;
        std::memcpy(&v, in_, 8);
        bitbuf_ |= v << bitcnt_;
        in_ += (63 - bitcnt_) >> 3;
        bitcnt_ |= 56;
        return;
    }
    RefillSlowly();
}

void Inflater::RefillSlowly() {
    while (bitcnt_ <= 56) {
        if (in_ == end_ && phantom_ == 0 && NextInput() && end_ - in_ >= 8) {
            Refill();
            return;
        }
        if (in_ < end_)
            bitbuf_ |= uint64_t(*in_++) << bitcnt_;
        else
            phantom_ += 8;
        bitcnt_ += 8;
    }
}

inline void Inflater::Consume(unsigned n) {
    bitbuf_ >>= n;
    bitcnt_ -= n;
    // Using bits that are not in the data: the image data ran out.
    if (phantom_ > bitcnt_) [[unlikely]] Fail(EC_FILEFORMAT);
}

uint32_t Inflater::Bits(unsigned n) {
    if (n == 0) return 0;
    if (bitcnt_ < n) Refill();
    const uint32_t v = uint32_t(bitbuf_ & ((uint64_t(1) << n) - 1));
    Consume(n);
    return v;
}

void Inflater::ReturnWholeBytes() {
    Consume(bitcnt_ & 7);
    in_ -= (bitcnt_ - phantom_) >> 3;
    bitbuf_ = 0;
    bitcnt_ = 0;
    phantom_ = 0;
}

uint8_t Inflater::ReadByte() {
    ReturnWholeBytes();
    if (in_ >= end_ && !NextInput()) Fail(EC_FILEFORMAT);
    return *in_++;
}

// ---- tables ----

namespace {

// What a symbol's entry holds, apart from its code length.
uint32_t EntryOf(Inflater::Alphabet alphabet, uint32_t symbol) {
    switch (alphabet) {
    case Inflater::Alphabet::kLiteralLength:
        if (symbol < 256) return kLiteral | symbol << 16;
        if (symbol == 256) return kEndOfBlock;
        if (symbol > 285) return kInvalid;
        return uint32_t(kLengthBase[symbol - 257]) << 16 | uint32_t(kLengthExtra[symbol - 257]) << 12;
    case Inflater::Alphabet::kDistance:
        if (symbol >= 30) return kInvalid;
        return uint32_t(kDistBase[symbol]) << 16 | uint32_t(kDistExtra[symbol]) << 12;
    default: return symbol << 16;
    }
}

}  // namespace

void Inflater::MakeTable(const uint8_t* sizes, int count, Alphabet alphabet, FastTable& fast, int rootBits) {
    // Canonical codes: the first code of each length follows from how many
    // codes are shorter. Lengths that promise more codes than there is
    // room for are refused; a code with room to spare leaves "no code"
    // entries.
    uint32_t perLength[16] = {};
    for (int s = 0; s < count; ++s) ++perLength[sizes[s]];
    perLength[0] = 0;
    uint32_t next[16] = {}, at[16] = {};
    int64_t room = 1;
    for (int length = 1; length <= 15; ++length) {
        room = room * 2 - perLength[length];
        if (room < 0) Fail(EC_DECOMPRESSION);
        next[length] = (next[length - 1] + perLength[length - 1]) << 1;
        at[length] = at[length - 1] + perLength[length - 1];
    }
    // The codes by length, then symbol. Fixed arrays: these tables are
    // rebuilt for every block.
    struct Code {
        uint16_t reversed, symbol;
        uint32_t length;
    };
    Code codes[288];
    size_t used = 0;
    for (int s = 0; s < count; ++s) {
        const uint32_t length = sizes[s];
        if (length == 0) continue;
        codes[at[length]++] = {uint16_t(Reverse(next[length]++, int(length))), uint16_t(s), length};
        ++used;
    }

    const uint32_t rootSize = 1u << rootBits, rootMask = rootSize - 1;
    fast.rootBits = rootBits;
    // A complete code fills every root entry itself; only one with room to
    // spare needs "no code" in the rest first.
    if (room == 0) fast.entries.resize(rootSize);
    else fast.entries.assign(rootSize, kNoCode);
    size_t firstLong = 0;
    for (; firstLong < used && codes[firstLong].length <= uint32_t(rootBits); ++firstLong) {
        const Code& c = codes[firstLong];
        const uint32_t e = EntryOf(alphabet, c.symbol) | c.length;
        for (uint32_t i = c.reversed; i < rootSize; i += 1u << c.length) fast.entries[i] = e;
    }
    // Longer codes go to a subtable under their root bits, as deep as the
    // longest of them (the last one, in this order).
    for (size_t k = firstLong; k < used; ++k)
        fast.entries[codes[k].reversed & rootMask] = kLink | (codes[k].length - uint32_t(rootBits));
    for (size_t k = firstLong; k < used; ++k) {
        const uint32_t prefix = codes[k].reversed & rootMask;
        if (Value(fast.entries[prefix]) == 0) {  // no subtable yet (none starts at 0)
            const size_t start = fast.entries.size();
            fast.entries[prefix] |= uint32_t(start) << 16;
            fast.entries.resize(start + (size_t(1) << TakenBits(fast.entries[prefix])), kNoCode);
        }
        const uint32_t link = fast.entries[prefix];
        const Code& c = codes[k];
        const uint32_t e = EntryOf(alphabet, c.symbol) | c.length;
        for (uint32_t i = c.reversed >> rootBits; i < (1u << TakenBits(link)); i += 1u << (c.length - rootBits))
            fast.entries[Value(link) + i] = e;
    }
    if (alphabet != Alphabet::kLiteralLength) return;
    // Residuals of filtered photographs get short literal codes; where two
    // of them fit in the root bits one lookup yields both. Every pair of
    // short literal codes, shortest first: the second loop stops where
    // the two no longer fit.
    for (size_t x = 0; x < firstLong && codes[x].length < uint32_t(rootBits); ++x) {
        const Code& first = codes[x];
        if (first.symbol >= 256) continue;
        for (size_t y = 0; y < firstLong && first.length + codes[y].length <= uint32_t(rootBits); ++y) {
            const Code& second = codes[y];
            if (second.symbol >= 256) continue;
            const uint32_t both = first.length + second.length;
            const uint32_t e = kLiteral | kPair | both | first.length << 12 | uint32_t(first.symbol) << 16 |
                               uint32_t(second.symbol) << 24;
            for (uint32_t i = first.reversed | uint32_t(second.reversed) << first.length; i < rootSize; i += 1u << both)
                fast.entries[i] = e;
        }
    }
}

inline uint32_t Inflater::Lookup(const FastTable& t) const {
    const uint32_t e = t.entries[bitbuf_ & ((1u << t.rootBits) - 1)];
    if (e & kPair) return FirstOfPair(e);
    if (e & kLink) return t.entries[Value(e) + ((bitbuf_ >> t.rootBits) & ((1u << TakenBits(e)) - 1))];
    return e;
}

void Inflater::FailBadCode() const {
    // A bit-by-bit decoder gives up after 15 bits; with fewer left in the
    // data it would have run out of data first.
    if (bitcnt_ < phantom_ + 15) Fail(EC_FILEFORMAT);
    Fail(EC_DECOMPRESSION);
}

void Inflater::UseFixedTables() {
    stored_ = false;
    if (fixedLoaded_) return;
    uint8_t sizes[288];
    for (int s = 0; s < 288; ++s) sizes[s] = uint8_t(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    MakeTable(sizes, 288, Alphabet::kLiteralLength, litFast_, kLitRoot);
    std::fill_n(sizes, 32, uint8_t(5));
    MakeTable(sizes, 32, Alphabet::kDistance, distFast_, kDistRoot);
    fixedLoaded_ = true;
}

uint32_t Inflater::CodeLengthSymbol() {
    if (bitcnt_ < 16) Refill();
    const uint32_t e = Lookup(lensFast_);
    if (e & kNoCode) FailBadCode();
    Consume(TakenBits(e));
    return Value(e);
}

void Inflater::ReadDynamicTables() {
    stored_ = false;
    fixedLoaded_ = false;
    const int hlit = int(Bits(5)) + 257, hdist = int(Bits(5)) + 1, hclen = int(Bits(4)) + 4;
    uint8_t lengthSizes[19] = {};
    for (int i = 0; i < hclen; ++i) lengthSizes[kLengthOrder[i]] = uint8_t(Bits(3));
    MakeTable(lengthSizes, 19, Alphabet::kCodeLength, lensFast_, kCodeLengthRoot);

    // Literal/length and distance sizes form one sequence: a repeat may
    // run on from one into the other.
    uint8_t sizes[288 + 32];
    const int total = hlit + hdist;
    int n = 0;
    while (n < total) {
        const uint32_t sym = CodeLengthSymbol();
        int repeat = 0;
        uint8_t value = 0;
        if (sym < 16) {
            sizes[n++] = uint8_t(sym);
            continue;
        } else if (sym == 16) {
            if (n == 0) Fail(EC_DECOMPRESSION);
            value = sizes[n - 1];
            repeat = 3 + int(Bits(2));
        } else if (sym == 17) {
            repeat = 3 + int(Bits(3));
        } else {
            repeat = 11 + int(Bits(7));
        }
        if (n + repeat > total) Fail(EC_DECOMPRESSION);
        std::fill_n(sizes + n, repeat, value);
        n += repeat;
    }
    MakeTable(sizes, hlit, Alphabet::kLiteralLength, litFast_, kLitRoot);
    MakeTable(sizes + hlit, hdist, Alphabet::kDistance, distFast_, kDistRoot);
}

void Inflater::ReadStoredHeader() {
    stored_ = true;
    const uint32_t len = ReadByte() | uint32_t(ReadByte()) << 8;
    const uint32_t nlen = ReadByte() | uint32_t(ReadByte()) << 8;
    if ((len ^ 0xFFFF) != nlen) Fail(EC_DECOMPRESSION);
    storedLeft_ = len;
}

void Inflater::ReadBlockHeader() {
    final_ = Bits(1) != 0;
    switch (Bits(2)) {
    case 0: ReadStoredHeader(); break;
    case 1: UseFixedTables(); break;
    case 2: ReadDynamicTables(); break;
    default: Fail(EC_DECOMPRESSION);
    }
}

// ---- decoding ----

TzalErrorCode Inflater::Start() {
    try {
        const uint32_t cmf = ReadByte(), flg = ReadByte();
        const uint32_t windowSize = 1u << ((cmf >> 4) + 8);
        if ((cmf & 15) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) || windowSize > kWindow)
            Fail(EC_DECOMPRESSION);
        ReadBlockHeader();
    } catch (const Failure& f) {
        error_ = f.code;
    }
    return error_;
}

void Inflater::MakeRoom(size_t need) {
    if (head_ + need + kSlack <= buf_.size() - 64) return;
    // Keep the bytes not handed out yet and the last 32 KiB of history.
    const size_t from = std::min(tail_, head_ >= kWindow ? head_ - kWindow : 0);
    std::memmove(buf_.data(), buf_.data() + from, head_ - from);
    head_ -= from;
    tail_ -= from;
    base_ += from;
}

void Inflater::CopyStored(size_t targetHead) {
    if (in_ >= end_ && !NextInput()) Fail(EC_FILEFORMAT);
    const size_t n = std::min({size_t(storedLeft_), targetHead - head_, size_t(end_ - in_)});
    std::memcpy(buf_.data() + head_, in_, n);
    in_ += n;
    head_ += n;
    storedLeft_ -= uint32_t(n);
}

namespace {

// A back-reference of `length` bytes from `distance` back. Pieces may run
// past the end by up to 15 bytes (the slack behind the buffer takes them);
// a piece never reads bytes it has not written yet.
inline void CopyMatch(uint8_t* d, uint32_t distance, uint32_t length) {
    const uint8_t* s = d - distance;
    if (distance >= 16) {
        for (uint32_t i = 0; i < length; i += 16) std::memcpy(d + i, s + i, 16);
    } else if (distance >= 8) {
        for (uint32_t i = 0; i < length; i += 8) std::memcpy(d + i, s + i, 8);
    } else if (distance == 1) {
        std::memset(d, *s, length);
    } else {
        // A short pattern (a repeated pixel) is first laid out over at
        // least eight bytes; then that whole number of repeats is copied
        // eight bytes at a time.
        const uint32_t step = distance * ((8 + distance - 1) / distance);
        const uint32_t lead = std::min(step, length);
        for (uint32_t i = 0; i < lead; ++i) d[i] = s[i];
        for (uint32_t i = lead; i < length; i += 8) std::memcpy(d + i, d + i - step, 8);
    }
}

}  // namespace

namespace {

// The state the fast loop keeps in registers.
struct FastState {
    const uint8_t* in;
    uint64_t bb;
    unsigned bc;
    uint8_t* op;  // where the next byte goes
};

// While eight bytes of input remain, one refill gives the bits of a whole
// length and distance (at most 48) or of three literal steps. Anything
// unusual (the end of the block, a bad code or distance) leaves the loop
// before its bits are taken, for the careful step to judge. Pointers stand
// for positions so that fewer values compete for registers; `reach` plus
// the output address is how far back a distance may go.
[[gnu::always_inline]] inline void FastLoop(FastState& st, uint8_t* const opEnd, uintptr_t inLast,
                                            const uint32_t* const lit, const uint32_t* const dist, uint64_t reach) {
    constexpr uint64_t litMask = (uint64_t(1) << kLitRoot) - 1;
    constexpr uint64_t distMask = (uint64_t(1) << kDistRoot) - 1;
    const uint8_t* in = st.in;
    uint64_t bb = st.bb;
    unsigned bc = st.bc;
    uint8_t* op = st.op;
    // One or two literals: two bytes are stored either way (the slack
    // takes the spare one), and the entry is its own shift count.
    const auto literals = [&](uint32_t e) {
        const uint16_t bytes = uint16_t(Value(e));
        std::memcpy(op, &bytes, 2);
        op += 1 + ((e >> 7) & 1);
        bb >>= (e & 63);
        bc -= TakenBits(e);
    };
    while (op < opEnd && uintptr_t(in) <= inLast) {
        uint64_t v;
        std::memcpy(&v, in, 8);
        bb |= v << bc;
        in += (63 - bc) >> 3;
        bc |= 56;
        uint32_t e = lit[bb & litMask];
        if (e & kLiteral) {
            // At least 45 bits are left after one step, 34 after two: room
            // for two more root lookups without a refill.
            literals(e);
            e = lit[bb & litMask];
            if (!(e & kLiteral)) continue;
            literals(e);
            e = lit[bb & litMask];
            if (e & kLiteral) literals(e);
            continue;
        }
        if (e & kLink) {
            e = lit[Value(e) + ((bb >> kLitRoot) & ((1u << TakenBits(e)) - 1))];
            if (e & kLiteral) {
                literals(e);
                continue;
            }
        }
        if (e & (kNoCode | kEndOfBlock | kInvalid)) break;
        unsigned used = TakenBits(e);
        uint64_t b = bb >> used;
        const uint32_t length = Value(e) + uint32_t(b & ((1u << ExtraBits(e)) - 1));
        b >>= ExtraBits(e);
        used += ExtraBits(e);
        uint32_t d = dist[b & distMask];
        if (d & kLink) d = dist[Value(d) + ((b >> kDistRoot) & ((1u << TakenBits(d)) - 1))];
        if (d & (kNoCode | kInvalid)) break;
        b >>= TakenBits(d);
        const uint32_t distance = Value(d) + uint32_t(b & ((1u << ExtraBits(d)) - 1));
        if (distance > uintptr_t(op) + reach) break;  // reaches before the first byte
        bb = b >> ExtraBits(d);
        bc -= used + TakenBits(d) + ExtraBits(d);
        CopyMatch(op, distance, length);
        op += length;
    }
    st = {in, bb, bc, op};
}

void FastLoopPlain(FastState& st, uint8_t* opEnd, uintptr_t inLast, const uint32_t* lit, const uint32_t* dist,
                   uint64_t reach) {
    FastLoop(st, opEnd, inLast, lit, dist, reach);
}

#if defined(__x86_64__) || defined(__i386__)
// The same with BMI2's shifts by a register, which leave the flags and the
// shift count register alone.
__attribute__((target("bmi,bmi2"))) void FastLoopBmi2(FastState& st, uint8_t* opEnd, uintptr_t inLast,
                                                      const uint32_t* lit, const uint32_t* dist, uint64_t reach) {
    FastLoop(st, opEnd, inLast, lit, dist, reach);
}
#endif

}  // namespace

bool Inflater::DecodeFast(size_t targetHead) {
    if (end_ - in_ < 8) return false;
    uint8_t* const out = buf_.data();
    FastState st{in_, bitbuf_, bitcnt_, out + head_};
    const uintptr_t inLast = uintptr_t(end_) - 8;
    const uint64_t reach = base_ - uint64_t(uintptr_t(out));
#if defined(__x86_64__) || defined(__i386__)
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2)
        FastLoopBmi2(st, out + targetHead, inLast, litFast_.entries.data(), distFast_.entries.data(), reach);
    else
#endif
        FastLoopPlain(st, out + targetHead, inLast, litFast_.entries.data(), distFast_.entries.data(), reach);
    in_ = st.in;
    bitbuf_ = st.bb;
    bitcnt_ = st.bc;
    head_ = size_t(st.op - out);
    return head_ >= targetHead;
}

void Inflater::DecodeCompressed(size_t targetHead) {
    // The careful step takes what the fast loop leaves: the end of a block,
    // the symbols around the seam between two chunks, the last bytes of
    // the data and every fault.
    while (head_ < targetHead) {
        if (phantom_ == 0 && DecodeFast(targetHead)) return;
        if (DecodeCarefully()) return;
    }
}

bool Inflater::DecodeCarefully() {
    if (bitcnt_ < 48) Refill();
    uint8_t* const out = buf_.data();
    uint32_t e = litFast_.entries[bitbuf_ & ((1u << kLitRoot) - 1)];
    // Near the end of the data a pair might take bits that are not there;
    // single steps then find the end where they always did.
    if ((e & kPair) && phantom_ == 0) {
        // The second literal may land one past the target: the slack
        // behind the buffer's end takes it, as it takes a long match.
        out[head_] = uint8_t(Value(e));
        out[head_ + 1] = uint8_t(Value(e) >> 8);
        head_ += 2;
        Consume(TakenBits(e));
        return false;
    }
    e = Lookup(litFast_);
    if (e & kNoCode) FailBadCode();
    Consume(TakenBits(e));
    if (e & kLiteral) {
        out[head_++] = uint8_t(Value(e));
        return false;
    }
    if (e & kEndOfBlock) {
        if (final_) Fail(EC_DECOMPRESSION);  // data needed after the final block
        ReadBlockHeader();
        return true;
    }
    if (e & kInvalid) Fail(EC_DECOMPRESSION);
    const uint32_t length = Value(e) + Bits(ExtraBits(e));
    if (bitcnt_ < 48) Refill();
    e = Lookup(distFast_);
    if (e & kNoCode) FailBadCode();
    Consume(TakenBits(e));
    if (e & kInvalid) Fail(EC_DECOMPRESSION);
    const uint32_t distance = Value(e) + Bits(ExtraBits(e));
    if (distance > base_ + head_) Fail(EC_DECOMPRESSION);  // reaches before the first byte
    CopyMatch(out + head_, distance, length);
    head_ += length;
    return false;
}

void Inflater::Produce(size_t want) {
    MakeRoom(want);
    const size_t target = tail_ + want;
    while (head_ < target) {
        if (stored_) {
            if (storedLeft_ == 0) {
                if (final_) Fail(EC_DECOMPRESSION);
                ReadBlockHeader();
                continue;
            }
            CopyStored(target);
        } else {
            DecodeCompressed(target);
        }
    }
}

bool Inflater::Read(uint8_t* dst, size_t n) {
    if (error_ != EC_OK) return false;
    try {
        while (n > 0) {
            const size_t piece = std::min(n, kPiece);
            if (head_ - tail_ < piece) Produce(piece);
            std::memcpy(dst, buf_.data() + tail_, piece);
            adler_ = UpdateAdler(adler_, dst, piece);
            tail_ += piece;
            dst += piece;
            n -= piece;
        }
        return true;
    } catch (const Failure& f) {
        error_ = f.code;
        return false;
    }
}

TzalErrorCode Inflater::Finish() {
    if (error_ != EC_OK) return error_;
    try {
        // Bytes of a back-reference beyond the image: the block goes on.
        if (head_ > tail_) Fail(EC_FILEFORMAT);
        for (;;) {
            if (stored_) {
                if (storedLeft_ > 0) Fail(EC_ENDOFDATA);
            } else {
                if (bitcnt_ < 48) Refill();
                const uint32_t e = Lookup(litFast_);
                if (!(e & kEndOfBlock)) Fail(EC_FILEFORMAT);
                Consume(TakenBits(e));
            }
            if (final_) break;
            ReadBlockHeader();
        }
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i) stored = stored << 8 | ReadByte();
        if (kVerifyAdler && stored != adler_) Fail(EC_CRC);
    } catch (const Failure& f) {
        error_ = f.code;
    }
    return error_;
}

}  // namespace png
