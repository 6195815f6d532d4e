/*
 * Supplies the PNG format object and tells PNG input by its eight-byte signature; the constructor
 * sets the buffer stream big-endian, the order PNG uses.
 */
#include "imaging/formats/png_image.h"

#include "imaging/formats/format_factories.h"
#include "imaging/formats/png_inflate.h"
#include "imaging/model/caught_error.h"

#include <cstring>

using namespace platform;

std::unique_ptr<TzalImageFile> NewPNGImage() { return std::make_unique<TzalPNGImage>(); }

TzalPNGImage::TzalPNGImage() { bufferStream_.SetBigEndian(true); }

TzalPNGImage::~TzalPNGImage() = default;

TzalErrorCode TzalPNGImage::CheckSignature(TStream* stream) {
    // Only an EC_FILEFORMAT result from the base check goes on to compare bytes; any other is
    // returned as it is.
    if (TzalImageFile::CheckSignature(stream) != EC_FILEFORMAT) return error_;
    try {
        SeekFromStart(0);
        uint8_t sig[8] = {};
        // Short reads or a mismatch leave error_ at EC_FILEFORMAT.
        if (bufferStream_.Read(sig, 8) == 8 && std::memcmp(sig, kSignature, 8) == 0) error_ = EC_OK;
    } catch (...) {
        error_ = CaughtErrorCode(EC_READFILE);
    }
    return error_;
}
