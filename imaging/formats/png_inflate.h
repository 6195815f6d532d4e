#pragma once
// The zlib/deflate decoder of the PNG reader. It takes the image data chunk
// by chunk from its source and produces exactly the bytes asked for,
// so that damage behind the image data is judged by the end-of-stream
// checks rather than by decoding ahead. Symbols are decoded through lookup
// tables (up to 11 bits per step, a second step for longer codes) built
// from the code lengths of each block.
#include "imaging/model/image_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace png {

class Inflater {
public:
    // The data of the next IDAT chunk, or nullptr when the run has ended.
    using Source = std::function<const std::vector<uint8_t>*()>;

    Inflater(const uint8_t* data, size_t size, Source source = {});

    // The zlib header and the first block header.
    TzalErrorCode Start();
    // Exactly `n` decompressed bytes into dst; false on failure (Error()).
    bool Read(uint8_t* dst, size_t n);
    // The stream must end where the image data ended; then the Adler-32.
    TzalErrorCode Finish();

    TzalErrorCode Error() const { return error_; }

    // A lookup table: entries hold symbol and code length, a link to a
    // second-level table for longer codes, or "no code".
    struct FastTable {
        std::vector<uint32_t> entries;
        int rootBits = 0;
    };
    // What a table's symbols stand for.
    enum class Alphabet { kLiteralLength, kDistance, kCodeLength };

private:
    struct Failure {
        TzalErrorCode code;
    };
    [[noreturn]] static void Fail(TzalErrorCode code) { throw Failure{code}; }

    // Bit reader, least significant bit first.
    void Refill();
    void RefillSlowly();
    // Moves on to the next chunk's data; false at the end of the run.
    bool NextInput();
    void Consume(unsigned n);
    uint32_t Bits(unsigned n);
    uint8_t ReadByte();
    void ReturnWholeBytes();

    void ReadBlockHeader();
    void ReadStoredHeader();
    void ReadDynamicTables();
    void UseFixedTables();
    void MakeTable(const uint8_t* sizes, int count, Alphabet alphabet, FastTable& fast, int rootBits);
    uint32_t CodeLengthSymbol();

    uint32_t Lookup(const FastTable& t) const;
    void FailBadCode() const;
    // Decodes until `want` bytes wait to be handed out.
    void Produce(size_t want);
    void DecodeCompressed(size_t targetHead);
    // The common symbols while input lasts; true when the target is met.
    bool DecodeFast(size_t targetHead);
    // One symbol with every check; true when it ended the block.
    bool DecodeCarefully();
    void CopyStored(size_t targetHead);
    void MakeRoom(size_t need);

    Source source_;
    std::vector<uint8_t> input_;  // a few bytes already read, then the chunk
    const uint8_t* in_;
    const uint8_t* end_;
    uint64_t bitbuf_ = 0;
    unsigned bitcnt_ = 0;
    unsigned phantom_ = 0;  // zero bits appended past the end of the data

    bool final_ = false;
    bool stored_ = false;
    uint32_t storedLeft_ = 0;
    bool fixedLoaded_ = false;

    FastTable litFast_, distFast_, lensFast_;

    std::vector<uint8_t> buf_;
    size_t head_ = 0;  // end of the bytes produced
    size_t tail_ = 0;  // end of the bytes handed out
    uint64_t base_ = 0;  // bytes slid out of buf_ so far
    uint32_t adler_ = 1;
    TzalErrorCode error_ = EC_OK;
};

}  // namespace png
