#pragma once
// A memory stream on a disk that fills up: it holds `room` bytes (counted
// from its start, the bytes it was made with included) and cuts every write
// beyond them short. Given an error number, a cut write leaves it as the
// last error, as a file does (ENOSPC, EDQUOT, EIO).
#include "platform/last_error.h"
#include "platform/streams.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

class FullDiskStream : public platform::TMemoryStream {
public:
    explicit FullDiskStream(int64_t room, std::vector<uint8_t> bytes = {}, int error = 0)
        : TMemoryStream(std::move(bytes)), room_(room), error_(error) {}

    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t fits = std::clamp<int64_t>(room_ - Position(), 0, count);
        const int64_t written = fits > 0 ? TMemoryStream::Write(buffer, fits) : 0;
        if (written < count && error_ != 0) platform::SetLastError(uint32_t(error_));
        return written;
    }

private:
    int64_t room_;
    int error_;
};

}  // namespace testsupport
