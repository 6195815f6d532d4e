#pragma once
// The imaging library's string table, kept in resources/ and looked up by
// the ids other modules know.
#include <string>

// The text of a string id; empty for an unknown id.
std::string LoadResString(int id);

// Ids used beyond the name tables.
enum : int {
    SHuffmanTooManyCodes = 65107,
    SHuffmanInvalidCode = 65108,
    SHuffmanMissingSize = 65109,
    SHuffmanDuplicateValue = 65110,
    SHuffmanMissingValue = 65111,
    SHuffmanInvalidRange = 65112,
    SHuffmanDuplicateCode = 65113,
    SFileDoesNotExist = 65148,
    SFileAlreadyExists = 65149,
    SMegaBytes = 65152,
    SKiloBytes = 65153,
    SBytes = 65154,
    SIndexOutOfRange = 65168,
    SLzwNotSupported = 65170,
    SDeflateNotSupported = 65232,
    SJpegNotSupported = 65233,
    SYes = 65173,
    SNo = 65174,
    S32Kilo = 65175,
    S64Kilo = 65176,
    S16Million = 65177,
    SDimension = 65178,
    SFileName = 65179,
    SFileSize = 65180,
    SFileFormat = 65181,
    SDateTime = 65182,
    SCompression = 65183,
};
