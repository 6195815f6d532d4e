#pragma once
// Entropy-coded bits of one JPEG scan, most significant first, with a zero
// byte stuffed after every 0xFF. Bytes are gathered in a block and handed
// to the buffered stream in pieces.
#include "imaging/formats/buffer_stream.h"

#include <cstdint>
#include <cstring>
#include <memory>

class JpegBitWriter {
public:
    explicit JpegBitWriter(TzalBufferStream& stream) : stream_(stream), bytes_(new uint8_t[kBlock + 16]) {}

    // Appends 32 bits at once (a caller gathering bits itself).
    void PutWord(uint32_t word) {
        const uint32_t inverted = ~word;
        if (nbits_ == 0 && ((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            const uint32_t big = __builtin_bswap32(word);
            std::memcpy(bytes_.get() + count_, &big, 4);
            count_ += 4;
            if (count_ >= kBlock) Drain();
            return;
        }
        Put(word, 32);
    }
    // Appends the low n bits of value (n <= 32).
    void Put(uint64_t value, int n) {
        acc_ = (acc_ << n) | (value & ((uint64_t(1) << n) - 1));
        nbits_ += n;
        if (nbits_ >= 32) Emit32();
    }
    // Completes the last byte with 1 bits, as the standard asks, so that
    // the padding can never look like the start of a code.
    void FlushBits() {
        if (nbits_ % 8 != 0) Put((1u << (8 - nbits_ % 8)) - 1, 8 - nbits_ % 8);
        while (nbits_ >= 8) {
            nbits_ -= 8;
            EmitByte(uint8_t(acc_ >> nbits_));
        }
        acc_ = 0;
        nbits_ = 0;
        Drain();
    }
    void Drain() {
        if (count_ > 0) stream_.Write(bytes_.get(), int64_t(count_));
        count_ = 0;
    }

private:
    static constexpr size_t kBlock = 32768;

    void EmitByte(uint8_t b) {
        bytes_[count_++] = b;
        if (b == 0xFF) bytes_[count_++] = 0;
    }
    // The oldest 32 pending bits: four bytes at once unless one is 0xFF.
    void Emit32() {
        nbits_ -= 32;
        const uint32_t word = uint32_t(acc_ >> nbits_);
        const uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            const uint32_t big = __builtin_bswap32(word);
            std::memcpy(bytes_.get() + count_, &big, 4);
            count_ += 4;
        } else {
            for (int shift = 24; shift >= 0; shift -= 8) EmitByte(uint8_t(word >> shift));
        }
        if (count_ >= kBlock) Drain();
    }

    TzalBufferStream& stream_;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t count_ = 0;
    uint64_t acc_ = 0;
    int nbits_ = 0;
};
