#include "twain/data/twain_transfer_dib.h"

#include "platform/dib_section.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
// The largest header of the family (the fifth version); its first 40 bytes
// are the information header.
constexpr uint32_t kLargestHeaderBytes = 124;
constexpr uint32_t kFileHeaderBytes = 14;
// Room for any header and a full table of four-byte entries.
constexpr uint64_t kMostHeaderAndTable = kLargestHeaderBytes + 256 * 4;
// 300 dots per inch, for a DIB that states no resolution.
constexpr int32_t kDefaultPelsPerMeter = 11811;

template <typename T>
T Read(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

bool UsableBitCount(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The header fields as the information header has them, from either kind.
std::optional<platform::BITMAPINFOHEADER> ReadHeader(const uint8_t* data, uint32_t headerBytes) {
    platform::BITMAPINFOHEADER h;
    if (headerBytes == kCoreHeaderBytes) {
        h.biWidth = Read<uint16_t>(data + 4);
        h.biHeight = Read<uint16_t>(data + 6);
        h.biPlanes = Read<uint16_t>(data + 8);
        h.biBitCount = Read<uint16_t>(data + 10);
        return h;
    }
    if (headerBytes < kInfoHeaderBytes || headerBytes > kLargestHeaderBytes) return std::nullopt;
    std::memcpy(&h, data, sizeof h);
    return h;
}

}  // namespace

std::optional<TDibLayout> ReadDibLayout(const uint8_t* data, uint64_t available, uint64_t size) {
    if (!data || available > size || available < 4) return std::nullopt;
    const uint32_t headerBytes = Read<uint32_t>(data);
    if (headerBytes > available) return std::nullopt;
    const auto read = ReadHeader(data, headerBytes);
    if (!read) return std::nullopt;
    const platform::BITMAPINFOHEADER& h = *read;
    const bool core = headerBytes == kCoreHeaderBytes;

    // Planes other than one are not a DIB a source can mean; the product
    // keeps such a header from passing as another bit count.
    const uint32_t bits = uint32_t(h.biBitCount) * uint32_t(h.biPlanes);
    if (!UsableBitCount(bits) || h.biCompression != platform::BI_RGB) return std::nullopt;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return std::nullopt;

    TDibLayout layout;
    platform::BITMAPINFOHEADER& out = layout.info.bmiHeader;
    out.biWidth = h.biWidth;
    out.biHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.biBitCount = uint16_t(bits);
    out.biXPelsPerMeter = h.biXPelsPerMeter;
    out.biYPelsPerMeter = h.biYPelsPerMeter;
    layout.topDown = h.biHeight < 0;
    layout.pixelBytes = platform::SectionBytes(out);
    if (layout.pixelBytes == 0 || layout.pixelBytes > platform::SectionByteCap()) return std::nullopt;
    out.biSizeImage = uint32_t(layout.pixelBytes);

    // A table shorter than the bit count allows says so in biClrUsed; one
    // above 8 bits is skipped.
    const uint32_t entrySize = core ? 3 : 4;
    const uint64_t fullTable = bits <= 8 ? uint64_t(1) << bits : 0;
    uint64_t entries = fullTable;
    uint64_t skipped = 0;
    if (!core && bits <= 8 && h.biClrUsed >= 1 && h.biClrUsed < fullTable) entries = h.biClrUsed;
    if (!core && bits > 8) skipped = h.biClrUsed;
    const uint64_t tableBytes = entries * entrySize;
    if (headerBytes + tableBytes > available) return std::nullopt;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* e = data + headerBytes + i * entrySize;
        layout.info.bmiColors[i] = platform::RGBQUAD{e[0], e[1], e[2], 0};
    }
    layout.pixelOffset = headerBytes + tableBytes + skipped * 4;
    if (layout.pixelOffset > size || layout.pixelBytes > size - layout.pixelOffset) return std::nullopt;
    return layout;
}

void CopyDibRows(const TDibLayout& layout, const uint8_t* pixels, uint8_t* bits) {
    if (!layout.topDown) {
        std::memcpy(bits, pixels, layout.pixelBytes);
        return;
    }
    const int64_t height = layout.info.bmiHeader.biHeight;
    const uint64_t rowBytes = layout.pixelBytes / uint64_t(height);
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(bits + uint64_t(height - 1 - y) * rowBytes, pixels + uint64_t(y) * rowBytes, rowBytes);
}

namespace {

void FillMissingResolution(platform::BITMAPINFOHEADER& h) {
    if (h.biXPelsPerMeter < 1 && h.biYPelsPerMeter < 1) {
        h.biXPelsPerMeter = h.biYPelsPerMeter = kDefaultPelsPerMeter;
    } else if (h.biXPelsPerMeter < 1) {
        h.biXPelsPerMeter = h.biYPelsPerMeter;
    } else if (h.biYPelsPerMeter < 1) {
        h.biYPelsPerMeter = h.biXPelsPerMeter;
    }
}

// A section for layout with its pixels from the caller; empty when there
// is no room or fill fails.
template <typename Fill>
TTwnDIB MakeSection(const TDibLayout& layout, Fill fill) {
    TTwnDIB dib;
    dib.info = std::make_unique<platform::BITMAPINFO>(layout.info);
    dib.section = platform::UniqueSection::Create(dib.info.get());
    if (!dib.section || !fill(dib.section.Bits())) return {};
    dib.bits = dib.section.Bits();
    return dib;
}

// Frees the native block on every way out, as the source handed it over.
struct LockedBlock {
    platform::HGLOBAL block;
    const uint8_t* data;
    bool keep = false;
    explicit LockedBlock(platform::HGLOBAL b) : block(b), data(static_cast<const uint8_t*>(platform::GlobalLock(b))) {}
    // Unlocked but not freed: the caller goes on with the block.
    void Keep() { keep = true; }
    ~LockedBlock() {
        if (data) platform::GlobalUnlock(block);
        if (!keep) platform::GlobalFree(block);
    }
};

}  // namespace

TTwnDIB NativeToDIBSection(platform::HGLOBAL handle) {
    if (!handle) return {};
    std::optional<TDibLayout> layout;
    {
        LockedBlock block(handle);
        if (!block.data) return {};
        const uint64_t size = platform::GlobalSize(handle);
        layout = ReadDibLayout(block.data, size, size);
        if (!layout) return {};
        FillMissingResolution(layout->info.bmiHeader);
        if (layout->topDown)
            return MakeSection(*layout, [&](uint8_t* bits) {
                CopyDibRows(*layout, block.data + layout->pixelOffset, bits);
                return true;
            });
        block.Keep();
    }
    // Bottom-up rows are a section's rows already: the page stays where
    // the source put it.
    TTwnDIB dib;
    dib.info = std::make_unique<platform::BITMAPINFO>(layout->info);
    void* bits = nullptr;
    dib.section.Reset(platform::CreateDIBSectionOver(handle, layout->pixelOffset, dib.info.get(), &bits));
    if (dib.section) {
        dib.bits = bits;
        return dib;
    }
    LockedBlock block(handle);
    if (!block.data) return {};
    return MakeSection(*layout, [&](uint8_t* bits) {
        CopyDibRows(*layout, block.data + layout->pixelOffset, bits);
        return true;
    });
}

namespace {

// A BMP file opened and measured: the layout of the DIB after its file
// header, with pixelOffset counted from the start of the file.
struct TBmpFile {
    QFile file;
    TDibLayout layout;
};

std::unique_ptr<TBmpFile> OpenBmp(const QString& fileName) {
    // Regular files only: a transfer file name could be turned into a
    // device or a pipe by whoever else can write the folder.
    const QFileInfo about(fileName);
    if (!about.isFile()) return nullptr;
    auto bmp = std::make_unique<TBmpFile>();
    bmp->file.setFileName(fileName);
    if (!bmp->file.open(QIODevice::ReadOnly)) return nullptr;
    uint8_t fileHeader[kFileHeaderBytes];
    if (bmp->file.read(reinterpret_cast<char*>(fileHeader), kFileHeaderBytes) != kFileHeaderBytes) return nullptr;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return nullptr;
    const uint64_t fileSize = uint64_t(bmp->file.size());
    const uint64_t declared = Read<uint32_t>(fileHeader + 2);
    const uint64_t pixelsAt = Read<uint32_t>(fileHeader + 10);
    if (declared > fileSize || declared <= kFileHeaderBytes || pixelsAt <= kFileHeaderBytes || pixelsAt > declared)
        return nullptr;
    // The header and table lie before the pixels; no more than the largest
    // of them is read.
    const uint64_t headBytes = std::min(pixelsAt - kFileHeaderBytes, kMostHeaderAndTable);
    std::vector<uint8_t> head(headBytes);
    if (uint64_t(bmp->file.read(reinterpret_cast<char*>(head.data()), qint64(headBytes))) != headBytes) return nullptr;
    const uint64_t dibBytes = declared - kFileHeaderBytes;
    std::optional<TDibLayout> layout = ReadDibLayout(head.data(), headBytes, dibBytes);
    if (!layout || layout->pixelOffset > pixelsAt - kFileHeaderBytes) return nullptr;
    layout->pixelOffset = pixelsAt;
    if (layout->pixelBytes > declared - pixelsAt) return nullptr;
    bmp->layout = *layout;
    return bmp;
}

// The file's rows into bits (bottom-up), read straight from the file.
bool ReadRows(TBmpFile& bmp, uint8_t* bits) {
    const TDibLayout& layout = bmp.layout;
    if (!bmp.file.seek(qint64(layout.pixelOffset))) return false;
    if (!layout.topDown) return uint64_t(bmp.file.read(reinterpret_cast<char*>(bits), qint64(layout.pixelBytes))) ==
                                layout.pixelBytes;
    const int64_t height = layout.info.bmiHeader.biHeight;
    const uint64_t rowBytes = layout.pixelBytes / uint64_t(height);
    for (int64_t y = 0; y < height; ++y) {
        char* row = reinterpret_cast<char*>(bits + uint64_t(height - 1 - y) * rowBytes);
        if (uint64_t(bmp.file.read(row, qint64(rowBytes))) != rowBytes) return false;
    }
    return true;
}

}  // namespace

TTwnDIB LoadBmpToDIBSection(const QString& fileName) {
    const std::unique_ptr<TBmpFile> bmp = OpenBmp(fileName);
    if (!bmp) return {};
    return MakeSection(bmp->layout, [&](uint8_t* bits) { return ReadRows(*bmp, bits); });
}

platform::HGLOBAL LoadBmpToGlobal(const QString& fileName) {
    const std::unique_ptr<TBmpFile> bmp = OpenBmp(fileName);
    if (!bmp) return nullptr;
    const platform::BITMAPINFOHEADER& h = bmp->layout.info.bmiHeader;
    const uint64_t tableBytes = h.biBitCount <= 8 ? (uint64_t(1) << h.biBitCount) * 4 : 0;
    const uint64_t headBytes = sizeof h + tableBytes;
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, headBytes + bmp->layout.pixelBytes);
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(block));
    std::memcpy(p, &bmp->layout.info, headBytes);
    const bool read = ReadRows(*bmp, p + headBytes);
    platform::GlobalUnlock(block);
    if (read) return block;
    platform::GlobalFree(block);
    return nullptr;
}
