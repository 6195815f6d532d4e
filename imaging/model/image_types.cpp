/*
 * Turns error codes, file formats and compressions into text. A single static Tables object loads
 * every string through LoadResString on first use. The three name-table operators index into it
 * through Lookup, which returns a shared empty string for any index outside a table. Error texts
 * are placed by the code each entry names, while format and compression texts are placed by
 * position.
 */
#include "imaging/model/image_types.h"
#include "imaging/model/res_str.h"

#include <array>

namespace {

// Pairs an error code with its string id. The code is the slot it fills in Tables::errors, so the
// entries may come in any order.
struct CodeId {
    int code;
    int id;
};

// Each slot is loaded from its string id; texts that several values share
// come from one id, loaded once per slot.
constexpr CodeId kErrorIds[] = {
    {EC_OK, 65244},
    {EC_WINDOWS, 65245},
    {EC_MEMORY, 65246},
    {EC_OPENFILE, 65247},
    {EC_CREATEFILE, 65216},
    {EC_FILENOTOPEN, 65217},
    {EC_READFILE, 65218},
    {EC_WRITEFILE, 65219},
    {EC_FILEFORMAT, 65220},
    {EC_NOTSUPPORTED, 65221},
    {EC_ENDOFFILE, 65222},
    {EC_DISKFULL, 65223},
    {EC_COMPRESSION, 65224},
    {EC_DECOMPRESSION, 65225},
    {EC_COMPRESSERROR, 65226},
    {EC_DECOMPRESSERROR, 65227},
    {EC_ENDOFDATA, 65228},
    {EC_COLORFORMAT, 65229},
    {EC_BITORDER, 65230},
    {EC_BITDEPTH, 65231},
    {EC_TIFFTAG, 65200},
    {EC_INVALIDHANDLE, 65201},
    {EC_CRC, 65202},
    {EC_NOHUFFMANCODES, 65203},
    {EC_HUFFMANCODECOUNT, 65204},
    {EC_JFIF_ZEROFREQUENCY, 65205},
    {EC_JFIF_HFRACTION, 65206},
    {EC_JFIF_VFRACTION, 65207},
    {EC_JFIF_SUCCESSIVEAPPROX, 65208},
    {EC_JFIF_HUFFMANTABLES, 65209},
    {EC_JPEG_PROGRESSIVE, 65210},
    {EC_JFIF_LOSSLESS, 65211},
    {EC_JFIF_DIFFSEQUENTIAL, 65212},
    {EC_JFIF_DIFFPROGRESSIVE, 65213},
    {EC_JFIF_DIFFLOSSLESS, 65214},
    {EC_JFIF_COMPONENTCOUNT, 65215},
    {EC_JFIF_HIERARCHICAL, 65184},
    {EC_JFIF_COMPONENTID, 65185},
    {EC_JFIF_SOSBEFORESOF, 65186},
    {EC_JFIF_MISSINGTABLE, 65187},
    {EC_JFIF_DCANDAC, 65188},
    {EC_DUPLICATESCAN, 65189},
    {EC_ARITHMETIC, 65190},
    {EC_PREDICTOR, 65191},
    {EC_NOSUBIMAGE, 65192},
    {EC_NOAPPEND, 65193},
    {EC_NOSOURCE, 65194},
    {EC_NORESULT, 65195},
    {EC_TARGETSIZE, 65196},
    {EC_SOURCEMISMATCH, 65197},
    {EC_UNKNOWNPARAMETER, 65198},
    {EC_COLORDEPTH, 65199},
    {EC_INTERPOLATION, 65169},
    {EC_CANCELED, 65171},
    {EC_EXCEPTION, 65172},
};

// The position is the TzalFileFormat value: slot i holds the id for the format whose value is i,
// so a new format must go at the position of its value.
constexpr int kFileFormatIds[kFileFormatCount] = {
    65155,  // FF_GIF
    65156,  // FF_CGM
    65157,  // FF_CRI
    65158,  // FF_DICOM
    65159,  // FF_DRHALO
    65160,  // FF_FPX
    65161,  // FF_GEM
    65162,  // FF_JPEG
    65163,  // FF_KDC
    65164,  // FF_PCD
    65165,  // FF_PICT
    65166,  // FF_PSP
    65167,  // FF_PBM
    65136,  // FF_PGM
    65137,  // FF_PNG
    65138,  // FF_PPM
    65139,  // FF_SGI
    65140,  // FF_TIFF
    65141,  // FF_TGA
    65142,  // FF_ICO
    65143,  // FF_BMP
    65144,  // FF_DIB
    65145,  // FF_PCX
    65146,  // FF_UNKNOWN
    65147,  // FF_DETECT
};

// As with the formats, the position is the TzalCompress value, so CP_GIF87A must stay at slot 24.
constexpr int kCompressIds[kCompressCount] = {
    65150,  // CP_NONE
    65151,  // CP_RLE4
    65120,  // CP_RLE8
    65121,  // CP_TGA_RLE
    65123,  // CP_PCX_RLE
    65122,  // CP_SGI_RLE
    65124,  // CP_PBM_ASCII
    65125,  // CP_PBM_BINARY
    65124,  // CP_PPM_ASCII
    65125,  // CP_PPM_BINARY
    65124,  // CP_PGM_ASCII
    65125,  // CP_PGM_BINARY
    65126,  // CP_HUFFMAN
    65127,  // CP_PACKBITS
    65128,  // CP_MODHUFFMAN
    65129,  // CP_MODHUFFMAN_WORD
    65130,  // CP_CCITT3_1D
    65131,  // CP_CCITT3_2D
    65132,  // CP_CCITT4
    65133,  // CP_LZW
    65134,  // CP_THUNDERSCAN
    65135,  // CP_JPEG_STANDARD
    65104,  // CP_JPEG_PROGRESSIVE
    65105,  // CP_JPEG2000
    65133,  // CP_GIF87A
    65133,  // CP_GIF89A
    65106,  // CP_DEFLATE
};

struct Tables {
    std::array<std::string, kErrorCodeCount> errors;
    std::array<std::string, kFileFormatCount> formats;
    std::array<std::string, kCompressCount> compressions;
    // Handed out for out-of-range indexes; never assigned, so it stays empty.
    std::string empty;

    Tables() {
        // A code with no entry here, such as 54, keeps the empty string its slot was built with.
        // Every code listed must be below kErrorCodeCount, as std::array::operator[] does not
        // check.
        for (const CodeId& e : kErrorIds) errors[e.code] = LoadResString(e.id);
        for (int i = 0; i < kFileFormatCount; ++i) formats[i] = LoadResString(kFileFormatIds[i]);
        for (int i = 0; i < kCompressCount; ++i) compressions[i] = LoadResString(kCompressIds[i]);
    }
};

const Tables& tables() {
    static const Tables t;  // thread-safe first use; read-only afterwards
    return t;
}

template <size_t N>
const std::string& Lookup(const std::array<std::string, N>& table, int index) {
    // Negative and too-large indexes both give the empty string; for example, CompressionNames[27]
    // and ErrorMessages[-1] both return tables().empty.
    if (index < 0 || size_t(index) >= N) return tables().empty;
    return table[size_t(index)];
}

}  // namespace

// Each operator reaches the text through tables(), so the first lookup of any kind loads all three
// tables at once.
const std::string& TzalErrorMessageTable::operator[](int code) const {
    return Lookup(tables().errors, code);
}
const std::string& TzalFileFormatNameTable::operator[](int format) const {
    return Lookup(tables().formats, format);
}
const std::string& TzalCompressionNameTable::operator[](int compress) const {
    return Lookup(tables().compressions, compress);
}
