#include "imaging/formats/block_decode.h"

#include <algorithm>

uint32_t DecodeBlockSize(const TzalImageCompress& codec) {
    return std::max<uint32_t>(8 * codec.LongWidth(), 4096);
}

TzalErrorCode DecodeBlocks(TzalBufferStream& in, TzalImageCompress& codec, std::vector<uint8_t>& block,
                           const std::function<bool()>& done) {
    block.resize(DecodeBlockSize(codec));
    while (!done()) {
        const int64_t got = in.Read(block.data(), int64_t(block.size()));
        if (got <= 0) return EC_ENDOFDATA;
        uint32_t left = uint32_t(got);
        uint32_t bytes = 0;
        const TzalErrorCode rc = codec.Decompress(block.data(), left, bytes);
        left = std::min(left, uint32_t(got));
        in.SetPosition(in.Position() - left);
        if (rc != EC_OK) return rc;
        // A block the codec cannot take a byte of holds only the start of a
        // packet whose rest is missing.
        if (left == uint32_t(got) && !done()) return EC_ENDOFDATA;
    }
    return EC_OK;
}
