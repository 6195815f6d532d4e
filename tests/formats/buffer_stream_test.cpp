/*
 * Tests the buffered stream that sits between the image codecs and an attached TMemoryStream or
 * other stream. Each test attaches a stream with SetStream and then drives one part of the class:
 * short reads at the end, seeks inside the buffered window, large reads, byte order, the bit
 * writer and reader with their 0xFF stuffing and marker handling, header patching on write, and
 * failed writes. Write mode must be set before writing, and the written bytes only reach the
 * attached stream after Flush.
 */
#include "imaging/formats/buffer_stream.h"
#include "full_disk_stream.h"

#include <gtest/gtest.h>

#include <vector>

using platform::TMemoryStream;

namespace {

// Counts the calls that reach the attached stream.
class CountingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Incremented on every Read that reaches the underlying stream, so a test can tell whether a
    // buffered call went to the attached stream.
    int reads = 0;
    int64_t Read(void* b, int64_t n) override {
        ++reads;
        return TMemoryStream::Read(b, n);
    }
};

std::vector<uint8_t> ByteList(std::initializer_list<int> v) {
    return std::vector<uint8_t>(v.begin(), v.end());
}

}  // namespace

TEST(BufferStream, ShortReadsAtTheEnd) {
    TMemoryStream file(ByteList({1, 2, 3, 4, 5, 6}));
    TzalBufferStream s;
    s.SetStream(&file);
    uint8_t buf[10] = {};
    // Only six bytes exist, so a ten-byte read returns 6 and the next returns 0.
    EXPECT_EQ(s.Read(buf, 10), 6);
    EXPECT_EQ(s.Read(buf, 10), 0);
    // With no bytes left, multi-byte reads yield zero instead of whatever remains in the buffer.
    EXPECT_EQ(s.ReadWord(), 0) << "a value past the end is 0, not leftover bytes";
    EXPECT_EQ(s.ReadLong(), 0u);
}

TEST(BufferStream, SeekBackInsideTheWindowCostsNoRead) {
    CountingStream file(ByteList({10, 20, 30, 40, 50}));
    TzalBufferStream s;
    s.SetStream(&file);
    uint8_t a[4], b[2];
    s.Read(a, 4);
    const int reads = file.reads;
    // Moves back two bytes, to offset 2, which is still inside the window the first read filled.
    s.SetPosition(s.Position() - 2);
    s.Read(b, 2);
    EXPECT_EQ(file.reads, reads);
    EXPECT_EQ(b[0], 30);
    EXPECT_EQ(b[1], 40);
}

// With a 64-byte buffer, the 100-byte read is larger than the whole window.
TEST(BufferStream, LargeReadBypassesTheBuffer) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    TMemoryStream file(data);
    TzalBufferStream s;
    s.SetBufferSize(64);
    s.SetStream(&file);
    uint8_t small[3];
    s.Read(small, 3);
    std::vector<uint8_t> big(100);
    EXPECT_EQ(s.Read(big.data(), 100), 100);
    // The first three bytes were already consumed, so the large read starts at value 3 and ends at
    // 3 + 99 = 102.
    EXPECT_EQ(big[0], 3);
    EXPECT_EQ(big[99], 102);
    s.Read(small, 3);
    EXPECT_EQ(small[0], 103);
    // Refills across many buffer windows never skip or repeat a byte.
    s.SetPosition(0);
    // Reading all 300 bytes one at a time from offset 0 crosses at least five 64-byte refills.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(s.ReadByte(), uint8_t(i));
}

TEST(BufferStream, ByteOrder) {
    TMemoryStream file(ByteList({0x12, 0x34, 0x12, 0x34, 0x56, 0x78}));
    TzalBufferStream s;
    s.SetStream(&file);
    s.SetBigEndian(true);
    EXPECT_EQ(s.ReadWord(), 0x1234);
    // The long follows the word, so it reads bytes 2..5.
    EXPECT_EQ(s.ReadLong(), 0x12345678u);
    s.SetPosition(0);
    s.SetBigEndian(false);
    EXPECT_EQ(s.ReadWord(), 0x3412);

    TMemoryStream out;
    TzalBufferStream w;
    w.SetStream(&out);
    w.SetWriteMode(true);
    w.SetBigEndian(true);
    // Big-endian writes the long most significant byte first, giving 1 2 3 4; the little-endian
    // word that follows writes 0x06 before 0x05.
    w.WriteLong(0x01020304);
    w.SetBigEndian(false);
    w.WriteWord(0x0506);
    w.Flush();
    EXPECT_EQ(out.Bytes(), ByteList({1, 2, 3, 4, 6, 5}));
}

// Each case is a list of (value, bit count) writes and the bytes expected after Flush. A 0xFF byte
// is followed by a stuffed 0x00, and a partial last byte is padded with zero bits. For example, 5
// in 3 bits is 101, padded to 10100000 = 0xA0. Writes of 0 bits add nothing.
TEST(BufferStream, WriteBitsStuffsAndPads) {
    struct Case {
        std::vector<std::pair<uint32_t, int>> bits;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{{0xFF, 8}}, ByteList({0xFF, 0x00})},
        {{{5, 3}}, ByteList({0xA0})},
        {{{1, 1}, {0, 0}, {0x7F, 7}, {0x3, 2}}, ByteList({0xFF, 0x00, 0xC0})},
        {{{0xFFFFFFFF, 32}}, ByteList({0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0})},
    };
    for (const Case& c : cases) {
        TMemoryStream out;
        TzalBufferStream w;
        w.SetStream(&out);
        w.SetWriteMode(true);
        for (auto [v, n] : c.bits) w.WriteBits(v, n);
        w.Flush();
        EXPECT_EQ(out.Bytes(), c.expected);
    }
}

TEST(BufferStream, ReadBitsSkipsStuffingAndStopsAtMarkers) {
    TMemoryStream file(ByteList({0xFF, 0x00, 0x12, 0x34, 0x56, 0x78}));
    TzalBufferStream s;
    s.SetStream(&file);
    // The stuffed 0x00 after 0xFF is skipped, so the second read gets 0x12.
    EXPECT_EQ(s.ReadBits(8), 0xFFu);
    EXPECT_EQ(s.ReadBits(8), 0x12u);
    EXPECT_EQ(s.ReadBits(0), 0u);

    TMemoryStream marker(ByteList({0x12, 0xFF, 0xD9}));
    TzalBufferStream m;
    m.SetStream(&marker);
    EXPECT_EQ(m.ReadBits(8), 0x12u);
    // At FF D9 the reader returns 0 and keeps returning 0 for later reads instead of consuming the
    // marker.
    EXPECT_EQ(m.ReadBits(8), 0u);
    EXPECT_EQ(m.ReadBits(16), 0u);
    m.UnreadBitBytes();
    EXPECT_EQ(m.Position(), 1) << "the position points at the marker's FF";

    TMemoryStream wide(ByteList({0xAB, 0xCD, 0xEF, 0x01, 0x23}));
    TzalBufferStream w;
    w.SetStream(&wide);
    EXPECT_EQ(w.ReadBits(4), 0xAu);
    // 4 bits give the high nibble of 0xAB; the next 32 bits span the following four and a half
    // bytes.
    EXPECT_EQ(w.ReadBits(32), 0xBCDEF012u) << "32 bits at once need no undefined shift";

    TMemoryStream dnl(ByteList({0x12, 0xFF, 0xDC}));
    TzalBufferStream d;
    d.SetStream(&dnl);
    // Unlike FF D9, the pair FF DC met inside a bit read raises runtime_error.
    EXPECT_THROW(d.ReadBits(16), std::runtime_error);
}

TEST(BufferStream, UnreadBitBytesReturnsToTheFirstUnusedByte) {
    TMemoryStream file(ByteList({0x11, 0xFF, 0x00, 0x22, 0x33, 0x44}));
    TzalBufferStream s;
    s.SetStream(&file);
    // 12 bits are 0x11 plus the high nibble of 0xFF; the stuffed 0x00 after it is skipped.
    EXPECT_EQ(s.ReadBits(12), 0x11Fu);
    s.UnreadBitBytes();  // 0x11 and half of the stuffed FF were used
    // The partly used FF counts as used, so unreading returns past both FF and its stuffed 00, to
    // 0x22.
    EXPECT_EQ(s.ReadByte(), 0x22) << "the stuffed pair counts as one data byte";
}

TEST(BufferStream, PatchedHeaderKeepsEveryByte) {
    TMemoryStream out;
    TzalBufferStream w;
    w.SetStream(&out);
    w.SetWriteMode(true);
    std::vector<uint8_t> data(1000, 7);
    w.Write(data.data(), 1000);
    w.SetPosition(4);
    // The stream writes little-endian by default, so byte 4 becomes 0xDD, the lowest byte.
    w.WriteLong(0xAABBCCDD);
    w.SetPosition(1000);
    w.Flush();
    // Patching inside the written range must not grow the output or drop the bytes written after
    // the patch.
    ASSERT_EQ(out.Bytes().size(), 1000u);
    EXPECT_EQ(out.Bytes()[4], 0xDD);
    EXPECT_EQ(out.Bytes()[999], 7);

    // A writer that patches and flushes without returning loses nothing either.
    TMemoryStream out2;
    TzalBufferStream w2;
    w2.SetStream(&out2);
    w2.SetWriteMode(true);
    w2.Write(data.data(), 100);
    w2.SetPosition(0);
    w2.WriteByte(1);
    w2.Flush();
    EXPECT_EQ(out2.Bytes().size(), 100u);
    EXPECT_EQ(out2.Bytes()[0], 1);
}

TEST(BufferStream, ShortWriteRaises) {
    // The stream accepts only 10 bytes. The 12 bytes fit in the 16-byte buffer, so the short write
    // shows up only at Flush.
    testsupport::FullDiskStream out(10);
    TzalBufferStream w;
    w.SetBufferSize(16);
    w.SetStream(&out);
    w.SetWriteMode(true);
    std::vector<uint8_t> data(12, 1);
    w.Write(data.data(), 12);
    EXPECT_THROW(w.Flush(), platform::EWriteError);
}
