// A memory transfer as a source drives it. The fuzzer's bytes are, in
// order: the image information the source answers (TW_IMAGEINFO), the
// strip buffer's size (16 bits, plus one), a byte of choices (bit 0: the
// rows are flipped and RGB swapped afterwards; bit 1: the image is
// gathered in a packed DIB instead of a section; bit 2: the vanilla pixel
// flavour; bits 3-5: the units of the resolution), the palette the source
// answers (TW_PALETTE8: count, type, then as many elements as follow, up
// to 256), and then strips: a result byte (0 success, 1 transfer done,
// others as they are) and a TW_IMAGEMEMXFER's fields from Compression to
// BytesWritten, followed by up to BytesWritten bytes the source writes
// into the buffer.
#include "scanner_fuzz.h"
#include "platform/unique_section.h"
#include "twain/data/twain_transfer_memory.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"

#include <memory>

namespace {

TW_PALETTE8 TakePalette(scanfuzz::Input& in) {
    TW_PALETTE8 answer{};
    answer.NumColors = in.Take<uint16_t>();
    answer.PaletteType = in.Take<uint16_t>();
    size_t n = std::min<size_t>(answer.NumColors, 256) * sizeof(TW_ELEMENT8);
    const uint8_t* p = in.Bytes(n);
    std::memcpy(answer.Colors, p, n);
    return answer;
}

// The source's side of DAT_IMAGEMEMXFER / MSG_GET.
TW_UINT16 NextStrip(scanfuzz::Input& in, TW_IMAGEMEMXFER& strip) {
    if (in.Empty()) return TWRC_FAILURE;
    const uint8_t result = in.Take<uint8_t>();
    strip.Compression = in.Take<uint16_t>();
    strip.BytesPerRow = in.Take<uint32_t>();
    strip.Columns = in.Take<uint32_t>();
    strip.Rows = in.Take<uint32_t>();
    strip.XOffset = in.Take<uint32_t>();
    strip.YOffset = in.Take<uint32_t>();
    strip.BytesWritten = in.Take<uint32_t>();
    // The source writes into the buffer it was given, never past it.
    size_t n = std::min<size_t>(strip.BytesWritten, strip.Memory.Length);
    const uint8_t* p = in.Bytes(n);
    if (n) std::memcpy(strip.Memory.TheMem, p, n);
    return result == 0 ? TWRC_SUCCESS : result == 1 ? TWRC_XFERDONE : result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scanfuzz::SmallCaps();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const scanfuzz::LiveCheck live;
    scanfuzz::Input in(data, size);
    const TW_IMAGEINFO info = in.Take<TW_IMAGEINFO>();
    const uint32_t bufSize = uint32_t(in.Take<uint16_t>()) + 1;
    const uint8_t choices = in.Take<uint8_t>();
    const TW_PALETTE8 answer = TakePalette(in);

    std::unique_ptr<platform::BITMAPINFO> header = MemXferHeader(info);
    if (!header) return 0;
    platform::BITMAPINFOHEADER& h = header->bmiHeader;
    const int units = (choices >> 3) & 7;
    h.biXPelsPerMeter = PelsPerMeter(FIX32ToFloat(info.XResolution), units);
    h.biYPelsPerMeter = PelsPerMeter(FIX32ToFloat(info.YResolution), units);
    const int entries = ColorEntries(h.biBitCount);
    const int flavor = choices & 4 ? TWPF_VANILLA : TWPF_CHOCOLATE;
    TTwnPalette palette;
    ReadPalette8(answer, palette);
    FillColorTable(info.PixelType == TWPT_BW ? 2 : entries, flavor, header->bmiColors,
                   info.PixelType == TWPT_PALETTE ? &palette : nullptr);

    const uint64_t headBytes = sizeof h + uint64_t(entries) * 4;
    platform::UniqueSection section;
    platform::HGLOBAL raw = nullptr;
    uint8_t* pixels = nullptr;
    if (choices & 2) {
        raw = platform::GlobalAlloc(platform::GHND, headBytes + h.biSizeImage);
        if (raw) pixels = static_cast<uint8_t*>(platform::GlobalLock(raw)) + headBytes;
    } else {
        section = platform::UniqueSection::Create(header.get());
        pixels = section.Bits();
    }
    if (pixels) {
        TW_IMAGEMEMXFER strip{};
        const TStripImage image{pixels, h.biWidth, h.biHeight, h.biBitCount};
        const TW_UINT16 rc = MemXferLoop(strip, image, bufSize, [&](TW_IMAGEMEMXFER& s) { return NextStrip(in, s); });
        if (rc == TWRC_XFERDONE && (choices & 1)) FlipImage(pixels, h, info.PixelType);
    }
    if (raw) platform::GlobalFree(raw);
    return 0;
}
