// What imgconv's differential mode needs to know of a file before either
// decoder reads it: its format, for the reference decoder's command line,
// and the header fields its table of known differences looks at.
#pragma once

#include <cstdint>
#include <string>

struct FileFacts {
    std::string format;  // jpeg, png, tiff, bmp, targa, pcx, sgi, pnm; empty: no reference
    int pngDepth = 0, pngType = 0;
    // The bKGD colour as a netpbm colour ("rgb:rr/gg/bb"); empty when the
    // file has none that the reference's PNG library accepts.
    std::string pngBackground;
    int tiffCompression = 1, tiffBits = 1, tiffSamples = 1;
    bool tiffTiled = false;
    int bmpCompression = 0, bmpBits = 0;
    int targaBits = 0, targaMapEntryBits = 0;
    int sgiBytesPerChannel = 1;
    uint32_t sgiMax = 255;
};

FileFacts SniffFile(const std::string& path);
