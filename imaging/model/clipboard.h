#pragma once
// The system clipboard through Qt. An image goes there twice: its exact
// bytes (depth and colour table) as a BMP file under "image/bmp", and a
// QImage that other programs can paste. Pasting prefers "image/bmp" and
// otherwise converts whatever image the clipboard offers.
#include <QImage>

#include <cstdint>
#include <vector>

class TzalImage;

extern const char* const kClipboardBmpMime;  // "image/bmp"

// False when the image has no pixels or there is no clipboard.
bool CopyImageToClipboard(TzalImage& image);
// True when the clipboard offers something PasteImageFromClipboard takes.
bool ClipboardHasImage();
// True when the image took the clipboard's picture; false leaves it unchanged.
bool PasteImageFromClipboard(TzalImage& image);

// A CF_DIB block holding the picture: 1 bit for Mono images, 8 bits for
// indexed and grey ones, 32 bits (straight alpha) for images with alpha,
// 24 bits otherwise. Empty for a null image.
std::vector<uint8_t> DibBlockFromQImage(const QImage& image);
// A BMP file around a CF_DIB block, and the block inside such a file (or
// the bytes themselves when they are no BMP file).
std::vector<uint8_t> BmpFileFromDibBlock(const std::vector<uint8_t>& block);
std::vector<uint8_t> DibBlockFromBmpFile(const uint8_t* bytes, size_t size);
