#include "imaging/formats/block_decode.h"

#include <algorithm>

namespace {

// Codecs count their product in pixel bytes, which may fall short of the
// padded section size; the row position tells when the last row is done.
bool Finished(const TzalImageCompress& codec, uint64_t produced) {
    if (produced >= codec.ImageSize()) return true;
    return codec.TopDown() ? codec.Row() < 0 : codec.Row() >= codec.Height();
}

}  // namespace

uint32_t DecodeBlockSize(const TzalImageCompress& codec) {
    return std::max<uint32_t>(8 * codec.LongWidth(), 4096);
}

TzalErrorCode DecodeBlocks(TzalBufferStream& in, TzalImageCompress& codec, std::vector<uint8_t>& block) {
    block.resize(DecodeBlockSize(codec));
    uint64_t produced = 0;
    while (!Finished(codec, produced)) {
        const int64_t got = in.Read(block.data(), int64_t(block.size()));
        if (got <= 0) return EC_ENDOFDATA;
        uint32_t left = uint32_t(got);
        uint32_t bytes = 0;
        const TzalErrorCode rc = codec.Decompress(block.data(), left, bytes);
        if (left > uint32_t(got)) left = uint32_t(got);
        in.SetPosition(in.Position() - left);
        if (rc != EC_OK) return rc;
        produced += bytes;
        // A block that gives nothing and takes nothing holds only the start
        // of a packet whose rest is missing.
        if (bytes == 0 && left == uint32_t(got)) return Finished(codec, produced) ? EC_OK : EC_ENDOFDATA;
    }
    return EC_OK;
}
