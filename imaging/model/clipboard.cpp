/*
 * Moves images between TzalImage and the Qt clipboard through CF_DIB blocks. Copying asks the
 * image for a block, wraps it in a 14-byte BMP file header and offers it together with a converted
 * QImage. Pasting first takes the "image/bmp" data, strips the file header and checks it with
 * ParseDibBlock. When that fails it turns the offered QImage into a block instead. The image then
 * loads the block.
 */
#include "imaging/model/clipboard.h"

#include "imaging/model/dib_block.h"
#include "imaging/model/image.h"
#include "imaging/model/image_qimage.h"
#include "platform/dib_section.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>

using namespace platform;

const char* const kClipboardBmpMime = "image/bmp";

namespace {

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Null when the application object is not a QGuiApplication, for example in a console-only
// QCoreApplication, since only a GUI application has a clipboard.
QClipboard* Clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

// Sets bits to the DIB depth and returns an image whose scan lines already hold bytes in DIB
// order. MonoLSB is converted to Mono so that each byte is filled from its most significant bit.
// Indexed and grey images pass through unchanged.
QImage PrepareForBlock(const QImage& image, int& bits) {
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: bits = 1; return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_Indexed8: bits = 8; return image;
    case QImage::Format_Grayscale8: bits = 8; return image;
    default: break;
    }
    if (image.hasAlphaChannel()) {
        bits = 32;
        return image.convertToFormat(QImage::Format_ARGB32);  // B, G, R, A bytes on little-endian
    }
    bits = 24;
    return image.convertToFormat(QImage::Format_BGR888);
}

}  // namespace

std::vector<uint8_t> DibBlockFromQImage(const QImage& source) {
    std::vector<uint8_t> block;
    if (source.isNull()) return block;
    int bits = 0;
    const QImage image = PrepareForBlock(source, bits);
    BITMAPINFOHEADER header;
    header.biWidth = image.width();
    header.biHeight = image.height();
    header.biBitCount = uint16_t(bits);
    // The section size is checked against the cap before the vector is sized, so an oversized
    // picture yields an empty block rather than a huge allocation.
    const uint64_t pixels = SectionBytes(header);
    if (pixels == 0 || pixels > SectionByteCap()) return block;
    header.biSizeImage = uint32_t(pixels);
    // Qt counts dots per metre, as the header does.
    header.biXPelsPerMeter = image.dotsPerMeterX();
    header.biYPelsPerMeter = image.dotsPerMeterY();
    // Only depths up to 8 get a table: 1 bit gives 2 entries (8 bytes) and 8 bits gives 256
    // entries (1024 bytes). At 24 and 32 bits the pixels follow the header directly.
    const size_t colors = bits <= 8 ? size_t(1) << bits : 0;
    const size_t table = colors * 4;
    block.assign(40 + table + pixels, 0);
    std::memcpy(block.data(), &header, 40);
    // A grey image carries no Qt colour table, so a ramp is written with blue, green and red all
    // equal to the index; the fourth byte stays zero from assign.
    if (image.format() == QImage::Format_Grayscale8) {
        for (size_t i = 0; i < 256; ++i) std::memset(&block[40 + 4 * i], int(i), 3);
    } else {
        const QList<QRgb> qtTable = image.colorTable();
        // A Qt table shorter than the depth allows leaves the remaining entries black.
        for (size_t i = 0; i < colors && i < size_t(qtTable.size()); ++i) {
            block[40 + 4 * i] = uint8_t(qBlue(qtTable[i]));
            block[40 + 4 * i + 1] = uint8_t(qGreen(qtTable[i]));
            block[40 + 4 * i + 2] = uint8_t(qRed(qtTable[i]));
        }
    }
    const size_t rowBytes = size_t(DibRowBytes(image.width(), bits));
    // Only the used bytes of each row are copied, and the padding stays zero from assign. For
    // example, width 10 at 1 bit copies 2 bytes into a row padded to 4.
    const size_t used = size_t((int64_t(image.width()) * bits + 7) / 8);
    uint8_t* rows = block.data() + 40 + table;
    for (int y = 0; y < image.height(); ++y)  // bottom-up
        std::memcpy(rows + size_t(image.height() - 1 - y) * rowBytes, image.constScanLine(y), used);
    return block;
}

// Empty when the block does not parse. Bytes 6 to 9 of the file header stay zero, and the pixel
// offset is the block's own pixelOffset moved past the 14 file bytes.
std::vector<uint8_t> BmpFileFromDibBlock(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> file;
    const std::optional<TzalDibLayout> layout = ParseDibBlock(block);
    if (!layout) return file;
    file.assign(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLe32(file, 2, uint32_t(14 + block.size()));
    PutLe32(file, 10, uint32_t(14 + layout->pixelOffset));
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

// Data that does not start with "BM" is taken to be a bare block; a file of fewer than 14 bytes is
// also returned unchanged.
std::vector<uint8_t> DibBlockFromBmpFile(const uint8_t* bytes, size_t size) {
    if (!bytes) return {};
    if (size >= 14 && bytes[0] == 'B' && bytes[1] == 'M') return std::vector<uint8_t>(bytes + 14, bytes + size);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool CopyImageToClipboard(TzalImage& image) {
    QClipboard* clipboard = Clipboard();
    if (!clipboard || !image.Bits()) return false;
    uint16_t format = 0;
    std::vector<uint8_t> block;
    // The returned format is not used, because the "image/bmp" entry carries the block whatever
    // format it names.
    image.SaveToClipboardFormat(format, block);
    const std::vector<uint8_t> file = BmpFileFromDibBlock(block);
    if (file.empty()) return false;
    // The clipboard takes ownership of the mime data passed to setMimeData, so it is only
    // allocated once the BMP bytes exist.
    auto* mime = new QMimeData;
    mime->setData(kClipboardBmpMime, QByteArray(reinterpret_cast<const char*>(file.data()),
                                                qsizetype(file.size())));
    QImage picture = image_qt::PictureCopy(image);
    if (!picture.isNull()) {
        picture.setDotsPerMeterX(image.XResolution());
        picture.setDotsPerMeterY(image.YResolution());
        mime->setImageData(picture);
    }
    clipboard->setMimeData(mime);
    return true;
}

namespace {

std::vector<uint8_t> ClipboardBmpBlock(const QMimeData& mime) {
    if (!mime.hasFormat(kClipboardBmpMime)) return {};
    const QByteArray bytes = mime.data(kClipboardBmpMime);
    std::vector<uint8_t> block =
        DibBlockFromBmpFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    // A malformed "image/bmp" entry is dropped so that PasteImageFromClipboard falls back to the
    // plain image.
    if (!ParseDibBlock(block)) block.clear();
    return block;
}

std::vector<uint8_t> ClipboardImageBlock(const QMimeData& mime) {
    if (!mime.hasImage()) return {};
    return DibBlockFromQImage(qvariant_cast<QImage>(mime.imageData()));
}

}  // namespace

bool ClipboardHasImage() {
    QClipboard* clipboard = Clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    // Checks only that a format is present. A malformed BMP entry still counts, and a paste may
    // then depend on the QImage fallback.
    return mime && (mime->hasFormat(kClipboardBmpMime) || mime->hasImage());
}

bool PasteImageFromClipboard(TzalImage& image) {
    QClipboard* clipboard = Clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime) return false;
    std::vector<uint8_t> block = ClipboardBmpBlock(*mime);
    if (block.empty()) block = ClipboardImageBlock(*mime);
    if (block.empty()) return false;
    image.LoadFromClipboardFormat(CF_DIB, block);
    return true;
}
