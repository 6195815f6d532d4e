#pragma once
// Byte streams in the manner of the class library the imaging code was
// designed around: a file stream over a descriptor and a memory stream.
// Errors are exceptions (EFOpenError, EFCreateError, EReadError,
// EWriteError) that the format layer turns into error codes.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct EStreamError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EFOpenError : EStreamError {
    using EStreamError::EStreamError;
};
struct EFCreateError : EStreamError {
    using EStreamError::EStreamError;
};
struct EWriteError : EStreamError {
    using EStreamError::EStreamError;
};

enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmCreate = 0xFF00,
};

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; fewer only at the end of the stream.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t size) = 0;
    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t p) { Seek(p, soBeginning); }
};

class TFileStream : public TStream {
public:
    // Opens (or with fmCreate, creates and truncates) a file. Only regular
    // files are read: a folder or device raises EFOpenError.
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    // The file's modification time as seconds since the epoch.
    int64_t ModifiedTime() const;
    int Handle() const { return fd_; }

private:
    int fd_ = -1;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return int64_t(data_.size()); }
    void SetSize(int64_t size) override;
    void Clear();
    const std::vector<uint8_t>& Bytes() const { return data_; }
    uint8_t* Memory() { return data_.data(); }

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

}  // namespace platform
