#pragma once
// Entropy-coded bits of one JPEG scan, most significant first, with a zero
// byte stuffed after every 0xFF. Bytes are gathered in a block and handed
// to the buffered stream in pieces.
#include "imaging/formats/buffer_stream.h"

#include <cstdint>
#include <vector>

class JpegBitWriter {
public:
    explicit JpegBitWriter(TzalBufferStream& stream) : stream_(stream) { bytes_.reserve(kBlock + 16); }

    // Appends the low n bits of value (n <= 24).
    void Put(uint32_t value, int n) {
        if (n == 0) return;
        acc_ = (acc_ << n) | (value & ((1u << n) - 1));
        nbits_ += n;
        while (nbits_ >= 8) {
            nbits_ -= 8;
            const uint8_t b = uint8_t(acc_ >> nbits_);
            bytes_.push_back(b);
            if (b == 0xFF) bytes_.push_back(0);
        }
        if (bytes_.size() >= kBlock) Drain();
    }
    // Completes the last byte with 1 bits, as the standard asks, so that
    // the padding can never look like the start of a code.
    void FlushBits() {
        if (nbits_ > 0) Put((1u << (8 - nbits_)) - 1, 8 - nbits_);
        acc_ = 0;
        nbits_ = 0;
        Drain();
    }
    void Drain() {
        if (!bytes_.empty()) stream_.Write(bytes_.data(), int64_t(bytes_.size()));
        bytes_.clear();
    }

private:
    static constexpr size_t kBlock = 32768;
    TzalBufferStream& stream_;
    std::vector<uint8_t> bytes_;
    uint64_t acc_ = 0;
    int nbits_ = 0;
};
