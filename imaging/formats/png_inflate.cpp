#include "imaging/formats/png_inflate.h"

#include "imaging/formats/png_checksums.h"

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

constexpr uint32_t kLink = 1u << 24;
constexpr uint32_t kNoCode = 1u << 25;
// Two literals in one entry: the first in bits 0-7, the second in 8-15,
// their lengths together in 16-20 and the first one's alone in 27-30.
constexpr uint32_t kPair = 1u << 26;

// The entry of the first literal alone.
inline uint32_t FirstOfPair(uint32_t e) { return (e & 0xFF) | ((e >> 27) & 15) << 16; }

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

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
    lens_.ReadBits = [this](uint16_t n) { return int(Bits(n)); };
}

// ---- bit reader ----

bool Inflater::NextInput() {
    if (!source_) return false;
    const std::vector<uint8_t>* next = source_();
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

void Inflater::MakeTable(TzalHuffmanPNG& table, int count, FastTable& fast, int rootBits) {
    if (table.InitDecodeTables(count) != EC_OK) Fail(EC_DECOMPRESSION);
    const uint32_t rootSize = 1u << rootBits, rootMask = rootSize - 1;
    fast.rootBits = rootBits;
    fast.entries.assign(rootSize, kNoCode);

    // Codes in canonical order: position k of length L has the code
    // MinCode(L) + k - ValPtr(L).
    struct Entry {
        uint32_t symbol, length, reversed;
    };
    // Fixed arrays: these tables are rebuilt for every block.
    Entry codeArray[288 + 32];
    size_t used = 0;
    for (int k = 0; k < count && used < std::size(codeArray); ++k) {
        const int length = int(table.CodeSize(k));
        if (length == 0) continue;
        const uint32_t code = uint32_t(table.MinCode(length) + (k - table.ValPtr(length)));
        codeArray[used++] = {table.Value(k), uint32_t(length), Reverse(code, length)};
    }
    const auto codes = std::span<const Entry>(codeArray, used);
    uint8_t longest[1u << kLitRoot] = {};
    for (const auto& c : codes)
        if (c.length > uint32_t(rootBits))
            longest[c.reversed & rootMask] = uint8_t(std::max<uint32_t>(longest[c.reversed & rootMask], c.length));
    for (uint32_t p = 0; p < rootSize; ++p) {
        if (longest[p] == 0) continue;
        const uint32_t sub = longest[p] - rootBits;
        fast.entries[p] = kLink | (sub << 16) | uint32_t(fast.entries.size());
        fast.entries.resize(fast.entries.size() + (size_t(1) << sub), kNoCode);
    }
    for (const auto& c : codes) {
        const uint32_t e = c.symbol | (c.length << 16);
        if (c.length <= uint32_t(rootBits)) {
            for (uint32_t i = c.reversed; i < rootSize; i += 1u << c.length) fast.entries[i] = e;
        } else {
            const uint32_t link = fast.entries[c.reversed & rootMask];
            const uint32_t sub = (link >> 16) & 31, offset = link & 0xFFFF;
            for (uint32_t i = c.reversed >> rootBits; i < (1u << sub); i += 1u << (c.length - rootBits))
                fast.entries[offset + i] = e;
        }
    }
}

void Inflater::PairLiterals(FastTable& fast) {
    // Residuals of filtered photographs get short literal codes; when two
    // of them fit in the root bits one lookup yields both. The second code
    // is known from the bits above the first only if it is no longer than
    // what is left of the root.
    const uint32_t rootSize = 1u << fast.rootBits;
    uint32_t single[1u << kLitRoot];
    std::copy_n(fast.entries.begin(), rootSize, single);
    auto literal = [](uint32_t e) { return (e & (kLink | kNoCode)) == 0 && (e & 0xFFFF) < 256; };
    for (uint32_t p = 0; p < rootSize; ++p) {
        const uint32_t first = single[p];
        if (!literal(first)) continue;
        const uint32_t len1 = (first >> 16) & 31;
        const uint32_t second = single[p >> len1];
        if (!literal(second)) continue;
        const uint32_t len2 = (second >> 16) & 31;
        if (len1 + len2 > uint32_t(fast.rootBits)) continue;
        fast.entries[p] = kPair | len1 << 27 | (len1 + len2) << 16 | (second & 0xFF) << 8 | (first & 0xFF);
    }
}

inline uint32_t Inflater::Lookup(const FastTable& t) const {
    uint32_t e = t.entries[bitbuf_ & ((1u << t.rootBits) - 1)];
    if (e & kPair) return FirstOfPair(e);
    if (e & kLink) {
        const uint32_t sub = (e >> 16) & 31;
        e = t.entries[(e & 0xFFFF) + ((bitbuf_ >> t.rootBits) & ((1u << sub) - 1))];
    }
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
    lit_.Clear();
    for (int s = 0; s < 288; ++s) lit_.SetCodeSize(s, s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    MakeTable(lit_, 288, litFast_, kLitRoot);
    PairLiterals(litFast_);
    dist_.Clear();
    for (int s = 0; s < 32; ++s) dist_.SetCodeSize(s, 5);
    MakeTable(dist_, 32, distFast_, kDistRoot);
    fixedLoaded_ = true;
}

void Inflater::ReadDynamicTables() {
    stored_ = false;
    fixedLoaded_ = false;
    const int hlit = int(Bits(5)) + 257, hdist = int(Bits(5)) + 1, hclen = int(Bits(4)) + 4;
    lens_.Clear();
    for (int i = 0; i < hclen; ++i) lens_.SetCodeSize(kLengthOrder[i], Bits(3));
    if (lens_.InitDecodeTables(19) != EC_OK) Fail(EC_DECOMPRESSION);

    // Literal/length and distance sizes form one sequence: a repeat may
    // run on from one into the other.
    uint8_t sizes[288 + 32];
    const int total = hlit + hdist;
    int n = 0;
    while (n < total) {
        const int sym = lens_.DecodeSymbol();
        int repeat = 0;
        uint8_t value = 0;
        if (sym >= 0 && sym < 16) {
            sizes[n++] = uint8_t(sym);
            continue;
        } else if (sym == 16) {
            if (n == 0) Fail(EC_DECOMPRESSION);
            value = sizes[n - 1];
            repeat = 3 + int(Bits(2));
        } else if (sym == 17) {
            repeat = 3 + int(Bits(3));
        } else if (sym == 18) {
            repeat = 11 + int(Bits(7));
        } else {
            Fail(EC_DECOMPRESSION);
        }
        if (n + repeat > total) Fail(EC_DECOMPRESSION);
        std::fill_n(sizes + n, repeat, value);
        n += repeat;
    }
    lit_.Clear();
    for (int s = 0; s < hlit; ++s) lit_.SetCodeSize(s, sizes[s]);
    MakeTable(lit_, hlit, litFast_, kLitRoot);
    PairLiterals(litFast_);
    dist_.Clear();
    for (int s = 0; s < hdist; ++s) dist_.SetCodeSize(s, sizes[hlit + s]);
    MakeTable(dist_, hdist, distFast_, kDistRoot);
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

void Inflater::DecodeCompressed(size_t targetHead) {
    // The bit buffer lives in locals here: stores through the byte output
    // would otherwise force it back to memory on every symbol.
    uint8_t* const out = buf_.data();
    const uint32_t* const lit = litFast_.entries.data();
    const uint32_t* const dist = distFast_.entries.data();
    const uint64_t litMask = (uint64_t(1) << litFast_.rootBits) - 1;
    const uint64_t distMask = (uint64_t(1) << distFast_.rootBits) - 1;
    const unsigned litRoot = unsigned(litFast_.rootBits), distRoot = unsigned(distFast_.rootBits);
    size_t head = head_;
    uint64_t bb = bitbuf_;
    unsigned bc = bitcnt_;
    const uint8_t* in = in_;
    auto save = [&] {
        bitbuf_ = bb;
        bitcnt_ = bc;
        in_ = in;
        head_ = head;
    };
    auto load = [&] {
        bb = bitbuf_;
        bc = bitcnt_;
        in = in_;
    };
    auto consume = [&](unsigned n) {
        bb >>= n;
        bc -= n;
        if (phantom_ > bc) [[unlikely]] {
            save();
            Fail(EC_FILEFORMAT);
        }
    };
    while (head < targetHead) {
        if (bc < 48) {
            if (end_ - in >= 8) [[likely]] {
                uint64_t v;
                std::memcpy(&v, in, 8);
                bb |= v << bc;
                in += (63 - bc) >> 3;
                bc |= 56;
            } else {
                save();
                RefillSlowly();
                load();
            }
        }
        uint32_t e = lit[bb & litMask];
        // Near the end of the data a pair might take bits that are not
        // there; single steps then find the end where they always did.
        if ((e & kPair) && phantom_ == 0) {
            // The second literal may land one past the target: the slack
            // behind the buffer's end takes it, as it takes a long match.
            out[head] = uint8_t(e);
            out[head + 1] = uint8_t(e >> 8);
            head += 2;
            bb >>= (e >> 16) & 31;
            bc -= (e >> 16) & 31;
            continue;
        }
        if (e & kPair) e = FirstOfPair(e);
        if (e & kLink) e = lit[(e & 0xFFFF) + ((bb >> litRoot) & ((1u << ((e >> 16) & 31)) - 1))];
        if (e & kNoCode) [[unlikely]] {
            save();
            FailBadCode();
        }
        consume((e >> 16) & 31);
        const uint32_t sym = e & 0xFFFF;
        if (sym < 256) {
            out[head++] = uint8_t(sym);
            continue;
        }
        if (sym == 256) {
            save();
            if (final_) Fail(EC_DECOMPRESSION);  // data needed after the final block
            ReadBlockHeader();
            return;
        }
        if (sym > 285) [[unlikely]] {
            save();
            Fail(EC_DECOMPRESSION);
        }
        const uint32_t li = sym - 257;
        const unsigned lextra = kLengthExtra[li];
        const uint32_t length = kLengthBase[li] + uint32_t(bb & ((1u << lextra) - 1));
        consume(lextra);
        e = dist[bb & distMask];
        if (e & kLink) e = dist[(e & 0xFFFF) + ((bb >> distRoot) & ((1u << ((e >> 16) & 31)) - 1))];
        if (e & kNoCode) [[unlikely]] {
            save();
            FailBadCode();
        }
        consume((e >> 16) & 31);
        const uint32_t dsym = e & 0xFFFF;
        if (dsym >= 30) [[unlikely]] {
            save();
            Fail(EC_DECOMPRESSION);
        }
        const unsigned dextra = kDistExtra[dsym];
        const uint32_t distance = kDistBase[dsym] + uint32_t(bb & ((1u << dextra) - 1));
        consume(dextra);
        if (distance > base_ + head) [[unlikely]] {  // reaches before the first byte
            save();
            Fail(EC_DECOMPRESSION);
        }
        uint8_t* d = out + head;
        const uint8_t* s = d - distance;
        if (distance >= 8) {
            for (uint32_t i = 0; i < length; i += 8) std::memcpy(d + i, s + i, 8);
        } else if (distance == 1) {
            std::memset(d, *s, length);
        } else {
            for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
        }
        head += length;
    }
    save();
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
                if ((e & kNoCode) || (e & 0xFFFF) != 256) Fail(EC_FILEFORMAT);
                Consume((e >> 16) & 31);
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
