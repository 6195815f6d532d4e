/*
 * Every enum value here is also an index into a name table, so each gapless run of values must
 * stay in step with its count below and with the id arrays in image_types.cpp. The table objects
 * carry no data of their own; operator[] fetches text from tables built on first lookup.
 */
#pragma once
// Declarations shared by the whole imaging library: pixel formats, file
// formats, compressions, error codes, units, the display control's border
// style, and the three name tables that turn them into text.
#include "platform/enum_set.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// Stored in a byte; values 10 to 15 are unused, which keeps IF_NONE apart from the real formats.
enum TzalImageFormat : uint8_t {
    IF_BW = 0,
    IF_GREY4 = 1,
    IF_PAL4 = 2,
    IF_GREY8 = 3,
    IF_PAL8 = 4,
    IF_RGB15 = 5,
    IF_RGB16 = 6,
    IF_RGB24 = 7,
    IF_RGB32 = 8,   // target of colour conversions; never reported by an image
    IF_RGBA32 = 9,  // what every 32-bit image reports
    IF_NONE = 16,   // not determined; in a set: any format
};

// Values run 0 to 24 without gaps, matching the order of kFileFormatIds; FF_UNKNOWN and FF_DETECT
// get names like any format.
enum TzalFileFormat : uint8_t {
    FF_GIF = 0,
    FF_CGM = 1,
    FF_CRI = 2,
    FF_DICOM = 3,
    FF_DRHALO = 4,
    FF_FPX = 5,
    FF_GEM = 6,
    FF_JPEG = 7,
    FF_KDC = 8,
    FF_PCD = 9,
    FF_PICT = 10,
    FF_PSP = 11,
    FF_PBM = 12,
    FF_PGM = 13,
    FF_PNG = 14,
    FF_PPM = 15,
    FF_SGI = 16,
    FF_TIFF = 17,
    FF_TGA = 18,
    FF_ICO = 19,
    FF_BMP = 20,
    FF_DIB = 21,
    FF_PCX = 22,
    FF_UNKNOWN = 23,
    FF_DETECT = 24,
};

// Values run 0 to 26 without gaps; several values share one name text, such as the three ASCII
// variants.
enum TzalCompress : uint8_t {
    CP_NONE = 0,
    CP_RLE4 = 1,
    CP_RLE8 = 2,
    CP_TGA_RLE = 3,
    CP_PCX_RLE = 4,
    CP_SGI_RLE = 5,
    CP_PBM_ASCII = 6,
    CP_PBM_BINARY = 7,
    CP_PPM_ASCII = 8,
    CP_PPM_BINARY = 9,
    CP_PGM_ASCII = 10,
    CP_PGM_BINARY = 11,
    CP_HUFFMAN = 12,
    CP_PACKBITS = 13,
    CP_MODHUFFMAN = 14,
    CP_MODHUFFMAN_WORD = 15,
    CP_CCITT3_1D = 16,
    CP_CCITT3_2D = 17,
    CP_CCITT4 = 18,
    CP_LZW = 19,
    CP_THUNDERSCAN = 20,
    CP_JPEG_STANDARD = 21,
    CP_JPEG_PROGRESSIVE = 22,
    CP_JPEG2000 = 23,
    CP_GIF87A = 24,
    CP_GIF89A = 25,
    CP_DEFLATE = 26,
};

// Because 54 is skipped, ErrorMessages[54] returns an empty string rather than any message.
enum TzalErrorCode : uint8_t {
    EC_OK = 0,
    EC_WINDOWS = 1,
    EC_MEMORY = 2,
    EC_OPENFILE = 3,
    EC_CREATEFILE = 4,
    EC_FILENOTOPEN = 5,
    EC_READFILE = 6,
    EC_WRITEFILE = 7,
    EC_FILEFORMAT = 8,
    EC_NOTSUPPORTED = 9,
    EC_ENDOFFILE = 10,
    EC_DISKFULL = 11,
    EC_COMPRESSION = 12,
    EC_DECOMPRESSION = 13,
    EC_COMPRESSERROR = 14,
    EC_DECOMPRESSERROR = 15,
    EC_ENDOFDATA = 16,
    EC_COLORFORMAT = 17,
    EC_BITORDER = 18,
    EC_BITDEPTH = 19,
    EC_TIFFTAG = 20,
    EC_INVALIDHANDLE = 21,
    EC_CRC = 22,
    EC_NOHUFFMANCODES = 23,
    EC_HUFFMANCODECOUNT = 24,
    EC_JFIF_ZEROFREQUENCY = 25,
    EC_JFIF_HFRACTION = 26,
    EC_JFIF_VFRACTION = 27,
    EC_JFIF_SUCCESSIVEAPPROX = 28,
    EC_JFIF_HUFFMANTABLES = 29,
    EC_JPEG_PROGRESSIVE = 30,
    EC_JFIF_LOSSLESS = 31,
    EC_JFIF_DIFFSEQUENTIAL = 32,
    EC_JFIF_DIFFPROGRESSIVE = 33,
    EC_JFIF_DIFFLOSSLESS = 34,
    EC_JFIF_COMPONENTCOUNT = 35,
    EC_JFIF_HIERARCHICAL = 36,
    EC_JFIF_COMPONENTID = 37,
    EC_JFIF_SOSBEFORESOF = 38,
    EC_JFIF_MISSINGTABLE = 39,
    EC_JFIF_DCANDAC = 40,
    EC_DUPLICATESCAN = 41,
    EC_ARITHMETIC = 42,
    EC_PREDICTOR = 43,
    EC_NOSUBIMAGE = 44,
    EC_NOAPPEND = 45,
    EC_NOSOURCE = 46,
    EC_NORESULT = 47,
    EC_TARGETSIZE = 48,
    EC_SOURCEMISMATCH = 49,
    EC_UNKNOWNPARAMETER = 50,
    EC_COLORDEPTH = 51,
    EC_INTERPOLATION = 52,
    EC_CANCELED = 53,
    EC_EXCEPTION = 55,
};

// No name table in this library covers these values.
enum TzalUnit : uint8_t {
    UN_INCH = 0,
    UN_CENTIMETER = 1,
    UN_PICA = 2,
    UN_POINT = 3,
    UN_TWIP = 4,
    UN_NONE = 5,
    UN_METER = 6,
};

enum TzalBorderStyle : uint8_t {
    BS_NONE = 0,
    BS_SINGLE = 1,
};

using TzalImageFormats = TzalSet<TzalImageFormat>;
using TzalFileFormats = TzalSet<TzalFileFormat>;

// Each count is the highest value plus one and sizes a std::array; a value at or above its count
// falls outside the table and reads back as an empty string.
constexpr int kErrorCodeCount = 56;        // codes 0..55 (54 is unused)
constexpr int kFileFormatCount = 25;
constexpr int kCompressCount = 27;

// The name tables, indexed by their enumeration: ErrorMessages[EC_MEMORY].
// They are filled from the string table on first use and read-only after.
struct TzalErrorMessageTable {
    // Takes int rather than the enum, so any value may be asked for. The reference points into
    // static storage and stays valid after the call.
    const std::string& operator[](int code) const;
};
struct TzalFileFormatNameTable {
    const std::string& operator[](int format) const;
};
struct TzalCompressionNameTable {
    const std::string& operator[](int compress) const;
};

// Empty constexpr objects, so passing or copying them costs nothing, and every use reads the same
// shared tables.
inline constexpr TzalErrorMessageTable ErrorMessages{};
inline constexpr TzalFileFormatNameTable FileFormatNames{};
inline constexpr TzalCompressionNameTable CompressionNames{};
