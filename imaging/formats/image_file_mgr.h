#pragma once
// The one door through which images reach files: maps a name or a format to
// its format class, reads by the format the extension names and otherwise by
// every reader in turn, writes and appends with the save options it holds,
// keeps the metadata of the last file read (or the file about to be
// written), and builds the open and save dialog filters.
#include "imaging/formats/image_file.h"
#include "imaging/model/image_info.h"
#include "imaging/model/image_types.h"
#include "platform/dib_section.h"
#include "platform/persistent.h"
#include "platform/unique_section.h"

#include <memory>
#include <mutex>
#include <string>

class TzalImageFileMgr : public platform::TPersistent {
public:
    // CRI, JPEG, PBM .. PCX and the all-formats entry.
    static constexpr uint32_t kDefaultSupportedFormats = 0x017FF084;

    TzalImageFileMgr();
    ~TzalImageFileMgr() override;
    TzalImageFileMgr(const TzalImageFileMgr&) = delete;
    TzalImageFileMgr& operator=(const TzalImageFileMgr&) = delete;

    std::string GetFormatName(TzalFileFormat format) const;
    // By the extension after the last dot, compared without case.
    static TzalFileFormat GetFormatFromName(const std::string& fileName);
    // The format object for a format, or nullptr when it has no class.
    TzalImageFile* CreateFormatObject(TzalFileFormat format);

    // The section returned belongs to the caller (nullptr when none).
    platform::HBITMAP LoadImage(const std::string& fileName, TzalFileFormat format);
    // Index -1: the image after ImageIndex. Past the last image: nullptr, EC_OK.
    platform::HBITMAP LoadImageIndex(const std::string& fileName, TzalFileFormat format, int32_t index);
    void SaveImage(const std::string& fileName, TzalFileFormat format, platform::HBITMAP bitmap);
    void AppendImage(const std::string& fileName, TzalFileFormat format, platform::HBITMAP bitmap);

    std::string GetReadFilter() const;
    std::string GetWriteFilter() const;

    TzalErrorCode Error() const { return error_; }
    TzalImageInfo* ImageInfo() { return imageInfo_.get(); }
    TzalFileFormats SupportedFormats() const { return supportedFormats_; }
    void SetSupportedFormats(TzalFileFormats formats) { supportedFormats_ = formats; }
    bool IsMultiImage() const { return isMultiImage_; }
    int32_t ImageIndex() const { return imageIndex_; }
    TzalCompress Compression() const { return compression_; }
    void SetCompression(TzalCompress value) { compression_ = value; }
    uint16_t Quality() const { return quality_; }
    void SetQuality(int value);
    bool Interlaced() const { return interlaced_; }
    void SetInterlaced(bool value) { interlaced_ = value; }
    bool TIFFInvertBilevel() const { return tiffInvertBilevel_; }
    void SetTIFFInvertBilevel(bool value) { tiffInvertBilevel_ = value; }
    uint8_t JPEGSampling() const { return jpegSampling_; }
    void SetJPEGSampling(uint8_t value) { jpegSampling_ = value; }

private:
    void Lock();
    void Unlock();
    platform::UniqueSection TryRead(const std::string& fileName, TzalFileFormat format);
    void Write(const std::string& fileName, TzalFileFormat format, platform::HBITMAP bitmap, bool append);

    std::mutex entryLock_;
    TzalErrorCode error_ = EC_OK;
    std::recursive_mutex callLock_;
    int32_t lockCount_ = 0;
    TzalCompress compression_ = CP_NONE;
    TzalFileFormats supportedFormats_ = TzalFileFormats::FromBits(kDefaultSupportedFormats);
    std::unique_ptr<TzalImageFile> formatObject_;
    std::unique_ptr<TzalImageInfo> imageInfo_;
    bool interlaced_ = false;
    int32_t imageIndex_ = 0;
    bool isMultiImage_ = false;
    uint16_t quality_ = 100;
    bool tiffInvertBilevel_ = true;
    uint8_t jpegSampling_ = 1;
};

// The shared manager of the GUI thread; a thumbnail loader makes its own.
TzalImageFileMgr& ImageFileMgr();
