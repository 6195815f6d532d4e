#include "imaging/formats/jpeg_bit_reader.h"

namespace {
constexpr size_t kChunk = 16384;
}

JpegBitReader::JpegBitReader(TzalBufferStream& stream) : stream_(stream), chunk_(kChunk + 1) {
    chunkStart_ = stream_.Position();
}

bool JpegBitReader::Refill() {
    if (pos_ < len_) return true;
    chunkStart_ += int64_t(len_);
    pos_ = 0;
    len_ = size_t(std::max<int64_t>(0, stream_.Read(chunk_.data(), int64_t(kChunk))));
    return len_ > 0;
}

bool JpegBitReader::NextByte(uint8_t& b) {
    if (!Refill()) return false;
    b = chunk_[pos_++];
    return true;
}

bool JpegBitReader::PeekByte(uint8_t& b) {
    if (!Refill()) return false;
    b = chunk_[pos_];
    return true;
}

// At a 0xFF in the chunk: a stuffed data byte is taken (true); a fill byte
// (another 0xFF follows) is passed over and a marker stops the reader in
// front of it (false for both). Fill bytes may also come before a stuffed
// zero, which the reference decoder then reads as one data byte 0xFF.
bool JpegBitReader::TakeFF() {
    ++pos_;
    if (pos_ == len_) {
        // The 0xFF ends the chunk: carry it over so that the reader can
        // still stop in front of it.
        chunkStart_ += int64_t(len_) - 1;
        chunk_[0] = 0xFF;
        const int64_t got = stream_.Read(chunk_.data() + 1, int64_t(kChunk));
        len_ = 1 + size_t(std::max<int64_t>(0, got));
        pos_ = 1;
        if (len_ == 1) {
            atEnd_ = true;  // a lone 0xFF at the very end
            return false;
        }
    }
    const uint8_t next = chunk_[pos_];
    if (next == 0x00) {
        ++pos_;
        TakeByte(0xFF);
        return true;
    }
    if (next == 0xFF) return false;
    atMarker_ = true;
    markerCode_ = next;
    --pos_;
    return false;
}

JpegBitReader::Window JpegBitReader::SlowFill(Window w) {
    Put(w);
    SlowFillMembers();
    return Take();
}

void JpegBitReader::SlowFillMembers() {
    while (nbits_ <= 56) {
        if (atMarker_ || atEnd_) {
            PadZero();
            continue;
        }
        uint8_t b = 0;
        if (!PeekByte(b)) {
            atEnd_ = true;
            continue;
        }
        if (b == 0xFF) {
            TakeFF();
            continue;
        }
        ++pos_;
        TakeByte(b);
    }
}

bool JpegBitReader::ConsumeRestart(int number) {
    // Fills happen only when bits are short, so the last one of an interval
    // may have stopped just in front of the marker without seeing it.
    if (!atMarker_ && !atEnd_ && nbits_ < 8) SlowFillMembers();
    // The bits left in the window are the interval's padding, or whole
    // bytes the decoding did not need: those are passed over up to the
    // marker, as the reference decoder passes over the bytes it fetched
    // ahead.
    acc_ = 0;
    nbits_ = 0;
    padBits_ = 0;
    while (!atMarker_ && !atEnd_) {
        uint8_t b = 0;
        if (!PeekByte(b)) {
            atEnd_ = true;
        } else if (b != 0xFF) {
            ++pos_;
        } else if (TakeFF()) {
            acc_ = 0;  // a stuffed 0xFF: data, passed over too
            nbits_ = 0;
        }
    }
    if (!atMarker_) return false;
    // Skip the 0xFF bytes (the marker's own and any fill bytes).
    uint8_t b = 0;
    if (!NextByte(b) || b != 0xFF) return false;
    do {
        if (!NextByte(b)) return false;
    } while (b == 0xFF);
    if (b != 0xD0 + number) return false;
    atMarker_ = false;
    return true;
}

void JpegBitReader::Finish() { SkipToMarker(false); }

void JpegBitReader::SkipScan() { SkipToMarker(true); }

void JpegBitReader::SkipToMarker(bool pastRestarts) {
    // Skip what is left of the entropy-coded data up to the next marker.
    uint8_t b = 0;
    for (;;) {
        if (!PeekByte(b)) break;
        if (b != 0xFF) {
            ++pos_;
            continue;
        }
        // 0xFF: a marker unless a stuffed zero follows.
        const int64_t at = chunkStart_ + int64_t(pos_);
        ++pos_;
        uint8_t next = 0;
        if (!PeekByte(next)) break;
        if (next == 0xFF) continue;  // a fill byte: the marker starts at the next 0xFF
        if (next == 0x00 || (pastRestarts && next >= 0xD0 && next <= 0xD7)) {
            ++pos_;
            continue;
        }
        stream_.SetPosition(at);
        return;
    }
    stream_.SetPosition(chunkStart_ + int64_t(pos_));
}
