/*
 * Gives file and memory streams a common read, write, seek and size interface. A file stream wraps
 * a POSIX descriptor and throws when it cannot open or create the file. A memory stream keeps a
 * byte vector with a position that may lie past its end. Reads and writes return the count moved,
 * which is shorter at end of data or on error.
 */
#include "platform/streams.h"

#include "platform/last_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Saves the position, seeks to the end and seeks back, so the stream must be seekable.
int64_t TStream::Size() {
    const int64_t here = Seek(0, soCurrent);
    const int64_t end = Seek(0, soEnd);
    Seek(here, soBeginning);
    return end;
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) {
    // fmCreate is compared as a whole value before the access bits are examined, and it truncates
    // an existing file.
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw EFCreateError("Cannot create file \"" + fileName + "\"");
        return;
    }
    // The low two bits select the access; any other value opens the file read-only.
    const int access = (mode & 3) == fmOpenWrite ? O_WRONLY
                       : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                       : O_RDONLY;
    fd_ = ::open(fileName.c_str(), access | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\"");
    struct stat st;
    // The descriptor is closed before throwing, because a destructor does not run when the
    // constructor throws.
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFOpenError("Not a regular file \"" + fileName + "\"");
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Stops short at end of file or on an error other than EINTR.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Records the write error code through SetLastError before returning the short count.
        if (n < 0) SetLastError(uint32_t(errno));
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(fd_, off_t(offset), whence);
    // Returns -1 on failure.
    return r < 0 ? -1 : int64_t(r);
}

int64_t TFileStream::Size() {
    struct stat st;
    return fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
}

void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(fd_, off_t(size)) != 0) throw EWriteError("Error writing data to file.");
}

// Whole seconds; returns 0 when fstat fails.
int64_t TFileStream::ModifiedTime() const {
    struct stat st;
    return fstat(fd_, &st) == 0 ? int64_t(st.st_mtime) : 0;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ >= int64_t(data_.size())) return 0;
    const int64_t n = std::min<int64_t>(count, int64_t(data_.size()) - position_);
    std::memcpy(buffer, data_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // When the position is at the end, the bytes are appended without zero-filling first.
    if (position_ == int64_t(data_.size())) {
        // Appending, the common case: no zero-filling first.
        data_.insert(data_.end(), bytes, bytes + count);
        position_ += count;
        return count;
    }
    // A position past the end, which Seek allows, zero-fills the gap. With size 4 and position 10,
    // writing 2 bytes gives size 12, with bytes 4 to 9 zero.
    if (position_ + count > int64_t(data_.size())) data_.resize(size_t(position_ + count));
    std::memcpy(data_.data() + position_, buffer, size_t(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : int64_t(data_.size());
    const int64_t p = base + offset;
    // A negative target is rejected and leaves the position unchanged; a target past the end is
    // accepted.
    if (p < 0) return -1;
    position_ = p;
    return position_;
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(size_t(std::max<int64_t>(size, 0)));
    // Shrinking pulls the position back to the new end.
    position_ = std::min<int64_t>(position_, int64_t(data_.size()));
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

}  // namespace platform
