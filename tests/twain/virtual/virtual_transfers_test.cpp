// What the virtual scanner delivers equals its pixel function, whichever way
// it is transferred: a packed DIB, memory strips with packed or padded rows,
// or a BMP, TIFF or JFIF file read back through our own readers. Also the
// feeder's pending counts and its queue of device events.
#include "tests/twain/virtual/virtual_test_support.h"

#include "common/test_support.h"
#include "imaging/model/image.h"
#include "platform/gdi_types.h"

#include <cstdlib>
#include <cstring>

namespace virtualtest {
namespace {

// A packed DIB as colours, top row first.
testsupport::RgbImage FromPackedDib(platform::HGLOBAL block) {
    // Reads the header, then a palette of biClrUsed entries of four bytes each, then the bits.
    // Rows are stored bottom-up, so output row y comes from stored row biHeight-1-y, which relies
    // on biHeight being positive.
    const auto* p = static_cast<const uint8_t*>(platform::GlobalLock(block));
    platform::BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    const uint8_t* table = p + sizeof h;
    const uint8_t* bits = table + h.biClrUsed * 4;
    // Rows are rounded up to whole 32-bit words: 5 pixels at 24 bits give (120+31)/32 = 4 words,
    // 16 bytes; 5 pixels at 1 bit give 1 word, 4 bytes.
    const uint32_t stride = ((uint32_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    testsupport::RgbImage out{h.biWidth, h.biHeight, {}};
    for (int y = 0; y < h.biHeight; ++y) {
        const uint8_t* row = bits + uint64_t(h.biHeight - 1 - y) * stride;
        for (int x = 0; x < h.biWidth; ++x) {
            if (h.biBitCount == 24) {
                // DIB pixels and palette entries are stored blue, green, red, so both are
                // reordered to RGB.
                out.rgb.insert(out.rgb.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
                continue;
            }
            // For 1 bit per pixel the high bit is the leftmost pixel: x = 10 reads byte 1, shifted
            // right by 7-2 = 5. Every other bit count except 24 is read as one palette index per
            // byte.
            const int index = h.biBitCount == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
            out.rgb.insert(out.rgb.end(), {table[index * 4 + 2], table[index * 4 + 1], table[index * 4]});
        }
    }
    // The block is only unlocked here; freeing it is left to the caller.
    platform::GlobalUnlock(block);
    return out;
}

// Memory-transfer rows (top-down, RGB or one byte or bit per pixel) as colours.
void AppendStrip(const TW_IMAGEMEMXFER& strip, const uint8_t* data, TW_UINT16 pixelType,
                 testsupport::RgbImage& out) {
    // Rows are stepped by BytesPerRow, which includes any padding, while only Columns pixels are
    // read, so padded and packed strips decode alike. Memory rows are R, G, B, unlike the DIB.
    for (uint32_t r = 0; r < strip.Rows; ++r) {
        const uint8_t* row = data + r * strip.BytesPerRow;
        for (uint32_t x = 0; x < strip.Columns; ++x) {
            Rgb c;
            // A set bit is white for bilevel, palette bytes go through PaletteColour, and any
            // other type is read as one grey byte per pixel.
            if (pixelType == TWPT_RGB) c = Rgb{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
            else if (pixelType == TWPT_BW) c = (row[x >> 3] >> (7 - (x & 7))) & 1 ? Rgb{255, 255, 255} : Rgb{};
            else if (pixelType == TWPT_PALETTE) c = PaletteColour(row[x]);
            else c = Rgb{row[x], row[x], row[x]};
            out.rgb.insert(out.rgb.end(), {c.red, c.green, c.blue});
        }
    }
}

class VirtualTransfersTest : public VirtualSourceTest {
protected:
    // A flatbed set to a small odd-sized frame (rows that need padding).
    void Prepare(TW_UINT16 pixelType, const Profile& profile = FlatbedProfile()) {
        Open(profile);
        // The odd frame size gives rows whose byte counts need padding to a word boundary.
        ASSERT_TRUE(Source().Caps().SetFrame(Frame{0.5, 0.25, 2.27, 1.5}));
        ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, pixelType), TWRC_SUCCESS);
    }
    // Collects strips until a call returns anything but TWRC_SUCCESS, keeping the last BytesPerRow
    // and the number of strips taken.
    testsupport::RgbImage MemoryTransfer(uint32_t bufferBytes, uint32_t* bytesPerRow, int* strips) {
        testsupport::RgbImage out{Source().NextImage().width, Source().NextImage().height, {}};
        std::vector<uint8_t> buffer(bufferBytes);
        *strips = 0;
        for (;;) {
            TW_IMAGEMEMXFER strip{};
            strip.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, bufferBytes, buffer.data()};
            const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
            EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
            // Each strip must start at the number of rows gathered so far: with width 10, 7 rows
            // make 210 bytes, and 210/3/10 = 7.
            EXPECT_EQ(+strip.YOffset, uint32_t(out.rgb.size() / 3 / out.width));
            *bytesPerRow = strip.BytesPerRow;
            ++*strips;
            // The pixel type is read back from the source each strip, so strips decode as the
            // source was actually set.
            AppendStrip(strip, buffer.data(), TW_UINT16(Current(ICAP_PIXELTYPE)), out);
            if (rc != TWRC_SUCCESS) break;
        }
        return out;
    }
};

constexpr TW_UINT16 kPixelTypes[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_PALETTE};

TEST_F(VirtualTransfersTest, NativeTransferIsAPackedDibOfThePage) {
    for (TW_UINT16 type : kPixelTypes) {
        SCOPED_TRACE(type);
        Prepare(type);
        ToReady();
        const ScanImage image = Source().NextImage();
        TW_IMAGEINFO info{};
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(+info.ImageWidth, image.width);
        EXPECT_EQ(+info.ImageLength, image.height);
        EXPECT_EQ(+info.BitsPerPixel, image.BitsPerPixel());
        EXPECT_EQ(+info.PixelType, type);
        TW_HANDLE dib = nullptr;
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
        EXPECT_EQ(testsupport::FirstDifference(FromPackedDib(dib), Expected(image)), "");
        platform::GlobalFree(dib);
    }
    // Every DIB was freed in the loop, so a nonzero count means the source left a global block
    // allocated.
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

TEST_F(VirtualTransfersTest, MemoryStripsInBothRowLayouts) {
    for (TW_UINT16 type : kPixelTypes)
        for (bool pad : {false, true}) {
            SCOPED_TRACE(std::to_string(type) + (pad ? " padded" : " packed"));
            Prepare(type);
            Source().SetPadMemoryRows(pad);
            ToReady();
            const ScanImage image = Source().NextImage();
            TW_SETUPMEMXFER setup{};
            ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
            // Seven rows and a bit per strip: several strips, the last short.
            uint32_t bytesPerRow = 0;
            int strips = 0;
            // The expected strip count treats MinBufSize as one row, so each strip carries seven
            // rows: a height of 20 gives (20+6)/7 = 3 strips of 7, 7 and 6 rows.
            const auto got = MemoryTransfer(setup.MinBufSize * 7 + 3, &bytesPerRow, &strips);
            EXPECT_EQ(bytesPerRow, pad ? image.PaddedRowBytes() : image.PackedRowBytes());
            EXPECT_EQ(strips, (image.height + 6) / 7);
            EXPECT_EQ(testsupport::FirstDifference(got, Expected(image)), "");
            // After the last strip returns TWRC_XFERDONE the source waits in state 7 for
            // MSG_ENDXFER.
            EXPECT_EQ(Source().State(), 7);
        }
}

TEST_F(VirtualTransfersTest, StripBufferSmallerThanARowIsRefused) {
    Prepare(TWPT_RGB);
    ToReady();
    // Eight bytes are less than one RGB row of the prepared frame, so the source refuses the
    // buffer instead of splitting a row.
    std::vector<uint8_t> buffer(8);
    TW_IMAGEMEMXFER strip{};
    strip.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, 8, buffer.data()};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
}

TEST_F(VirtualTransfersTest, FilesReadBackThroughOurReaders) {
    testsupport::TempDir dir;
    struct Case {
        TW_UINT16 format;
        TW_UINT16 pixelType;
        const char* name;
        // Compared with the mean absolute difference over every byte sample, not per pixel.
        int tolerance;  // mean difference per sample allowed (JFIF is lossy)
    };
    const Case cases[] = {{TWFF_BMP, TWPT_RGB, "scan.bmp", 0},      {TWFF_BMP, TWPT_BW, "bw.bmp", 0},
                          {TWFF_BMP, TWPT_PALETTE, "pal.bmp", 0},  {TWFF_TIFF, TWPT_RGB, "scan.tif", 0},
                          {TWFF_TIFF, TWPT_GRAY, "grey.tif", 0},   {TWFF_JFIF, TWPT_RGB, "scan.jpg", 6},
                          {TWFF_JFIF, TWPT_GRAY, "grey.jpg", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.pixelType);
        TW_SETUPFILEXFER setup{};
        SetFieldText(setup.FileName, dir.file(c.name));
        setup.Format = c.format;
        ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
        ToReady();
        const ScanImage image = Source().NextImage();
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
        TzalImage read;
        read.FileOpen(dir.file(c.name));
        ASSERT_FALSE(read.Empty());
        if (c.format == TWFF_JFIF) {
            // The header carries the scan's dots per inch.
            const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir.file(c.name));
            // At least 18 bytes are needed to reach the two density fields read below.
            ASSERT_GT(bytes.size(), 18u);
            EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 11), std::string("JFIF\0", 5));
            EXPECT_EQ(+bytes[13], 1) << "units: dots per inch";
            // Each density is two bytes, high byte first, in the JFIF APP0 header.
            EXPECT_EQ((bytes[14] << 8) | bytes[15], int(image.xResolution));
            EXPECT_EQ((bytes[16] << 8) | bytes[17], int(image.yResolution));
        }
        const auto got = testsupport::ToRgb(read.DibHandle());
        const auto want = Expected(image);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        if (c.tolerance == 0) {
            EXPECT_EQ(testsupport::FirstDifference(got, want), "");
        } else {
            double sum = 0;
            for (size_t i = 0; i < got.rgb.size(); ++i) sum += std::abs(int(got.rgb[i]) - int(want.rgb[i]));
            EXPECT_LT(sum / got.rgb.size(), c.tolerance);
        }
    }
}

TEST_F(VirtualTransfersTest, SecondFileSetupCarriesLongNames) {
    testsupport::TempDir dir;
    Prepare(TWPT_GRAY);
    // Not a sum of strings: GCC's bounds check misreads the moved sum under
    // ThreadSanitizer.
    const std::string name = dir.file(std::string(204, 'n').replace(200, 4, ".tif"));
    // The zeroed TW_STR1024-sized buffer terminates the name; the structure only points into it,
    // so it must outlive the set.
    std::vector<char> buffer(sizeof(TW_STR1024), 0);
    std::memcpy(buffer.data(), name.data(), name.size());
    TW_SETUPFILEXFER2 setup{buffer.data(), TWTY_STR1024, TWFF_TIFF, 0, 0};
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER2, MSG_SET, &setup), TWRC_SUCCESS);
    ToReady();
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    TzalImage read;
    read.FileOpen(name);
    EXPECT_FALSE(read.Empty());

    // The feeder speaks protocol 1.8, which has no second set-up.
    Open(FeederProfile());
    // The set-up still points at the long name, but the feeder refuses the triplet itself before
    // the name matters.
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER2, MSG_SET, &setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
}

TEST_F(VirtualTransfersTest, FeederCountsItsPagesDown) {
    struct Case {
        int sheets;
        bool duplex;
        double transferCount;
        std::vector<int> pendingAfterEach;
    };
    // Duplex turns 2 sheets into 4 pages, pending 3, 2, 1, 0; a transfer count of 2 stops 3 sheets
    // after two pages; -1 asks for all of them.
    const Case cases[] = {{3, false, -1, {2, 1, 0}}, {2, true, -1, {3, 2, 1, 0}}, {3, false, 2, {1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sheets) + (c.duplex ? " duplex" : ""));
        Prepare(TWPT_GRAY, FeederProfile());
        Source().SetSheets(c.sheets);
        ASSERT_EQ(SetOne(CAP_DUPLEXENABLED, TWTY_BOOL, c.duplex), TWRC_SUCCESS);
        ASSERT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, c.transferCount), TWRC_SUCCESS);
        ToReady();
        for (size_t i = 0; i < c.pendingAfterEach.size(); ++i) {
            const ScanImage image = Source().NextImage();
            // Page numbers run from 1 across both sides of a duplex sheet.
            EXPECT_EQ(image.page, int(i) + 1);
            TW_HANDLE dib = nullptr;
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
            EXPECT_EQ(testsupport::FirstDifference(FromPackedDib(dib), Expected(image)), "");
            platform::GlobalFree(dib);
            TW_PENDINGXFERS pending{};
            ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
            EXPECT_EQ(+pending.Count, c.pendingAfterEach[i]);
        }
        // The last MSG_ENDXFER leaves no pending pages, which returns the source to state 5.
        EXPECT_EQ(Source().State(), 5);
    }
}

TEST_F(VirtualTransfersTest, DeviceEventsWaitInTheirQueue) {
    Open(FeederProfile());
    // Only the events listed in CAP_DEVICEEVENT are queued; QueueDeviceEvent reports false for any
    // other.
    TW_CAPABILITY set{CAP_DEVICEEVENT, TWON_ARRAY, NewArray(TWTY_UINT16, {TWDE_PAPERJAM, TWDE_DEVICEREADY})};
    ASSERT_EQ(Cap(MSG_SET, set), TWRC_SUCCESS);
    platform::GlobalFree(set.hContainer);
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_TRUE(Source().QueueDeviceEvent(TWDE_PAPERJAM));
    EXPECT_FALSE(Source().QueueDeviceEvent(TWDE_LAMPFAILURE));  // not asked for
    EXPECT_TRUE(Source().QueueDeviceEvent(TWDE_DEVICEREADY));
    // The transfer announcement comes first, then one MSG_DEVICEEVENT per queued event, in queue
    // order.
    EXPECT_EQ(Pump(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_DEVICEEVENT, MSG_DEVICEEVENT}));
    for (TW_UINT32 want : {TWDE_PAPERJAM, TWDE_DEVICEREADY}) {
        TW_DEVICEEVENT event{};
        // Each get removes the oldest queued event, so they come back in the order they were
        // queued.
        ASSERT_EQ(Call(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &event), TWRC_SUCCESS);
        EXPECT_EQ(+event.Event, want);
        EXPECT_EQ(FieldText(event.DeviceName), FeederProfile().productName);
    }
    TW_DEVICEEVENT none{};
    // Getting from an empty queue is out of sequence and fails with TWCC_SEQERROR.
    EXPECT_EQ(Call(DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, &none), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

}  // namespace
}  // namespace virtualtest
