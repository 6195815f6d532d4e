// The image's own file calls. They live with the formats so that the model
// does not depend on the file manager. Each holds the manager's call lock
// from the options it sets to the results it reads, and leaves the
// manager's code in the image's Error too.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/caught_error.h"
#include "imaging/model/image.h"
#include "platform/rounding.h"
#include "platform/unique_section.h"

void TzalImage::FileOpen(const std::string& fileName) { FileOpen(fileName, ImageFileMgr()); }
void TzalImage::FileSave(const std::string& fileName) { FileSave(fileName, ImageFileMgr()); }
void TzalImage::FileAppend(const std::string& fileName) { FileAppend(fileName, ImageFileMgr()); }

void TzalImage::FileOpen(const std::string& fileName, TzalImageFileMgr& mgr) {
    TzalImageFileMgr::CallScope scope(mgr);
    platform::UniqueSection h(mgr.LoadImage(fileName, FF_DETECT));
    error_ = mgr.Error();
    if (!h) return;
    try {
        // The metadata are copied first: should that fail, the image stays
        // as it was.
        TzalImageInfo info;
        info.Assign(*mgr.ImageInfo());
        SetDibHandle(h.Release());
        ImageInfo()->Assign(info);
        // Stored directly: opening a file does not mark the image modified.
        compression_ = mgr.Compression();
        quality_ = mgr.Quality();
        interlaced_ = mgr.Interlaced();
        mgr.ImageInfo()->SetUnits(UN_METER);
        SetXResolution(int32_t(platform::Round(mgr.ImageInfo()->XResolution())));
        SetYResolution(int32_t(platform::Round(mgr.ImageInfo()->YResolution())));
    } catch (...) {
        error_ = CaughtErrorCode(EC_EXCEPTION);
    }
}

namespace {

void PrepareWrite(TzalImage& image, TzalImageFileMgr& mgr) {
    if (image.BitmapInfo()->bmiHeader.biBitCount != 0 || image.Width() != 0) {
        TzalImageInfo* info = mgr.ImageInfo();
        if (image.HasImageInfo())
            info->Assign(*image.ImageInfo());
        else
            info->Clear();
        info->SetUnits(UN_METER);
        info->SetXResolution(image.XResolution());
        info->SetYResolution(image.YResolution());
    }
    image.FreeContext();
    mgr.SetCompression(image.Compression());
    mgr.SetQuality(image.Quality());
    mgr.SetInterlaced(image.Interlaced());
}

// A save or an append under one hold of the call lock; the manager's code,
// or the code of what went wrong around it.
TzalErrorCode Write(TzalImage& image, const std::string& fileName, TzalImageFileMgr& mgr, bool append) {
    TzalImageFileMgr::CallScope scope(mgr);
    try {
        PrepareWrite(image, mgr);
        if (append)
            mgr.AppendImage(fileName, FF_DETECT, image.DibHandle());
        else
            mgr.SaveImage(fileName, FF_DETECT, image.DibHandle());
        return mgr.Error();
    } catch (...) {
        return CaughtErrorCode(EC_EXCEPTION);
    }
}

}  // namespace

void TzalImage::FileSave(const std::string& fileName, TzalImageFileMgr& mgr) {
    error_ = Write(*this, fileName, mgr, false);
}

void TzalImage::FileAppend(const std::string& fileName, TzalImageFileMgr& mgr) {
    error_ = Write(*this, fileName, mgr, true);
}
