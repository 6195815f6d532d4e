#pragma once
// The read loop of the codecs that take their coded data in blocks and give
// back what they could not use (Targa and PCX run-length data): blocks are
// read at the buffered stream's position, decoded, and the stream moved
// back by the bytes the codec left, so the next block starts with them.
#include "imaging/formats/buffer_stream.h"
#include "imaging/formats/image_compress.h"
#include "imaging/model/image_types.h"

#include <cstdint>
#include <functional>
#include <vector>

// Decodes until done() says the codec has filled its image. Data that end
// first give EC_ENDOFDATA (the rows decoded so far stay in the section); a
// codec failure gives the codec's code. The stream is left just after the
// data the codec consumed.
TzalErrorCode DecodeBlocks(TzalBufferStream& in, TzalImageCompress& codec, std::vector<uint8_t>& block,
                           const std::function<bool()>& done);

// The block size: eight DIB rows, and never less than a few packets.
uint32_t DecodeBlockSize(const TzalImageCompress& codec);
