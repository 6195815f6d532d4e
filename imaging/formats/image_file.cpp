/*
 * Holds the file machinery shared by all image formats. LoadFromFile, SaveToFile and AppendToFile
 * each call OpenFile, which takes the lock, then the format's LoadFromStream or SaveToStream, then
 * CloseFile, which releases the lock; a failed OpenFile releases the lock itself. A new file is
 * written to a temporary file beside the target, and that file replaces the target only after a
 * complete, synced write. Formats call BeginRead or BeginWrite first; CheckSignature records
 * startOffset_, which SeekFromStart counts from. The remaining helpers build or inspect the DIB
 * section, classify and make palettes, and move bytes in chunks through bufferStream_.
 */
#include "imaging/formats/image_file.h"

#include "imaging/model/caught_error.h"
#include "imaging/model/res_str.h"
#include "platform/color_table.h"
#include "platform/date_time.h"
#include "platform/last_error.h"
#include "platform/rgb_order.h"
#include "platform/rounding.h"
#include "platform/temp_beside.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace platform;

TzalImageFile::TzalImageFile() {
    bufferStream_.SetBufferSize(kBufferSize);
}

TzalImageFile::~TzalImageFile() = default;

// The count is raised under entryLock_ before blocking on callLock_, so it includes callers still
// waiting as well as the holder.
void TzalImageFile::Lock() {
    {
        std::lock_guard g(entryLock_);
        ++lockCount_;
    }
    callLock_.lock();
}

// Released in the reverse order of Lock.
void TzalImageFile::Unlock() {
    callLock_.unlock();
    std::lock_guard g(entryLock_);
    --lockCount_;
}

double TzalImageFile::Log10(double x) {
    // Negative input gives 0; zero still reaches std::log10.
    return x >= 0 ? std::log10(x) : 0;
}

int TzalImageFile::GetNumColors(const BITMAPINFOHEADER& header) {
    // Up to 8 bits the palette is full size (4 bits gives 16); above that, biClrUsed decides.
    if (header.biBitCount <= 8) return 1 << header.biBitCount;
    return int(header.biClrUsed);
}

bool TzalImageFile::OpenFile(const std::string& fileName, uint16_t mode,
                             std::unique_ptr<TStream>& stream) {
    // The lock is held until CloseFile, except on the failure path below, which releases it.
    Lock();
    startOffset_ = 0;
    bufferStream_.SetStream(nullptr);
    targetName_.clear();
    tempName_.clear();
    try {
        if (mode == fmCreate) {
            int fd = -1;
            // The temporary file is made beside the target, so the rename at close stays on one
            // file system.
            std::string temp = MakeTempBeside(fileName, fd);
            if (fd < 0) {
                // No room for one more file is as full a disk as no room
                // for its bytes: the user can free space either way.
                if (IsDiskFull(errno)) throw EDiskFull(ErrorMessages[EC_DISKFULL]);
                throw EFCreateError("Cannot create file");
            }
            ::close(fd);
            // From here a failure removes the temporary file; targetName_ records what the rename
            // at close replaces.
            tempName_ = std::move(temp);  // from here on, a failure removes it
            targetName_ = fileName;
            stream = std::make_unique<TFileStream>(tempName_, fmOpenReadWrite);
        } else {
            stream = std::make_unique<TFileStream>(fileName, mode);
        }
        if (imageInfo_) {
            // Both branches create a TFileStream, so the cast holds.
            const int64_t mtime = static_cast<TFileStream*>(stream.get())->ModifiedTime();
            imageInfo_->SetDateTime(FromTimeT(std::time_t(mtime)));
        }
        return true;
    } catch (...) {
        stream.reset();
        if (!tempName_.empty()) ::unlink(tempName_.c_str());
        tempName_.clear();
        // An exception becomes a code: by default EC_CREATEFILE when creating, EC_OPENFILE
        // otherwise.
        error_ = CaughtErrorCode(mode == fmCreate ? EC_CREATEFILE : EC_OPENFILE);
        Unlock();
        return false;
    }
}

void TzalImageFile::CloseFile(std::unique_ptr<TStream>& stream) {
    bufferStream_.SetStream(nullptr);
    // Sizes above 4 GiB are clamped to UINT32_MAX.
    if (stream && imageInfo_) imageInfo_->SetFileSize(uint32_t(std::min<int64_t>(stream->Size(), UINT32_MAX)));
    bool synced = true;
    int syncError = 0;
    if (stream && !tempName_.empty()) {
        // Only the temporary file of a new write is synced, and its errno is kept to tell a full
        // disk from other failures.
        synced = ::fsync(static_cast<TFileStream*>(stream.get())->Handle()) == 0;
        if (!synced) syncError = errno;
    }
    // The stream closes before the rename or the removal.
    stream.reset();
    if (!tempName_.empty()) {
        // Only a complete write replaces the target.
        if (error_ == EC_OK && synced && std::rename(tempName_.c_str(), targetName_.c_str()) == 0) {
            tempName_.clear();
        } else {
            // File systems that allocate late find a full disk only here.
            if (error_ == EC_OK) error_ = IsDiskFull(syncError) ? EC_DISKFULL : EC_WRITEFILE;
            ::unlink(tempName_.c_str());
            tempName_.clear();
        }
    }
    Unlock();
}

// The file calls are where a format's work meets its caller: whatever a
// format lets through ends here as a code, with the file closed and the
// lock released. A read that failed on its own terms returns what it
// decoded (the caller shows it, with the code); one a format let an
// exception out of returns nothing. A write that failed leaves the old
// file.

platform::HBITMAP TzalImageFile::LoadFromFile(const std::string& fileName) {
    // The previous section goes first, so a failed open returns no bitmap.
    DropSection();
    std::unique_ptr<TStream> stream;
    if (!OpenFile(fileName, fmOpenRead | fmShareDenyWrite, stream)) return {};
    try {
        LoadFromStream(stream.get());
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
        // An escaped exception discards whatever was decoded; a read that failed through its own
        // error code keeps its partial picture.
        DropSection();
    }
    CloseFile(stream);
    // Release hands the section to the caller, who then owns it.
    return section_.Release();
}

void TzalImageFile::SaveToFile(const std::string& fileName, platform::HBITMAP bitmap) {
    dibHandle_ = bitmap;
    error_ = EC_OK;
    std::unique_ptr<TStream> stream;
    if (!OpenFile(fileName, fmCreate, stream)) return;
    try {
        SaveToStream(stream.get());
    } catch (...) {
        // A code already set is kept; the non-OK code makes CloseFile delete the temporary file.
        error_ = CaughtErrorCode(error_ != EC_OK ? error_ : EC_WRITEFILE);  // the temporary file goes
    }
    CloseFile(stream);
}

void TzalImageFile::AppendToFile(const std::string& fileName, platform::HBITMAP bitmap) {
    if (!canAppend_) {
        error_ = EC_NOAPPEND;
        return;
    }
    dibHandle_ = bitmap;
    std::unique_ptr<TStream> stream;
    if (!OpenFile(fileName, fmOpenReadWrite | fmShareExclusive, stream)) return;
    try {
        imageIndex_ = -1;
        // Writes after the existing content, with no temporary file involved.
        stream->Seek(0, soEnd);
        SaveToStream(stream.get());
    } catch (...) {
        error_ = CaughtErrorCode(error_ != EC_OK ? error_ : EC_WRITEFILE);
    }
    CloseFile(stream);
}

std::string TzalImageFile::ErrorText() const {
    // The resource text applies only while error_ still equals the code it was set with; a later
    // error falls back to the generic message.
    return textId_ != 0 && textCode_ == error_ ? LoadResString(textId_) : ErrorMessages[error_];
}

void TzalImageFile::SetError(TzalErrorCode code, int textId) {
    error_ = textCode_ = code;
    textId_ = textId;
}

TzalErrorCode TzalImageFile::CheckSignature(TStream* stream) {
    if (!stream) {
        error_ = EC_FILENOTOPEN;
        return error_;
    }
    error_ = EC_FILEFORMAT;
    startOffset_ = stream->Position();
    return error_;
}

int32_t TzalImageFile::Height() const {
    const int32_t h = bitmapInfo_.bmiHeader.biHeight;
    return h < 0 ? -h : h;
}

void TzalImageFile::DropSection() {
    section_.Reset();
    dibHandle_ = {};
    bits_ = nullptr;
}

bool TzalImageFile::SectionFits() {
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    h.biSize = 40;
    // Normalises the header before it is measured: positive height, at least one plane, size 40.
    if (h.biHeight < 0) h.biHeight = -h.biHeight;
    if (h.biPlanes == 0) h.biPlanes = 1;
    bitCount_ = int32_t(h.biPlanes) * h.biBitCount;
    const uint64_t bytes = SectionBytes(h);
    const bool usable = h.biPlanes == 1 && h.biWidth > 0 && bytes > 0;
    // Example: a header with 2 planes is refused as EC_WINDOWS; one within the header rules but
    // above SectionByteCap is refused as EC_MEMORY.
    if (usable && bytes <= SectionByteCap()) return true;
    DropSection();
    // A picture too large to hold is a matter of memory, which the user
    // can act on; only a header no section can have is the system's
    // refusal.
    error_ = usable ? EC_MEMORY : EC_WINDOWS;
    // Both refusals report ENOMEM as the system error.
    winError_ = ENOMEM;
    return false;
}

bool TzalImageFile::CreateDIB() {
    if (!SectionFits()) return false;
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    const uint64_t bytes = SectionBytes(h);
    // Row stride of the new section, used by ScanLine and by the readers.
    longWidth_ = int32_t(DibRowBytes(h.biWidth, bitCount_));
    numColors_ = GetNumColors(h);
    h.biSizeImage = uint32_t(bytes);
    h.biCompression = BI_RGB;
    // section_ owns the handle until LoadFromFile releases it or DropSection resets it.
    section_ = UniqueSection::Create(&bitmapInfo_);
    dibHandle_ = section_.Get();
    bits_ = section_.Bits();
    if (!dibHandle_) {
        winError_ = GetLastError();
        error_ = winError_ == ENOMEM ? EC_MEMORY : EC_WINDOWS;
        return false;
    }
    return true;
}

bool TzalImageFile::GetDIBInfo() {
    if (!GetDIBSection(dibHandle_, &dibSection_)) {
        error_ = EC_INVALIDHANDLE;
        return false;
    }
    bits_ = static_cast<uint8_t*>(dibSection_.dsBm.bmBits);
    bitmapInfo_.bmiHeader = dibSection_.dsBmih;
    BITMAPINFOHEADER& h = bitmapInfo_.bmiHeader;
    bitCount_ = int32_t(h.biPlanes) * h.biBitCount;
    longWidth_ = int32_t(DibRowBytes(h.biWidth, bitCount_));
    // Recomputed from the stride, so the stored size always matches the rows as laid out.
    h.biSizeImage = uint32_t(int64_t(longWidth_) * Height());
    numColors_ = GetNumColors(h);
    // Reads the colour table into bmiColors, capped at 256 entries.
    if (numColors_ > 0 && bitCount_ <= 8) GetDIBColors(bitmapInfo_.bmiColors, std::min(numColors_, 256) - 1);
    // Changed resolution is written to the header in pixels per metre, rounded.
    if (imageInfo_ && imageInfo_->Modified()) {
        imageInfo_->SetUnits(UN_METER);
        h.biXPelsPerMeter = int32_t(Round(imageInfo_->XResolution()));
        h.biYPelsPerMeter = int32_t(Round(imageInfo_->YResolution()));
    }
    // Success also needs a pixel pointer, not just a valid handle.
    return bits_ != nullptr;
}

bool TzalImageFile::BeginRead(TStream* stream) {
    DropSection();
    if (!stream) {
        error_ = EC_FILENOTOPEN;
        return false;
    }
    bufferStream_.SetStream(stream);
    return true;
}

bool TzalImageFile::BeginWrite(TStream* stream) {
    if (!stream) {
        error_ = EC_FILENOTOPEN;
        return false;
    }
    error_ = EC_OK;
    bufferStream_.SetStream(stream);
    bufferStream_.SetWriteMode(true);
    // Written offsets count from where this image starts in the stream.
    startOffset_ = bufferStream_.Position();
    if (GetDIBInfo()) return true;
    if (error_ == EC_OK) error_ = EC_INVALIDHANDLE;
    return false;
}

int TzalImageFile::GetDIBColors(RGBQUAD* buffer, int maxIndex) {
    if (!dibHandle_ || !buffer || maxIndex < 0) return 0;
    // Reads maxIndex + 1 entries, at most 256; returns what the platform call returns.
    return GetDIBColorTable(dibHandle_, 0, std::min(maxIndex + 1, 256), buffer);
}

void TzalImageFile::SetDIBColors() {
    const int n = GetNumColors(bitmapInfo_.bmiHeader);
    // Only palettes of 1 to 256 entries are written back.
    if (dibHandle_ && n >= 1 && n <= 256) SetDIBColorTable(dibHandle_, 0, n, bitmapInfo_.bmiColors);
}

TzalColorClass TzalImageFile::GetColorClass() const {
    if (bitCount_ > 8) {
        if (bitCount_ == 15 || bitCount_ == 16) return CC_RGB16;
        if (bitCount_ == 32) return CC_RGB32;
        return CC_RGB;
    }
    // A palette is grey only if every entry is grey; the direction then comes from comparing the
    // red of the last and first entries. Example: 1 bit with white then black gives
    // CC_INVERTED_GREY.
    const int n = 1 << bitCount_;
    for (int i = 0; i < n; ++i)
        if (!IsGreyEntry(bitmapInfo_.bmiColors[i])) return CC_PALETTE;
    return bitmapInfo_.bmiColors[n - 1].rgbRed < bitmapInfo_.bmiColors[0].rgbRed ? CC_INVERTED_GREY : CC_GREY;
}

bool TzalImageFile::IsGreyRamp(TzalColorClass kind) const {
    if (bitCount_ < 1 || bitCount_ > 8) return false;
    // Example: 4 bits gives 16 entries and step 17, so the ramp is 0, 17 up to 255. Only red is
    // compared.
    const int n = 1 << bitCount_, step = 255 / (n - 1);
    for (int i = 0; i < n; ++i) {
        const int ramp = kind == CC_INVERTED_GREY ? 255 - i * step : i * step;
        if (bitmapInfo_.bmiColors[i].rgbRed != ramp) return false;
    }
    return true;
}

void TzalImageFile::MakeGreyPalette(TzalColorClass kind) {
    const int bits = bitmapInfo_.bmiHeader.biBitCount;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return;
    if (kind != CC_INVERTED_GREY && kind != CC_GREY && kind != CC_PALETTE) return;
    const int n = 1 << bits;
    // Same ramp as IsGreyRamp; CC_PALETTE also gets the rising ramp.
    const int step = 255 / (n - 1);
    for (int i = 0; i < n; ++i) {
        const uint8_t v = uint8_t(kind == CC_INVERTED_GREY ? 255 - i * step : i * step);
        bitmapInfo_.bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
}

void TzalImageFile::SeekFromStart(int64_t offset) {
    bufferStream_.SetPosition(startOffset_ + offset);
}

uint8_t* TzalImageFile::ScanLine(int32_t row) const {
    if (!bits_) return nullptr;
    const int32_t h = Height();
    row = std::clamp(row, 0, std::max(h - 1, 0));
    // Rows are stored bottom-up: with height 10 and 40-byte rows, row 0 starts at byte 360.
    // Out-of-range rows are clamped to the nearest edge.
    return bits_ + size_t(h - row - 1) * size_t(longWidth_);
}

void TzalImageFile::SwapRedBlue() {
    if (!bits_ || Width() <= 0) return;
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* p = bits_ + size_t(y) * size_t(longWidth_);
        // Each row is swapped in place, pixel by pixel.
        platform::SwapRedBlueRow(p, p, Width());
    }
}

bool TzalImageFile::ReadBlock(TStream*, void* buffer, int64_t count) {
    lastBlockCount_ = 0;
    if (!buffer) return false;
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // Reads in pieces of at most 32 KiB; lastBlockCount_ totals the bytes received.
        const int64_t piece = std::min<int64_t>(count, 32768);
        const int64_t got = bufferStream_.Read(p, piece);
        lastBlockCount_ += got;
        // A short read ends the loop but still returns true; callers compare LastBlockCount with
        // the size they asked for.
        if (got < piece) break;
        p += piece;
        count -= piece;
    }
    return true;
}

bool TzalImageFile::WriteBlock(TStream*, const void* buffer, int64_t count) {
    if (!buffer) return false;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const int64_t piece = std::min<int64_t>(count, 32768);
        // A short write throws, and the file calls turn the exception into an error code.
        if (bufferStream_.Write(p, piece) != piece) ThrowWriteFailure();
        p += piece;
        count -= piece;
    }
    return true;
}
