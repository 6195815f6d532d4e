#pragma once
// Reads the portable bitmap family's text: numbers separated by any white
// space, comments from "#" to the end of the line, lines of any length.
// Bytes are fetched from the buffered stream in blocks; Release gives back
// those not used, so the stream stands right after what was read.
#include "imaging/formats/buffer_stream.h"

#include <cstdint>
#include <string>

class PnmReader {
public:
    explicit PnmReader(TzalBufferStream& in) : in_(in) {}
    ~PnmReader() { Release(); }
    PnmReader(const PnmReader&) = delete;
    PnmReader& operator=(const PnmReader&) = delete;

    // The next byte, or -1 at the end of the data.
    int Get();
    int Peek();
    // Skips white space and comments. When comment is given it receives the
    // text of each comment met (the later replacing the earlier), without
    // the "#", one space after it, and the line end.
    void SkipSpace(std::string* comment = nullptr);
    // An unsigned decimal number after white space and comments. False when
    // there is none, or it exceeds limit (the digits are consumed).
    bool ReadNumber(uint32_t& value, uint32_t limit, std::string* comment = nullptr);
    // Skips one comment standing at the current byte (a "#"), line end included.
    void SkipComment(std::string* comment = nullptr);
    bool SawComment() const { return sawComment_; }
    // Raw bytes; returns how many were there.
    int64_t ReadBytes(uint8_t* dst, int64_t count);
    void Release();

    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

private:
    bool Fill();

    static constexpr int kBlock = 4096;
    // Longest comment kept as the description; the rest is skipped.
    static constexpr size_t kMaxComment = 4096;
    TzalBufferStream& in_;
    uint8_t buffer_[kBlock];
    int pos_ = 0;
    int len_ = 0;
    bool sawComment_ = false;
};
