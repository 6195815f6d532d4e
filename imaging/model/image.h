#pragma once
// The image every imaging module passes around: one bottom-up DIB section
// (row 0 of ScanLine is the top of the picture; rows padded to 4 bytes;
// blue-green-red byte order) with a copy of its header and colour table, a
// palette built from that table, the pixel format it reports, save options
// and its metadata.
//
// Ownership: an image owns the section it created or was given
// (OwnerCount > 0) until ReleaseHandle hands it out; it then goes on
// showing the section without deleting it. A non-owning view
// (AttachDIB, then SetOwnerCount(0)) must not be resized.
#include "imaging/model/image_info.h"
#include "imaging/model/image_types.h"
#include "platform/dib_section.h"
#include "platform/palette.h"
#include "platform/persistent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QPainter;
class TzalImageCanvas;
class TzalImageFileMgr;

// Clipboard format numbers the image exchanges.
constexpr uint16_t CF_BITMAP = 2;
constexpr uint16_t CF_DIB = 8;

class TzalImage : public platform::TPersistent {
public:
    using TNotifyEvent = std::function<void(TzalImage* sender)>;

    TzalImage();
    ~TzalImage() override;
    TzalImage(const TzalImage&) = delete;
    TzalImage& operator=(const TzalImage&) = delete;

    TNotifyEvent OnChange;

    // Life
    void Clear();
    void FreeContext();
    virtual void Changed();
    bool Empty() const { return !dibHandle_; }
    bool Modified() const { return modified_; }
    void SetModified(bool value);
    TzalErrorCode Error() const { return error_; }
    uint32_t WinError() const { return winError_; }

    // Geometry and section
    int32_t Width() const { return info_->bmiHeader.biWidth; }
    int32_t Height() const { return info_->bmiHeader.biHeight; }
    void SetWidth(int32_t value);
    // Images are always bottom-up: a negative height is stored as its magnitude.
    void SetHeight(int32_t value);
    int32_t BitCount() const { return bitCount_; }
    void SetBitCount(int32_t value);
    int32_t LongWidth() const { return longWidth_; }
    int32_t XResolution() const { return info_->bmiHeader.biXPelsPerMeter; }
    int32_t YResolution() const { return info_->bmiHeader.biYPelsPerMeter; }
    void SetXResolution(int32_t value) { info_->bmiHeader.biXPelsPerMeter = value; }
    void SetYResolution(int32_t value) { info_->bmiHeader.biYPelsPerMeter = value; }

    platform::HBITMAP CreateDIB();
    static int GetNumColors(const platform::BITMAPINFOHEADER& header);
    void AttachDIB(platform::HBITMAP handle);
    platform::HBITMAP DibHandle();
    void SetDibHandle(platform::HBITMAP handle);
    platform::HBITMAP ReleaseHandle();
    int32_t OwnerCount() const { return ownerCount_; }
    void SetOwnerCount(int32_t value) { ownerCount_ = value; }
    const platform::DIBSECTION& DibSection() const { return dibSection_; }
    uint8_t* Bits() const { return bits_; }
    platform::BITMAPINFO* BitmapInfo() { return info_.get(); }
    const platform::BITMAPINFO* BitmapInfo() const { return info_.get(); }
    const platform::LOGPALETTE& LogPalette() const { return logPalette_; }

    // Pixel formats
    TzalImageFormat ImageFormat();
    void SetImageFormat(TzalImageFormat value);

    // Rows and pixels. Row 0 is the top row; rows are clamped to the image.
    uint8_t* ScanLine(int32_t row) const;
    platform::TColor Pixel(int32_t x, int32_t y) const;
    void FillAll(uint8_t value);
    void FillRGB(platform::TColor color);
    int GetUniqueColors() const;

    // Colour table and palette
    platform::HPALETTE CreateDIBPalette(platform::RGBQUAD* colors, int maxIndex);
    void SetDIBColors(const platform::RGBQUAD* colors, int maxIndex, int count);
    static int GetPaletteColors(const platform::HPALETTE& palette, platform::PALETTEENTRY* buffer,
                                int maxIndex);
    // A new palette at every call (empty above 8 bits or without a table).
    platform::HPALETTE Palette();
    // Takes the palette; an empty one only fires Changed.
    void SetPalette(platform::HPALETTE palette);
    bool HasPalette() const { return !palette_.empty(); }
    int GetPaletteEntries(platform::LOGPALETTE* logPal);
    void SetPaletteEntries(platform::LOGPALETTE* logPal);
    // Writes a grey ramp; returns the image's own palette, or nullptr when
    // the image has no colour table.
    const platform::HPALETTE* CreateGreyPalette();
    int GetNearestColorIndex(platform::TColor color) const;

    // File calls through the shared file manager; the outcome is in
    // ImageFileMgr().Error() and in the image's Error. Defined by the
    // formats library.
    void FileOpen(const std::string& fileName);
    void FileSave(const std::string& fileName);
    void FileAppend(const std::string& fileName);
    // The same through a manager of the caller's: a thread other than the
    // GUI thread uses its own.
    void FileOpen(const std::string& fileName, TzalImageFileMgr& manager);
    void FileSave(const std::string& fileName, TzalImageFileMgr& manager);
    void FileAppend(const std::string& fileName, TzalImageFileMgr& manager);

    // Copying
    void Assign(const platform::TPersistent* source) override;
    void CopyFormat(const TzalImage* source);

    // Regions. Right and Bottom are inclusive; the rectangle is normalised
    // and clipped to the image, and an empty result copies nothing.
    // Copies into dest, giving it the region's size and this image's format
    // where they differ (dest's colour table is the caller's affair).
    void CopyRegion(TzalImage& dest, platform::TRect rect);
    // A new image of the region with this image's format and colour table;
    // nullptr when the region is empty or the image has no pixels.
    std::unique_ptr<TzalImage> CopyRegion(platform::TRect rect);
    // Writes source with its top-left pixel at (rect.Left, rect.Top),
    // clipped to this image; pixels around the pasted span keep their
    // values. A source of another bit count is ignored.
    void PasteRegion(TzalImage* source, platform::TRect rect);

    // Draws the image with its top-left corner at Origin, scaled, straight
    // from the section's memory (no copy of the pixels per paint).
    virtual void Draw(QPainter* dc, double scale);

    // Clipboard blocks (CF_DIB: header, colour table, bottom-up rows).
    // A malformed block leaves the image unchanged and fires nothing.
    void LoadFromClipboardFormat(uint16_t format, std::span<const uint8_t> data);
    // data is left empty when the image has no pixels.
    void SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data);

    // Save options
    TzalCompress Compression() const { return compression_; }
    void SetCompression(TzalCompress value);
    uint16_t Quality() const { return quality_; }
    void SetQuality(int value);
    bool Interlaced() const { return interlaced_; }
    void SetInterlaced(bool value);

    // Display fields
    platform::TPoint Origin() const { return origin_; }
    virtual void SetOrigin(platform::TPoint value) { origin_ = value; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    platform::TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(platform::TColor value) { transparentColor_ = value; }
    uint32_t StretchMode() const { return stretchMode_; }
    void SetStretchMode(uint32_t value) { stretchMode_ = value; }
    platform::HBITMAP MaskHandle() const { return maskHandle_; }
    void SetMaskHandle(platform::HBITMAP mask);  // takes ownership; deletes the old mask

    TzalImageCanvas* Canvas();
    bool HasCanvas() const { return canvas_ != nullptr; }
    TzalImageInfo* ImageInfo();
    bool HasImageInfo() const { return imageInfo_ != nullptr; }

    // The 1-bit and 4-bit pixel helpers shared by the model's loops.
    static int PixelIndex(const uint8_t* row, int bitCount, int32_t x);

protected:
    void SetError(TzalErrorCode code) { error_ = code; }
    void SetWinError(TzalErrorCode code, uint32_t winError) {
        error_ = code;
        winError_ = winError;
    }

private:
    bool MaskIsCurrent() const;
    void BuildMask();
    void DrawTransparent(QPainter* dc, double scale);
    void DrawBands(QPainter* dc, double scale);
    void CopyRegionRows(TzalImage& dest, const platform::TRect& area) const;
    bool TakeDib(std::span<const uint8_t> data);

    void ResetHeader();
    void UpdateGeometry();
    void DeleteOwnedSection();
    void RebuildPalette();
    int ColorTableEntries() const;

    bool modified_ = false;
    std::unique_ptr<TzalImageInfo> imageInfo_;
    TzalErrorCode error_ = EC_OK;
    uint32_t winError_ = 0;
    uint32_t stretchMode_ = 3;
    int32_t ownerCount_ = 0;
    platform::HBITMAP dibHandle_;
    platform::DIBSECTION dibSection_;
    uint8_t* bits_ = nullptr;
    std::unique_ptr<platform::BITMAPINFO> info_;
    platform::LOGPALETTE logPalette_;
    platform::HPALETTE palette_;
    int32_t bitCount_ = 0;
    int32_t longWidth_ = 0;
    TzalImageFormat formatCache_ = IF_NONE;
    bool transparent_ = false;
    platform::TColor transparentColor_ = platform::clWhite;
    platform::HBITMAP maskHandle_;
    platform::TColor maskColor_ = 0;  // the transparent colour the mask was built for
    platform::TPoint origin_;
    std::unique_ptr<TzalImageCanvas> canvas_;
    TzalCompress compression_ = CP_NONE;
    uint16_t quality_ = 100;
    bool interlaced_ = false;
};
