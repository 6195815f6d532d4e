// The three name tables must hold exactly these texts.
#include "imaging/model/image_types.h"
#include "imaging/model/res_str.h"

#include <gtest/gtest.h>

namespace {

// Pairs a library code with the exact text that the library's table must return when indexed by
// that code.
struct Entry {
    int value;
    const char* text;
};

// Expected error messages, one row per code; the test checks each text and also that the list has
// 55 rows.
const Entry kErrorMessages[] = {
    {EC_OK, "No error."},
    {EC_WINDOWS, "A Windows function didn't return an expected value."},
    {EC_MEMORY, "Failed to allocate memory."},
    {EC_OPENFILE, "Cannot open image file."},
    {EC_CREATEFILE, "Cannot create file."},
    {EC_FILENOTOPEN, "File was not open for read or write."},
    {EC_READFILE, "Error reading data from file."},
    {EC_WRITEFILE, "Error writing data to file."},
    {EC_FILEFORMAT, "Un-supported or incorrect file format."},
    {EC_NOTSUPPORTED, "Format not supported."},
    {EC_ENDOFFILE, "Unexpected end of file."},
    {EC_DISKFULL, "Insufficient disk space."},
    {EC_COMPRESSION, "Un-supported compression scheme."},
    {EC_DECOMPRESSION, "Un-supported decompression scheme,\ror incorrect compressed data."},
    {EC_COMPRESSERROR, "Compression error."},
    {EC_DECOMPRESSERROR, "Decompression error."},
    {EC_ENDOFDATA, "Unexpected end of data."},
    {EC_COLORFORMAT, "Color format is not supported by compression scheme."},
    {EC_BITORDER, "Bit order is not supported."},
    {EC_BITDEPTH, "Un-supported bit depth."},
    {EC_TIFFTAG, "Un-supported or Unknown TIFF Tag."},
    {EC_INVALIDHANDLE, "Invalid image handle."},
    {EC_CRC, "CRC did not match, data may be incorrect."},
    {EC_NOHUFFMANCODES, "Huffman codes are not defined."},
    {EC_HUFFMANCODECOUNT, "Number of huffman codes exceed allowed size."},
    {EC_JFIF_ZEROFREQUENCY, "JFIF, Horizontal or vertical sample frequency is zero."},
    {EC_JFIF_HFRACTION, "JFIF, Fractional horizontal frequency."},
    {EC_JFIF_VFRACTION, "JFIF, Fractional vertical frequency."},
    {EC_JFIF_SUCCESSIVEAPPROX, "JFIF, Successive approximation extends range."},
    {EC_JFIF_HUFFMANTABLES, "JFIF, Too many huffman tables."},
    {EC_JPEG_PROGRESSIVE, "JPEG, Progressive JPEG is not supported."},
    {EC_JFIF_LOSSLESS, "JFIF, Lossless Huffman coding is not supported."},
    {EC_JFIF_DIFFSEQUENTIAL, "JFIF, Differential sequential Huffman coding is not supported."},
    {EC_JFIF_DIFFPROGRESSIVE, "JFIF, Differential progressive Huffman coding is not supported."},
    {EC_JFIF_DIFFLOSSLESS, "JFIF, Differential lossless Huffman coding is not supported."},
    {EC_JFIF_COMPONENTCOUNT, "JFIF, Incorrect number of components."},
    {EC_JFIF_HIERARCHICAL, "JFIF, Hierarchical progression (DHP marker) is not supported."},
    {EC_JFIF_COMPONENTID, "JFIF, Invalid component identifier or identifier is out of order."},
    {EC_JFIF_SOSBEFORESOF, "JFIF, Start Of Scan reached before Start Of Field."},
    {EC_JFIF_MISSINGTABLE, "JFIF, One or more tables are missing (AC, DC or Quantification)."},
    {EC_JFIF_DCANDAC, "JFIF, Progressive scan contains both DC and AC data."},
    {EC_DUPLICATESCAN, "Duplicate component scan."},
    {EC_ARITHMETIC, "Arithmetic coding is covered by patents, and is therefore not supported."},
    {EC_PREDICTOR, "Difference Predictor does not support image bit depth."},
    {EC_NOSUBIMAGE, "Additional sub-images are not available."},
    {EC_NOAPPEND, "Could not append image to file. File format does not support multiple images."},
    {EC_NOSOURCE, "A source image is not assigned."},
    {EC_NORESULT, "A result image is not assigned or could not be created."},
    {EC_TARGETSIZE, "Target image does not have correct spatial dimensions."},
    {EC_SOURCEMISMATCH, "Source images does not have matching formats (Color, Height or Width)."},
    {EC_UNKNOWNPARAMETER, "Method parameter is unknown."},
    {EC_COLORDEPTH, "Image color format (bit depth) is not supported."},
    {EC_INTERPOLATION, "Unknown interpolation method."},
    {EC_CANCELED, "User canceled operation"},
    {EC_EXCEPTION, "Error is unknown (Exception)."},
};

// Expected file format names; the list length must equal kFileFormatCount, so each format code
// needs a row.
const Entry kFileFormatNames[] = {
    {FF_GIF, "CompuServe Graphics Interchange"},
    {FF_CGM, "Computer Graphics Metafile"},
    {FF_CRI, "CRI"},
    {FF_DICOM, "Digital Imaging and Communications in Medicine"},
    {FF_DRHALO, "Dr. Halo"},
    {FF_FPX, "FlashPix"},
    {FF_GEM, "GEM Paint"},
    {FF_JPEG, "Joint Photographics Expert Group"},
    {FF_KDC, "Kodak Digital Camera File"},
    {FF_PCD, "Kodak Photo CD"},
    {FF_PICT, "Machintosh PICT"},
    {FF_PSP, "Paint Shop Pro"},
    {FF_PBM, "Portable Bitmap"},
    {FF_PGM, "Portable Greymap"},
    {FF_PNG, "Portable Network Graphics"},
    {FF_PPM, "Portable Pixelmap"},
    {FF_SGI, "Silicon Graphics Image"},
    {FF_TIFF, "Tag Image File Format"},
    {FF_TGA, "Truevision Targa"},
    {FF_ICO, "Windows Icon"},
    {FF_BMP, "Windows or OS/2 Bitmap"},
    {FF_DIB, "Windows or OS/2 DIB"},
    {FF_PCX, "Zsoft Paintbrush"},
    {FF_UNKNOWN, "Unknown"},
    {FF_DETECT, "All image file formats"},
};

// Expected compression names; several codes share a text such as ASCII, Binary or LZW, so rows are
// matched by code and never by text.
const Entry kCompressionNames[] = {
    {CP_NONE, "None"},
    {CP_RLE4, "Run length, 4 bit"},
    {CP_RLE8, "Run length, 8 bit"},
    {CP_TGA_RLE, "Run length, 8 & 24 bit"},
    {CP_PCX_RLE, "Run length, 1, 4, 8 & 24 bit"},
    {CP_SGI_RLE, "Run length, 8, 24 & 32 bit"},
    {CP_PBM_ASCII, "ASCII"},
    {CP_PBM_BINARY, "Binary"},
    {CP_PPM_ASCII, "ASCII"},
    {CP_PPM_BINARY, "Binary"},
    {CP_PGM_ASCII, "ASCII"},
    {CP_PGM_BINARY, "Binary"},
    {CP_HUFFMAN, "Huffman"},
    {CP_PACKBITS, "Pack bits"},
    {CP_MODHUFFMAN, "Modified Huffman"},
    {CP_MODHUFFMAN_WORD, "Modified Huffman, word aligned"},
    {CP_CCITT3_1D, "CCITT Group 3, one dimensional"},
    {CP_CCITT3_2D, "CCITT Group 3, two dimensional"},
    {CP_CCITT4, "CCITT Group 4"},
    {CP_LZW, "LZW"},
    {CP_THUNDERSCAN, "Thunderscan"},
    {CP_JPEG_STANDARD, "Standard"},
    {CP_JPEG_PROGRESSIVE, "Progressive"},
    {CP_JPEG2000, "JPEG 2000"},
    {CP_GIF87A, "LZW"},
    {CP_GIF89A, "LZW"},
    {CP_DEFLATE, "Deflate (LZ77)"},
};

}  // namespace

TEST(NameTables, MatchTheirTextsExactly) {
    // Each table is indexed directly with the enum value, and the streamed value names the failing
    // code.
    for (const Entry& e : kErrorMessages) EXPECT_EQ(ErrorMessages[e.value], e.text) << e.value;
    for (const Entry& e : kFileFormatNames) EXPECT_EQ(FileFormatNames[e.value], e.text) << e.value;
    for (const Entry& e : kCompressionNames) EXPECT_EQ(CompressionNames[e.value], e.text) << e.value;
    // The error list is pinned to a literal 55, while the other two follow the library's count
    // constants, so adding a format or compression code fails here until its text is listed.
    EXPECT_EQ(std::size(kErrorMessages), 55u);
    EXPECT_EQ(std::size(kFileFormatNames), size_t(kFileFormatCount));
    EXPECT_EQ(std::size(kCompressionNames), size_t(kCompressCount));
}

TEST(NameTables, KeepTheirOddities) {
    // A carriage return splits the decompression message into two lines.
    EXPECT_NE(ErrorMessages[EC_DECOMPRESSION].find("scheme,\ror"), std::string::npos);
    // The cancel message ends in 'n', the only message here without a closing full stop.
    EXPECT_EQ(ErrorMessages[EC_CANCELED].back(), 'n');
    EXPECT_EQ(FileFormatNames[FF_PICT], "Machintosh PICT");
    // Both GIF variants and plain LZW share one text, so a name cannot be turned back into a
    // single code.
    EXPECT_EQ(CompressionNames[CP_GIF89A], CompressionNames[CP_LZW]);
    // Out-of-range indexes and the unused code 54 give empty text, not a crash.
    EXPECT_EQ(ErrorMessages[54], "");
    // Negative indexes are accepted too and yield empty text.
    EXPECT_EQ(ErrorMessages[-1], "");
    EXPECT_EQ(FileFormatNames[99], "");
}

TEST(NameTables, OtherLibraryStrings) {
    // Resource strings come back with their printf-style placeholders unformatted, for the caller
    // to fill.
    EXPECT_EQ(LoadResString(SFileDoesNotExist), "\"%s\" file does not exist.");
    EXPECT_EQ(LoadResString(SIndexOutOfRange), "Index = %d is not within the valid range of %d..%d");
    EXPECT_EQ(LoadResString(SCompression), "Compression");
    // An identifier with no string gives empty text.
    EXPECT_EQ(LoadResString(1), "");
}

TEST(Sets, HoldValuesByBit) {
    TzalImageFormats any{IF_NONE};
    // A set keeps each value as the bit numbered by that value, so IF_NONE alone sets bit 16.
    EXPECT_EQ(any.Bits(), 1u << 16);
    TzalImageFormats rgb{IF_RGB24, IF_RGB32, IF_RGBA32};
    // Membership is a bit test: RGBA32 is in the set and PAL8 is not.
    EXPECT_TRUE(rgb.Contains(IF_RGBA32));
    EXPECT_FALSE(rgb.Contains(IF_PAL8));
    TzalFileFormats ff{FF_BMP};
    // FF_BMP maps to bit 20 the same way.
    EXPECT_EQ(ff.Bits(), 1u << 20);
}
