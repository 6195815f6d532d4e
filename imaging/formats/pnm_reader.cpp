/*
 * Text is parsed from a 4096-byte buffer that is refilled from the stream only once it is used up.
 * Get and Peek return -1 when a refill brings nothing, and the number, space and comment readers
 * build on them. ReadBytes drains the buffer first and reads the rest straight from the stream.
 * Release moves the stream back over bytes that were buffered but not used.
 */
#include "imaging/formats/pnm_reader.h"

#include <algorithm>
#include <cstring>

bool PnmReader::Fill() {
    if (pos_ < len_) return true;
    pos_ = 0;
    len_ = int(in_.Read(buffer_, kBlock));
    // A negative read count is taken as the end of the data.
    if (len_ < 0) len_ = 0;
    return len_ > 0;
}

int PnmReader::Get() {
    if (!Fill()) return -1;
    return buffer_[pos_++];
}

int PnmReader::Peek() {
    if (!Fill()) return -1;
    return buffer_[pos_];
}

void PnmReader::SkipComment(std::string* comment) {
    Get();  // the "#"
    std::string text;
    if (Peek() == ' ') Get();
    for (int c = Get(); c >= 0 && c != '\n'; c = Get())
        if (c != '\r' && text.size() < kMaxComment) text.push_back(char(c));
    if (comment) *comment = text;
    sawComment_ = true;
}

void PnmReader::SkipSpace(std::string* comment) {
    for (int c = Peek(); c >= 0; c = Peek()) {
        if (c == '#')
            SkipComment(comment);
        else if (IsSpace(c))
            Get();
        else
            break;
    }
}

bool PnmReader::ReadNumber(uint32_t& value, uint32_t limit, std::string* comment) {
    SkipSpace(comment);
    int c = Peek();
    if (c < '0' || c > '9') return false;
    uint64_t v = 0;
    bool over = false;
    while (c >= '0' && c <= '9') {
        Get();
        v = v * 10 + uint64_t(c - '0');
        // Holding v at limit keeps v * 10 + 9 within 64 bits. The remaining digits are still
        // consumed, so the next read starts past the number.
        if (v > limit) {
            over = true;
            v = limit;
        }
        c = Peek();
    }
    value = uint32_t(v);
    return !over;
}

int64_t PnmReader::ReadBytes(uint8_t* dst, int64_t count) {
    int64_t done = 0;
    const int64_t buffered = std::min<int64_t>(count, len_ - pos_);
    if (buffered > 0) {
        std::memcpy(dst, buffer_ + pos_, size_t(buffered));
        pos_ += int(buffered);
        done = buffered;
    }
    if (done < count) done += in_.Read(dst + done, count - done);
    return done;
}

void PnmReader::Release() {
    if (pos_ < len_) in_.SetPosition(in_.Position() - (len_ - pos_));
    pos_ = len_ = 0;
}
