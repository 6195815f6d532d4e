#pragma once
// The fourth byte of a 32-bit pixel, for the writers whose files call it
// alpha (Targa, SGI, TIFF, PNG). Not every 32-bit picture has alpha there:
// the PNG reader blends alpha away and leaves the byte 0, and in a 32-bit
// BMP it is reserved and usually 0. Written as it is, such a byte makes
// other programs show a fully transparent, that is empty, picture; so a
// fourth byte that is 0 in every pixel is taken as no alpha at all, and
// the picture is written opaque. Any other fourth byte is kept as alpha.
#include "platform/dib_section.h"
#include "platform/unique_section.h"

// False for a 32-bit section whose fourth byte is 0 in every pixel; true
// for any other 32-bit section. Sections of other depths have no alpha.
bool FourthByteIsAlpha(const platform::DIBSECTION& section);

// A copy of a 32-bit section with the fourth byte 255 (opaque) in every
// pixel, made for the length of one write; empty when the source is no
// 32-bit section or the copy cannot be made.
platform::UniqueSection OpaqueCopy(platform::HBITMAP source);
