#pragma once
// Buffers every byte a format class reads or writes. The logical position
// moves freely inside the buffered window without touching the file; 16- and
// 32-bit values come in either byte order; and the JPEG entropy-coded bit
// reader and writer (with 0xFF byte stuffing and marker detection) live here
// because they share the buffer.
#include "platform/persistent.h"
#include "platform/streams.h"

#include <cstdint>
#include <memory>

// Raises the error of a write the stream stopped short: EDiskFull
// (caught_error.h) when the thread's last error says the disk or quota is
// full, else EWriteError. Streams leave a failed write's errno there.
[[noreturn]] void ThrowWriteFailure();

class TzalBufferStream : public platform::TPersistent {
public:
    static constexpr int64_t kDefaultBufferSize = 0x8FFF;

    TzalBufferStream();

    // Attaches a stream (nullptr detaches); positions take the stream's.
    // Pending writes are not flushed here: writers call Flush first.
    void SetStream(platform::TStream* stream);
    platform::TStream* Stream() const { return stream_; }

    bool WriteMode() const { return writeMode_; }
    void SetWriteMode(bool mode);
    bool BigEndian() const { return bigEndian_; }
    void SetBigEndian(bool value) { bigEndian_ = value; }
    int64_t BufferSize() const { return bufferSize_; }
    void SetBufferSize(int64_t size);

    int64_t Size() const;
    int64_t Position() const { return position_; }
    void SetPosition(int64_t p);

    // Fewer bytes than asked only at the end of the stream; the rest of the
    // destination is left untouched.
    int64_t Read(void* buffer, int64_t count);
    // 0 where the stream ended before the value did.
    uint16_t ReadWord();
    uint32_t ReadLong();
    uint8_t ReadByte();

    int64_t Write(const void* buffer, int64_t count);
    void WriteWord(uint16_t value);
    void WriteLong(uint32_t value);
    void WriteByte(uint8_t value);
    // Writes every buffered byte (a short write raises EWriteError).
    void Flush();

    // JPEG entropy-coded bits, most significant first.
    void ResetBits();
    uint32_t ReadBits(int n);
    void WriteBits(uint32_t value, int n);
    void FlushBits();
    void UnreadBitBytes();
    void AlignToByte();
    int BitsLeft() const { return bitsLeft_; }

private:
    int64_t Buffered() const { return bufferEnd_ - bufferStart_; }
    void SeekStream(int64_t p);
    void WritePending();
    bool NextBitByte(uint8_t& byte);

    bool writeMode_ = false;
    bool bigEndian_ = false;
    int bitsLeft_ = 0;
    int bitsFree_ = 8;
    uint32_t bitAccumulator_ = 0;
    int bitBytesFilled_ = 0;     // real bytes in the last accumulator fill
    int64_t bitBytePos_[4] = {};  // where each of them began in the stream
    platform::TStream* stream_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t position_ = 0;
    int64_t bufferStart_ = 0;
    int64_t bufferEnd_ = 0;
    int64_t bufferSize_ = kDefaultBufferSize;
    int64_t streamPos_ = 0;  // where the attached stream stands, to spare seeks
};
