#pragma once
// The one door through which images reach files: maps a name or a format to
// its format class, reads by the format the extension names and otherwise by
// every reader in turn, writes and appends with the save options it holds,
// keeps the metadata of the last file read (or the file about to be
// written), and builds the open and save dialog filters.
//
// A manager serves one thread: its results (Error, ImageInfo, the options
// read) are read after each call, so two threads sharing one would read
// each other's. ImageFileMgr() is the GUI thread's; any other thread makes
// its own. Sanitizer and debug builds stop the program when a second
// thread uses a manager. Each call still runs under the call lock, and
// CallScope keeps it over calls that belong together.
#include "imaging/formats/image_file.h"
#include "imaging/model/image_info.h"
#include "imaging/model/image_types.h"
#include "platform/dib_section.h"
#include "platform/persistent.h"
#include "platform/thread_check.h"
#include "platform/unique_section.h"

#include <memory>
#include <mutex>
#include <string>

class TzalImageFileMgr : public platform::TPersistent {
public:
    TzalImageFileMgr();
    ~TzalImageFileMgr() override;
    TzalImageFileMgr(const TzalImageFileMgr&) = delete;
    TzalImageFileMgr& operator=(const TzalImageFileMgr&) = delete;

    // Holds the call lock from construction to destruction, so that the
    // options set, the call and the results read stay together.
    class CallScope {
    public:
        explicit CallScope(TzalImageFileMgr& mgr) : mgr_(mgr) { mgr_.Lock(); }
        ~CallScope() { mgr_.Unlock(); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        TzalImageFileMgr& mgr_;
    };

    std::string GetFormatName(TzalFileFormat format) const;
    // By the extension after the last dot, compared without case.
    static TzalFileFormat GetFormatFromName(const std::string& fileName);
    // The format object for a format, or nullptr when it has no class (or
    // could not be made: Error says why).
    TzalImageFile* CreateFormatObject(TzalFileFormat format);

    // The section returned belongs to the caller (nullptr when none).
    platform::HBITMAP LoadImage(const std::string& fileName, TzalFileFormat format);
    // Index -1: the image after ImageIndex. Past the last image: nullptr, EC_OK.
    platform::HBITMAP LoadImageIndex(const std::string& fileName, TzalFileFormat format, int32_t index);
    // A null bitmap writes nothing: EC_INVALIDHANDLE.
    void SaveImage(const std::string& fileName, TzalFileFormat format, platform::HBITMAP bitmap);
    void AppendImage(const std::string& fileName, TzalFileFormat format, platform::HBITMAP bitmap);

    std::string GetReadFilter() const;
    std::string GetWriteFilter() const;

    // Plain fields; each read or write is checked for the thread.
    TzalErrorCode Error() const;
    // The message of Error(), as the format object that set it words it.
    std::string ErrorText() const;
    TzalImageInfo* ImageInfo();
    TzalFileFormats SupportedFormats() const;
    void SetSupportedFormats(TzalFileFormats formats);
    bool IsMultiImage() const;
    int32_t ImageIndex() const;
    TzalCompress Compression() const;
    void SetCompression(TzalCompress value);
    uint16_t Quality() const;
    void SetQuality(int value);
    bool Interlaced() const;
    void SetInterlaced(bool value);
    bool TIFFInvertBilevel() const;
    void SetTIFFInvertBilevel(bool value);
    uint8_t JPEGSampling() const;
    void SetJPEGSampling(uint8_t value);

private:
    void CheckThread() const { threadCheck_.Check("TzalImageFileMgr"); }
    void Lock();
    void Unlock();
    // CreateFormatObject inside a call: throws when memory runs out.
    TzalImageFile* MakeObject(TzalFileFormat format);
    // Error and its message from the format object of the call.
    void TakeError(const TzalImageFile& object);
    platform::UniqueSection TryRead(const std::string& fileName, TzalFileFormat format);
    void Write(const std::string& fileName, TzalFileFormat format, platform::HBITMAP bitmap, bool append);

    std::mutex entryLock_;
    TzalErrorCode error_ = EC_OK;
    TzalErrorCode textCode_ = EC_OK;  // the code errorText_ words
    std::string errorText_;
    std::recursive_mutex callLock_;
    int32_t lockCount_ = 0;
    TzalCompress compression_ = CP_NONE;
    TzalFileFormats supportedFormats_;  // every format of the table, as TableFormats() gives
    std::unique_ptr<TzalImageFile> formatObject_;
    std::unique_ptr<TzalImageInfo> imageInfo_;
    bool interlaced_ = false;
    int32_t imageIndex_ = 0;
    bool isMultiImage_ = false;
    uint16_t quality_ = 100;
    bool tiffInvertBilevel_ = true;
    uint8_t jpegSampling_ = 1;
    platform::ThreadCheck threadCheck_;
};

// The shared manager of the GUI thread; every other thread makes its own.
TzalImageFileMgr& ImageFileMgr();
