/*
 * Each call builds a format object for one format, lets it read or write the file, copies its
 * error code and message into the manager, and drops it before returning. The manager's ImageInfo
 * object is lent to that object, so the object's reader fills the same metadata that callers read
 * afterwards. A load first tries the format the extension names, then falls back through
 * DetectionOrder. Public calls take the call lock through CallScope. Because that lock is
 * recursive, a caller already holding a CallScope can make these calls without blocking itself.
 */
#include "imaging/formats/image_file_mgr.h"

#include "imaging/formats/format_table.h"
#include "imaging/model/caught_error.h"

#include <cctype>

using platform::HBITMAP;
using platform::UniqueSection;

TzalImageFileMgr::TzalImageFileMgr()
    : supportedFormats_(TableFormats()), imageInfo_(std::make_unique<TzalImageInfo>()) {}

TzalImageFileMgr::~TzalImageFileMgr() = default;

void TzalImageFileMgr::Lock() {
    // The thread is checked before locking, so a call from a second thread stops before it can
    // wait on the lock.
    CheckThread();
    {
        std::lock_guard g(entryLock_);
        // lockCount_ is raised before waiting on callLock_, so it counts threads waiting for the
        // lock as well as the thread holding it.
        ++lockCount_;
    }
    callLock_.lock();
}

void TzalImageFileMgr::Unlock() {
    // This releases in the reverse order of Lock: the call lock first, then the count is lowered
    // under entryLock_.
    callLock_.unlock();
    std::lock_guard g(entryLock_);
    --lockCount_;
}

void TzalImageFileMgr::SetQuality(int value) {
    CheckThread();
    // Out-of-range values are clamped to 1..100: 0 becomes 1 and 150 becomes 100.
    quality_ = uint16_t(value < 1 ? 1 : value > 100 ? 100 : value);
}

TzalErrorCode TzalImageFileMgr::Error() const {
    CheckThread();
    return error_;
}

std::string TzalImageFileMgr::ErrorText() const {
    CheckThread();
    // The stored text is used only while it belongs to the current code. For example, a null
    // bitmap in Write sets EC_INVALIDHANDLE without calling TakeError, so textCode_ no longer
    // matches and the table's message is used.
    return textCode_ == error_ && !errorText_.empty() ? errorText_ : ErrorMessages[error_];
}

void TzalImageFileMgr::TakeError(const TzalImageFile& object) {
    // This records which code errorText_ words, for the match in ErrorText.
    error_ = textCode_ = object.Error();
    errorText_ = object.ErrorText();
}

TzalImageInfo* TzalImageFileMgr::ImageInfo() {
    CheckThread();
    return imageInfo_.get();
}

TzalFileFormats TzalImageFileMgr::SupportedFormats() const {
    CheckThread();
    return supportedFormats_;
}

void TzalImageFileMgr::SetSupportedFormats(TzalFileFormats formats) {
    CheckThread();
    supportedFormats_ = formats;
}

bool TzalImageFileMgr::IsMultiImage() const {
    CheckThread();
    return isMultiImage_;
}

int32_t TzalImageFileMgr::ImageIndex() const {
    CheckThread();
    return imageIndex_;
}

TzalCompress TzalImageFileMgr::Compression() const {
    CheckThread();
    return compression_;
}

void TzalImageFileMgr::SetCompression(TzalCompress value) {
    CheckThread();
    compression_ = value;
}

uint16_t TzalImageFileMgr::Quality() const {
    CheckThread();
    return quality_;
}

bool TzalImageFileMgr::Interlaced() const {
    CheckThread();
    return interlaced_;
}

void TzalImageFileMgr::SetInterlaced(bool value) {
    CheckThread();
    interlaced_ = value;
}

bool TzalImageFileMgr::TIFFInvertBilevel() const {
    CheckThread();
    return tiffInvertBilevel_;
}

void TzalImageFileMgr::SetTIFFInvertBilevel(bool value) {
    CheckThread();
    tiffInvertBilevel_ = value;
}

uint8_t TzalImageFileMgr::JPEGSampling() const {
    CheckThread();
    return jpegSampling_;
}

void TzalImageFileMgr::SetJPEGSampling(uint8_t value) {
    CheckThread();
    jpegSampling_ = value;
}

std::string TzalImageFileMgr::GetFormatName(TzalFileFormat format) const {
    return format == FF_DETECT ? std::string() : FileFormatNames[format];
}

TzalFileFormat TzalImageFileMgr::GetFormatFromName(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    const size_t slash = fileName.find_last_of('/');
    // A dot before the last slash belongs to a folder name, so "a.b/c" has no extension. Only '/'
    // counts as a separator here.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FF_UNKNOWN;
    std::string ext = fileName.substr(dot + 1);
    // Casting to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Rows are searched in table order, so the first row listing an extension wins.
    for (const TzalFormatRow& row : FormatRows())
        for (std::string_view known : Words(row.extensions))
            if (ext == known) return row.format;
    return FF_UNKNOWN;
}

// Every call below keeps the lock for its whole length and ends in one
// code: what a format or this manager throws (memory that ran out, say)
// is caught here, and a section half-way made is deleted.

TzalImageFile* TzalImageFileMgr::CreateFormatObject(TzalFileFormat format) {
    CallScope scope(*this);
    try {
        return MakeObject(format);
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
        return nullptr;
    }
}

TzalImageFile* TzalImageFileMgr::MakeObject(TzalFileFormat format) {
    // The previous object is dropped first, so a failed make leaves formatObject_ empty rather
    // than stale.
    formatObject_.reset();
    if (format >= FF_UNKNOWN) return nullptr;
    formatObject_ = MakeFormatObject(format, {tiffInvertBilevel_, jpegSampling_});
    if (formatObject_) formatObject_->SetImageInfo(imageInfo_.get());
    return formatObject_.get();
}

UniqueSection TzalImageFileMgr::TryRead(const std::string& fileName, TzalFileFormat format) {
    TzalImageFile* object = MakeObject(format);
    if (!object) {
        error_ = EC_FILEFORMAT;
        return {};
    }
    // The section is owned here at once, so it is freed if TakeError or a later step throws.
    UniqueSection h(object->LoadFromFile(fileName));
    TakeError(*object);
    return h;
}

HBITMAP TzalImageFileMgr::LoadImage(const std::string& fileName, TzalFileFormat format) {
    CallScope scope(*this);
    isMultiImage_ = false;
    UniqueSection h;
    try {
        if (format == FF_DETECT) format = GetFormatFromName(fileName);
        imageInfo_->Clear();
        TzalFileFormat found = format;
        // Example: for "x.png" the PNG reader is tried first. On EC_FILEFORMAT every other format
        // in DetectionOrder is tried in turn, skipping PNG. The loop stops at the first section,
        // or at any other error code, which is kept.
        h = TryRead(fileName, format);
        // A reader that does not know the file passes it on to the next.
        for (const TzalFileFormat f : DetectionOrder()) {
            if (h || error_ != EC_FILEFORMAT) break;
            if (f == format) continue;
            found = f;
            // Metadata are cleared before each attempt, so fields set by a reader that gave up are
            // not reported for another format.
            imageInfo_->Clear();
            h = TryRead(fileName, found);
        }
        if (h && formatObject_) {
            compression_ = formatObject_->Compression();
            quality_ = formatObject_->Quality();
            interlaced_ = formatObject_->Interlaced();
            imageInfo_->SetFileName(fileName);
            imageInfo_->SetFileFormat(found);
            isMultiImage_ = uint32_t(formatObject_->GetNumberOfImages()) >= 2;
            if (isMultiImage_) imageIndex_ = formatObject_->ImageIndex();
        }
        // After the loop formatObject_ is the last object tried. If that last make failed, it is
        // null and the EC_FILEFORMAT set by TryRead stays.
        if (formatObject_) TakeError(*formatObject_);
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
        h.Reset();
        isMultiImage_ = false;
    }
    // The object never outlives a call. Its results survive only in the manager's fields.
    formatObject_.reset();
    return h.Release();
}

HBITMAP TzalImageFileMgr::LoadImageIndex(const std::string& fileName, TzalFileFormat format, int32_t index) {
    CallScope scope(*this);
    // Example: index -1 with ImageIndex 2 reads image 3.
    imageIndex_ = index == -1 ? imageIndex_ + 1 : index;
    UniqueSection h;
    try {
        if (format == FF_DETECT) format = GetFormatFromName(fileName);
        // Each page starts from clean metadata: fields a page does not set
        // must not keep the previous page's values.
        imageInfo_->Clear();
        TzalImageFile* object = MakeObject(format);
        if (object) {
            object->SetImageIndex(imageIndex_);
            h.Reset(object->LoadFromFile(fileName));
            TakeError(*object);
        } else {
            error_ = EC_FILEFORMAT;
        }
        if (h && object) {
            compression_ = object->Compression();
            quality_ = object->Quality();
            interlaced_ = object->Interlaced();
            imageInfo_->SetFileName(fileName);
            // No detection runs here: the format recorded is the one named or taken from the
            // extension.
            imageInfo_->SetFileFormat(format);
        }
        // Asking past the last image yields a null section with EC_OK, so a page loop ends on null
        // rather than on an error.
        if (error_ == EC_NOSUBIMAGE) error_ = EC_OK;
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
        h.Reset();
    }
    formatObject_.reset();
    return h.Release();
}

void TzalImageFileMgr::Write(const std::string& fileName, TzalFileFormat format, HBITMAP bitmap, bool append) {
    CallScope scope(*this);
    // An empty image writes nothing and says so, rather than leaving the
    // previous call's code.
    if (!bitmap) {
        error_ = EC_INVALIDHANDLE;
        return;
    }
    try {
        if (format == FF_DETECT) format = GetFormatFromName(fileName);
        TzalImageFile* object = MakeObject(format);
        if (!object) {
            error_ = EC_FILEFORMAT;
            return;
        }
        // The save options are copied onto the new object before writing, because each call makes
        // a fresh object.
        object->SetCompression(compression_);
        object->SetQuality(quality_);
        object->SetInterlaced(interlaced_);
        if (append)
            object->AppendToFile(fileName, bitmap);
        else
            object->SaveToFile(fileName, bitmap);
        TakeError(*object);
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
    // The metadata prepared for this write are cleared, so they cannot describe the next file read
    // or written.
    imageInfo_->Clear();
    formatObject_.reset();
}

void TzalImageFileMgr::SaveImage(const std::string& fileName, TzalFileFormat format, HBITMAP bitmap) {
    Write(fileName, format, bitmap, false);
}

void TzalImageFileMgr::AppendImage(const std::string& fileName, TzalFileFormat format, HBITMAP bitmap) {
    Write(fileName, format, bitmap, true);
}

std::string TzalImageFileMgr::GetReadFilter() const {
    CheckThread();
    std::string filter;
    for (const TzalFormatRow& row : FormatRows())
        if (supportedFormats_.Contains(row.format)) filter += FileFormatNames[row.format] + FilterPatterns(row.openPatterns);
    // The "all formats" entry comes last, and only when FF_DETECT is in the supported set.
    if (supportedFormats_.Contains(FF_DETECT)) filter += FileFormatNames[FF_DETECT] + AllFormatsPatterns();
    return filter;
}

std::string TzalImageFileMgr::GetWriteFilter() const {
    CheckThread();
    std::string filter;
    for (const TzalFormatRow& row : FormatRows())
        if (supportedFormats_.Contains(row.format)) filter += FileFormatNames[row.format] + FilterPatterns(row.savePatterns);
    return filter;
}

TzalImageFileMgr& ImageFileMgr() {
    static TzalImageFileMgr* shared = new TzalImageFileMgr;  // lives for the whole program
    return *shared;
}
