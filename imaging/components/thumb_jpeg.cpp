#include "imaging/components/thumb_jpeg.h"

#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/jpeg_image.h"
#include "imaging/model/image_info.h"
#include "platform/unique_section.h"

namespace thumbs {

namespace {

// Twice the box each way: at least twice the thumbnail whatever the
// picture's shape, so that averaging still has several samples to a pixel
// and the thumbnail stays close to the one the full picture gives.
TThumbSize ScaleFloor(int32_t boxWidth, int32_t boxHeight) { return {2 * boxWidth, 2 * boxHeight}; }

}  // namespace

bool ReadReducedJpeg(const std::string& fileName, int32_t boxWidth, int32_t boxHeight, TzalImage& image,
                     TReducedRead& read) {
    if (TzalImageFileMgr::GetFormatFromName(fileName) != FF_JPEG) return false;
    TzalImageInfo info;
    TzalJPEGImage jpeg;
    jpeg.SetImageInfo(&info);
    const TThumbSize floor = ScaleFloor(boxWidth, boxHeight);
    jpeg.SetReducedScaleFloor(floor.width, floor.height);
    platform::UniqueSection section(jpeg.LoadFromFile(fileName));
    if (!section || jpeg.Error() != EC_OK) return false;
    info.SetFileName(fileName);
    info.SetFileFormat(FF_JPEG);
    image.SetDibHandle(section.Release());
    image.ImageInfo()->Assign(info);
    read.fullSize = {jpeg.FrameWidth(), jpeg.FrameHeight()};
    read.compression = jpeg.Compression();
    read.scaleDenominator = jpeg.ScaleDenominator();
    return true;
}

}  // namespace thumbs
