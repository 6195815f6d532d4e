#pragma once
// The base of every file format. A format object lives for one call of the
// file manager: it opens the file, reads or writes it through its buffered
// stream, makes or describes the DIB section, and leaves the outcome in
// Error. A read returns a new section that belongs to the caller; a write
// reads the caller's section and never frees it.
//
// The section a read makes belongs to the format object until it is handed
// over (LoadFromFile does so itself, TakeSection after LoadFromStream), so a
// read that stops half-way cannot leave it behind.
//
// Saving never destroys the old file on failure: the data go to a temporary
// file in the same folder, renamed over the target only when the write
// succeeded.
//
// A format class derives from TzalImageFile and implements LoadFromStream
// and SaveToStream (and CheckSignature). Inside them it catches what its
// own steps raise and turns it into the step's code: EC_READFILE for header
// reads, EC_ENDOFFILE / EC_ENDOFDATA for pixel data, EC_DECOMPRESSERROR from
// codecs, EC_WRITEFILE for writes, EC_EXCEPTION otherwise.
#include "imaging/formats/buffer_stream.h"
#include "imaging/formats/image_compress.h"
#include "imaging/model/image_info.h"
#include "imaging/model/image_types.h"
#include "platform/dib_section.h"
#include "platform/persistent.h"
#include "platform/streams.h"
#include "platform/unique_section.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// How the bitmap to be written is coloured, as the writers choose their
// layout by it. The numbers are fixed: grey, RGB and palette are also the
// photometric values a TIFF file stores.
enum TzalColorClass : uint8_t {
    CC_INVERTED_GREY = 0,  // a grey ramp from white down to black
    CC_GREY = 1,
    CC_RGB = 2,  // 24 bits
    CC_PALETTE = 3,
    CC_RGB32 = 9,   // 32 bits
    CC_RGB16 = 10,  // 15 and 16 bits
};

class TzalImageFile : public platform::TPersistent {
public:
    // Percent done; set cancel to true to stop with EC_CANCELED.
    using TzalFileProgressEvent = std::function<void(TzalImageFile* sender, int percent, bool& cancel)>;

    static constexpr int64_t kBufferSize = 0xFFFF;

    TzalImageFile();
    ~TzalImageFile() override;
    TzalImageFile(const TzalImageFile&) = delete;
    TzalImageFile& operator=(const TzalImageFile&) = delete;

    // The manager's entry points.
    virtual platform::HBITMAP LoadFromFile(const std::string& fileName);
    virtual void SaveToFile(const std::string& fileName, platform::HBITMAP bitmap);
    virtual void AppendToFile(const std::string& fileName, platform::HBITMAP bitmap);
    virtual int GetNumberOfImages() { return imageCount_; }

    // The format's own work. stream may be a file or a memory stream.
    virtual TzalErrorCode CheckSignature(platform::TStream* stream);
    virtual void LoadFromStream(platform::TStream* stream) = 0;
    virtual void SaveToStream(platform::TStream* stream) = 0;

    virtual bool OpenFile(const std::string& fileName, uint16_t mode,
                          std::unique_ptr<platform::TStream>& stream);
    virtual void CloseFile(std::unique_ptr<platform::TStream>& stream);

    TzalErrorCode Error() const { return error_; }
    // The message of Error(): the code's own, or the one the format gave
    // with it where the code's message is shared with other cases.
    std::string ErrorText() const;
    uint32_t WinError() const { return winError_; }
    bool CanAppend() const { return canAppend_; }
    int32_t ImageCount() const { return imageCount_; }
    int32_t ImageIndex() const { return imageIndex_; }
    virtual void SetImageIndex(int32_t index) { imageIndex_ = index; }
    platform::HBITMAP DibHandle() const { return dibHandle_; }
    // Hands the section the last read made to the caller; empty when there
    // is none or it was handed over already.
    platform::UniqueSection TakeSection() { return std::move(section_); }

    TzalImageInfo* ImageInfo() const { return imageInfo_; }
    void SetImageInfo(TzalImageInfo* info) { imageInfo_ = info; }  // not owned
    TzalCompress Compression() const { return compression_; }
    void SetCompression(TzalCompress value) { compression_ = value; }
    uint16_t Quality() const { return quality_; }
    void SetQuality(uint16_t value) { quality_ = value; }
    bool Interlaced() const { return interlaced_; }
    void SetInterlaced(bool value) { interlaced_ = value; }

    TzalFileProgressEvent OnProgress;

    // Byte helpers shared by the format classes.
    static uint16_t SwapWord(uint16_t v) { return uint16_t(v << 8 | v >> 8); }
    static uint32_t SwapLong(uint32_t v) {
        return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    }
    static double Log10(double x);
    static int GetNumColors(const platform::BITMAPINFOHEADER& header);

protected:
    void Lock();
    void Unlock();
    // Sets the error with the message of string id textId in place of the
    // code's, for a code whose message was written for another case.
    void SetError(TzalErrorCode code, int textId);

    // Makes the section that a reader fills from the header in bitmapInfo_
    // (width, height, planes, bit count, resolution, colour table). A
    // negative height is taken as its magnitude: sections are bottom-up, and
    // readers of top-down data flip the rows themselves. Sizes are checked
    // in 64 bits against the section cap before anything is allocated.
    bool CreateDIB();
    // CreateDIB's checks alone, with its errors, for a reader that makes
    // the section only once the whole picture is decoded.
    bool SectionFits();
    // The start of every read: no section yet, and none left from before.
    void DropSection();
    // Describes the caller's section before a write.
    bool GetDIBInfo();
    // The common start of LoadFromStream: the previous picture dropped and
    // the buffered stream reading from the stream. False, with the error
    // set, when there is no stream.
    bool BeginRead(platform::TStream* stream);
    // The common start of SaveToStream: a clean error, the buffered stream
    // writing at the stream's position, and the caller's section described.
    // False, with the error set, when there is nothing to write to or from.
    bool BeginWrite(platform::TStream* stream);
    int GetDIBColors(platform::RGBQUAD* buffer, int maxIndex);
    void SetDIBColors();
    // Up to 8 bits: a palette as soon as one entry is not grey, else grey
    // or inverted grey by the direction of the ramp.
    TzalColorClass GetColorClass() const;
    // Whether the table is exactly the ramp a grey file means by its
    // samples: black up, or white down for CC_INVERTED_GREY. Any other
    // table of greys (only black and white in an 8-bit section) is a palette.
    bool IsGreyRamp(TzalColorClass kind) const;
    // A grey ramp for 1, 2, 4 and 8 bits: CC_INVERTED_GREY from white down,
    // CC_GREY or CC_PALETTE from black up; other classes change nothing.
    void MakeGreyPalette(TzalColorClass kind);
    void SeekFromStart(int64_t offset);
    void SwapRedBlue();
    bool ReadBlock(platform::TStream* stream, void* buffer, int64_t count);
    bool WriteBlock(platform::TStream* stream, const void* buffer, int64_t count);
    // Bytes actually delivered by the last ReadBlock.
    int64_t LastBlockCount() const { return lastBlockCount_; }
    // Row pointer in the section, row 0 = top of the picture.
    uint8_t* ScanLine(int32_t row) const;
    int32_t Width() const { return bitmapInfo_.bmiHeader.biWidth; }
    int32_t Height() const;

    std::unique_ptr<TzalImageCompress> codec_;
    TzalErrorCode error_ = EC_OK;
    uint32_t winError_ = 0;
    TzalBufferStream bufferStream_;
    platform::TMemoryStream scratchStream_;
    bool canAppend_ = false;
    int32_t imageCount_ = 1;
    int32_t imageIndex_ = 0;
    platform::DIBSECTION dibSection_;
    platform::HBITMAP dibHandle_;  // the section worked on: made by a read, borrowed by a write
    platform::UniqueSection section_;  // a section a read made, until handed over
    uint8_t* bits_ = nullptr;
    platform::BITMAPINFO bitmapInfo_;
    int32_t longWidth_ = 0;
    int32_t bitCount_ = 0;
    int32_t numColors_ = 0;
    TzalImageInfo* imageInfo_ = nullptr;
    TzalCompress compression_ = CP_NONE;
    uint16_t quality_ = 100;
    bool interlaced_ = false;
    int64_t startOffset_ = 0;

private:
    TzalErrorCode textCode_ = EC_OK;  // the code that textId_ words
    int textId_ = 0;
    std::mutex entryLock_;
    std::mutex callLock_;
    int32_t lockCount_ = 0;
    int64_t lastBlockCount_ = 0;
    // The file a save goes to, while its data are written to tempName_.
    std::string targetName_;
    std::string tempName_;
};
