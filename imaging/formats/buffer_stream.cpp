#include "imaging/formats/buffer_stream.h"

#include "imaging/model/caught_error.h"
#include "imaging/model/image_types.h"
#include "platform/last_error.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

using platform::EWriteError;

void ThrowWriteFailure() {
    if (IsDiskFull(int(platform::GetLastError()))) throw EDiskFull(ErrorMessages[EC_DISKFULL]);
    throw EWriteError(ErrorMessages[EC_WRITEFILE]);
}

// The buffer is left uncleared: only bytes between bufferStart_ and
// bufferEnd_ are ever read or written out, and each of them was put there
// first; clearing it cost every file opened or saved a memory pass.
TzalBufferStream::TzalBufferStream() : buffer_(new uint8_t[size_t(kDefaultBufferSize)]) {}

void TzalBufferStream::SetStream(platform::TStream* stream) {
    stream_ = stream;
    const int64_t p = stream ? stream->Position() : 0;
    position_ = bufferStart_ = bufferEnd_ = streamPos_ = p;
    ResetBits();
    bitAccumulator_ = 0;
}

void TzalBufferStream::SetWriteMode(bool mode) {
    if (mode == writeMode_) return;
    if (writeMode_) WritePending();  // never drop what was written
    writeMode_ = mode;
    bufferStart_ = bufferEnd_ = position_;
}

void TzalBufferStream::SetBufferSize(int64_t size) {
    if (size < 1) size = 1;
    if (size != bufferSize_) {
        if (writeMode_) WritePending();
        bufferSize_ = size;
        buffer_.reset(new uint8_t[size_t(size)]);
    }
    bufferStart_ = bufferEnd_ = position_;
}

int64_t TzalBufferStream::Size() const {
    if (!stream_) return 0;
    const int64_t streamSize = stream_->Size();
    return writeMode_ ? std::max(streamSize, bufferEnd_) : streamSize;
}

void TzalBufferStream::SeekStream(int64_t p) {
    if (streamPos_ != p && stream_) {
        stream_->Seek(p, platform::soBeginning);
        streamPos_ = p;
    }
}

// Writes the whole buffered window, also past a position that a writer moved
// back to patch a header, then leaves the stream where Position is.
void TzalBufferStream::WritePending() {
    const int64_t pending = Buffered();
    if (pending > 0 && stream_) {
        SeekStream(bufferStart_);
        platform::SetLastError(0);  // what stops the write short says so here
        const int64_t n = stream_->Write(buffer_.get(), pending);
        streamPos_ = bufferStart_ + std::max<int64_t>(n, 0);
        if (n != pending) ThrowWriteFailure();
    }
    bufferStart_ = bufferEnd_ = position_;
    SeekStream(position_);
}

void TzalBufferStream::Flush() {
    FlushBits();
    if (writeMode_) WritePending();
}

void TzalBufferStream::SetPosition(int64_t p) {
    if (p == position_) return;
    if (p < bufferStart_ || p > bufferEnd_) {
        if (writeMode_) {
            WritePending();
        }
        bufferStart_ = bufferEnd_ = p;
        SeekStream(p);
    }
    position_ = p;
}

int64_t TzalBufferStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || !stream_) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (count > bufferSize_) {
        SeekStream(position_);
        const int64_t n = std::max<int64_t>(stream_->Read(out, count), 0);
        position_ += n;
        streamPos_ = position_;
        bufferStart_ = bufferEnd_ = position_;
        return n;
    }
    int64_t n = std::min(count, bufferEnd_ - position_);
    if (n > 0) std::memcpy(out, buffer_.get() + (position_ - bufferStart_), size_t(n));
    position_ += n;
    if (n < count) {
        // Refill from the logical position so no byte is skipped or repeated.
        bufferStart_ = position_;
        SeekStream(position_);
        const int64_t got = std::max<int64_t>(stream_->Read(buffer_.get(), bufferSize_), 0);
        streamPos_ = bufferStart_ + got;
        bufferEnd_ = bufferStart_ + got;
        const int64_t more = std::min(got, count - n);
        if (more > 0) std::memcpy(out + n, buffer_.get(), size_t(more));
        position_ += more;
        n += more;
    }
    return n;
}

uint8_t TzalBufferStream::ReadByte() {
    if (position_ >= bufferStart_ && position_ < bufferEnd_ && !writeMode_)
        return buffer_[size_t(position_++ - bufferStart_)];
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

uint16_t TzalBufferStream::ReadWord() {
    uint8_t b[2] = {0, 0};
    Read(b, 2);
    return bigEndian_ ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
}

uint32_t TzalBufferStream::ReadLong() {
    uint8_t b[4] = {0, 0, 0, 0};
    Read(b, 4);
    return bigEndian_ ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                      : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
}

int64_t TzalBufferStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || !stream_) return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (count > bufferSize_) {
        WritePending();
        SeekStream(position_);
        const int64_t n = std::max<int64_t>(stream_->Write(in, count), 0);
        position_ += n;
        streamPos_ = position_;
        bufferStart_ = bufferEnd_ = position_;
        return n;
    }
    if (bufferSize_ - (position_ - bufferStart_) < count) WritePending();
    std::memcpy(buffer_.get() + (position_ - bufferStart_), in, size_t(count));
    position_ += count;
    bufferEnd_ = std::max(bufferEnd_, position_);
    return count;
}

void TzalBufferStream::WriteByte(uint8_t value) { Write(&value, 1); }

void TzalBufferStream::WriteWord(uint16_t value) {
    const uint8_t b[2] = {bigEndian_ ? uint8_t(value >> 8) : uint8_t(value),
                          bigEndian_ ? uint8_t(value) : uint8_t(value >> 8)};
    Write(b, 2);
}

void TzalBufferStream::WriteLong(uint32_t value) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian_ ? 24 - 8 * i : 8 * i;
        b[i] = uint8_t(value >> shift);
    }
    Write(b, 4);
}

void TzalBufferStream::ResetBits() {
    bitsLeft_ = 0;
    bitsFree_ = 8;
}

// One byte of entropy-coded data for the accumulator; false at a marker or
// the end of the stream. A stuffed FF 00 gives FF; at a marker the position
// goes back to its FF so the marker parser reads it again.
bool TzalBufferStream::NextBitByte(uint8_t& byte) {
    uint8_t b = 0;
    if (Read(&b, 1) != 1) return false;
    if (b != 0xFF) {
        byte = b;
        return true;
    }
    uint8_t b2 = 0;
    if (Read(&b2, 1) != 1) {
        SetPosition(position_ - 1);
        return false;
    }
    if (b2 == 0x00) {
        byte = 0xFF;
        return true;
    }
    if (b2 == 0xDC) throw std::runtime_error("JPEG, Unexpected DNL marker.");
    SetPosition(position_ - 2);
    return false;
}

uint32_t TzalBufferStream::ReadBits(int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    const uint64_t mask = (uint64_t(1) << n) - 1;
    if (bitsLeft_ >= n) {
        bitsLeft_ -= n;
        return uint32_t((uint64_t(bitAccumulator_) >> bitsLeft_) & mask);
    }
    const uint64_t remaining = bitsLeft_ > 0 ? (uint64_t(bitAccumulator_) & ((uint64_t(1) << bitsLeft_) - 1)) : 0;
    const uint64_t high = remaining << (n - bitsLeft_);
    bitAccumulator_ = 0;
    bitBytesFilled_ = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int64_t at = position_;
        uint8_t byte;
        if (!NextBitByte(byte)) break;  // bits past a marker read as zeros
        bitBytePos_[bitBytesFilled_++] = at;
        bitAccumulator_ |= uint32_t(byte) << shift;
    }
    bitsLeft_ = bitsLeft_ + 32 - n;
    return uint32_t(((uint64_t(bitAccumulator_) >> bitsLeft_) | high) & mask);
}

void TzalBufferStream::WriteBits(uint32_t value, int n) {
    for (int bit = n - 1; bit >= 0; --bit) {
        if (bitsFree_ == 0) {
            const uint8_t b = uint8_t(bitAccumulator_);
            WriteByte(b);
            if (b == 0xFF) WriteByte(0x00);
            bitAccumulator_ = 0;
            bitsFree_ = 8;
        }
        --bitsFree_;
        if ((value >> bit) & 1) bitAccumulator_ |= 1u << bitsFree_;
    }
}

void TzalBufferStream::FlushBits() {
    if (bitsFree_ < 8) {
        const uint8_t b = uint8_t(bitAccumulator_);
        WriteByte(b);
        if (b == 0xFF) WriteByte(0x00);
    }
    bitAccumulator_ = 0;
    ResetBits();
}

// Gives back the whole bytes not yet consumed. Their stream positions were
// recorded when they were fetched, so a stuffed FF 00 or a stop at a marker
// (where the padding bytes were never read) cannot misplace the position.
void TzalBufferStream::UnreadBitBytes() {
    const int unconsumed = bitsLeft_ / 8;
    ResetBits();
    const int consumed = 4 - unconsumed;
    if (unconsumed > 0 && consumed < bitBytesFilled_) SetPosition(bitBytePos_[consumed]);
    bitBytesFilled_ = 0;
}

void TzalBufferStream::AlignToByte() {
    UnreadBitBytes();
}
