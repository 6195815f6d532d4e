#pragma once
// The two checksums of a PNG file: CRC-32 over every chunk's type and data
// (reflected polynomial EDB88320 hex) and Adler-32 over the uncompressed
// image data of the zlib stream.
#include <cstddef>
#include <cstdint>

namespace png {

// Continues a CRC-32; start with 0 for a fresh checksum (the complements
// at both ends are applied inside).
uint32_t UpdateCRC(uint32_t crc, const uint8_t* data, size_t size);
// The same through tables only (the reference of the faster one above).
uint32_t UpdateCRCPlain(uint32_t crc, const uint8_t* data, size_t size);

// Continues an Adler-32; a fresh checksum starts at 1.
uint32_t UpdateAdler(uint32_t adler, const uint8_t* data, size_t size);
// The same a byte at a time (the reference of the faster one above).
uint32_t UpdateAdlerPlain(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace png
