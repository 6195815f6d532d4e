/*
 * Wraps a bottom-up DIB section described by a BITMAPINFO (header plus colour table). Setters edit
 * the header and call CreateDIB, which builds a new section and drops the old one when ownerCount_
 * says it is owned; Changed then discards the transparency mask and fires OnChange. FreeContext
 * comes before any section swap so the lazily created canvas lets go of its drawing context first.
 * ImageFormat is cached in formatCache_ and reset whenever the depth changes.
 */
#include "imaging/model/image.h"

#include "imaging/model/image_canvas.h"
#include "platform/color_table.h"
#include "platform/last_error.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

using namespace platform;

// info_ must exist before Clear, because ResetHeader writes through it.
TzalImage::TzalImage() : info_(std::make_unique<BITMAPINFO>()) {
    Clear();
}

TzalImage::~TzalImage() {
    Clear();
}

void TzalImage::ResetHeader() {
    *info_ = BITMAPINFO{};
    info_->bmiHeader.biSizeImage = 0;
    info_->bmiHeader.biSize = 40;
    info_->bmiHeader.biPlanes = 1;
    bitCount_ = 0;
    longWidth_ = 0;
}

// A section whose ownership went to a caller through ReleaseHandle, or that was never counted, is
// only forgotten, not deleted.
void TzalImage::DeleteOwnedSection() {
    if (dibHandle_ && ownerCount_ > 0) DeleteObject(dibHandle_);
    dibHandle_ = {};
    bits_ = nullptr;
}

// DeleteOwnedSection needs the old ownerCount_, so the count is zeroed only afterwards.
void TzalImage::Clear() {
    FreeContext();
    DeleteOwnedSection();
    palette_.clear();
    if (maskHandle_) DeleteObject(maskHandle_);
    maskHandle_ = {};
    imageInfo_.reset();
    canvas_.reset();
    dibSection_ = DIBSECTION{};
    ResetHeader();
    logPalette_ = LOGPALETTE{};
    logPalette_.palVersion = 0;
    transparent_ = false;
    transparentColor_ = clWhite;
    origin_ = TPoint{};
    ownerCount_ = 0;
    formatCache_ = IF_NONE;
}

void TzalImage::FreeContext() {
    if (canvas_) canvas_->FreeContext();
}

void TzalImage::Changed() {
    SetMaskHandle({});  // the transparency mask follows the pixels
    if (OnChange) OnChange(this);
}

// Clearing the flag does not notify and keeps the mask.
void TzalImage::SetModified(bool value) {
    modified_ = value;
    if (value) Changed();
}

// With width 10 at 24 bits a row holds 30 bytes, padded to 32; a height of 5 gives a biSizeImage
// of 160. The absolute height is used, so top-down headers size the same.
void TzalImage::UpdateGeometry() {
    BITMAPINFOHEADER& h = info_->bmiHeader;
    bitCount_ = int32_t(h.biPlanes) * h.biBitCount;
    const int64_t row = DibRowBytes(h.biWidth > 0 ? h.biWidth : 0, bitCount_);
    longWidth_ = int32_t(row);
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    h.biSizeImage = uint32_t(uint64_t(row) * uint64_t(height));
}

// Any depth up to 8 yields the full table size, even depth 0, which gives 1; above 8 it trusts
// biClrUsed.
int TzalImage::GetNumColors(const BITMAPINFOHEADER& header) {
    if (header.biBitCount <= 8) return 1 << header.biBitCount;
    return int(header.biClrUsed);
}

int TzalImage::ColorTableEntries() const {
    const int bits = info_->bmiHeader.biBitCount;
    return (bits == 1 || bits == 4 || bits == 8) ? (1 << bits) : 0;
}

// Returns null without touching the current section when width, height or depth is zero. Otherwise
// the header is normalised to a bottom-up, uncompressed layout, which ScanLine relies on.
HBITMAP TzalImage::CreateDIB() {
    BITMAPINFOHEADER& h = info_->bmiHeader;
    if (h.biWidth == 0 || h.biHeight == 0 || h.biBitCount == 0) return {};
    if (h.biHeight < 0) h.biHeight = -h.biHeight;  // always bottom-up
    h.biSize = 40;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    // Sizes are checked in 64 bits before anything is allocated or freed.
    const uint64_t bytes = SectionBytes(h);
    const bool usable = h.biWidth > 0 && bytes > 0 && bytes <= SectionByteCap();
    if (usable) UpdateGeometry();

    void* bits = nullptr;
    const HBITMAP handle = usable ? CreateDIBSection(info_.get(), &bits) : HBITMAP{};
    // On failure the old owned section is deleted as well, so the image is left without pixels; a
    // size outside the cap reports ENOMEM.
    if (!handle) {
        DeleteOwnedSection();
        SetWinError(EC_WINDOWS, usable ? GetLastError() : ENOMEM);
        return {};
    }
    DeleteOwnedSection();  // only a section we own is deleted
    dibHandle_ = handle;
    bits_ = static_cast<uint8_t*>(bits);
    if (!GetDIBSection(handle, &dibSection_)) {
        SetError(EC_INVALIDHANDLE);
        return handle;
    }
    ++ownerCount_;
    if (ownerCount_ < 1) ownerCount_ = 1;
    return handle;
}

// A negative width fails the usable check in CreateDIB. OnChange fires only when a new section was
// made.
void TzalImage::SetWidth(int32_t value) {
    if (value == info_->bmiHeader.biWidth) return;
    FreeContext();
    info_->bmiHeader.biWidth = value;
    if (CreateDIB()) Changed();
}

void TzalImage::SetHeight(int32_t value) {
    if (value < 0) value = -value;
    if (value == info_->bmiHeader.biHeight) return;
    FreeContext();
    info_->bmiHeader.biHeight = value;
    if (CreateDIB()) Changed();
}

void TzalImage::SetBitCount(int32_t value) {
    if (value == info_->bmiHeader.biBitCount) return;
    FreeContext();
    info_->bmiHeader.biBitCount = uint16_t(value);
    bitCount_ = value;
    formatCache_ = IF_NONE;
    if (CreateDIB()) Changed();
}

// Takes the header and colour table from an existing section, forcing the compression to BI_RGB. A
// handle that is not a DIB section clears the image, and Changed fires in every case, including a
// null handle.
void TzalImage::AttachDIB(HBITMAP handle) {
    if (handle) {
        DIBSECTION ds;
        if (!GetDIBSection(handle, &ds)) {
            Clear();
        } else {
            FreeContext();
            // A section we owned would otherwise be lost.
            if (dibHandle_ && dibHandle_ != handle && ownerCount_ > 0) {
                DeleteObject(dibHandle_);
                ownerCount_ = 0;
            }
            dibHandle_ = handle;
            // Counted as owned, so a later Clear or CreateDIB deletes the attached section.
            ++ownerCount_;  // before anything below can fail
            dibSection_ = ds;
            info_->bmiHeader = ds.dsBmih;
            info_->bmiHeader.biCompression = BI_RGB;
            bits_ = static_cast<uint8_t*>(ds.dsBm.bmBits);
            UpdateGeometry();
            const int n = DIBColorCount(handle);
            if (n > 0) {
                GetDIBColorTable(handle, 0, n, info_->bmiColors);
                RebuildPalette();
            } else {
                palette_.clear();
            }
            formatCache_ = IF_NONE;
        }
    }
    Changed();
}

HBITMAP TzalImage::DibHandle() {
    FreeContext();
    return dibHandle_;
}

void TzalImage::SetDibHandle(HBITMAP handle) {
    // Without this check, Clear would delete the very section about to be attached.
    if (handle == dibHandle_ && handle) return;  // giving an image its own section changes nothing
    Clear();
    if (!handle) return;
    AttachDIB(handle);
    Changed();
}

// The image keeps using the handle and bits, but no longer deletes them; the caller becomes
// responsible for the section.
HBITMAP TzalImage::ReleaseHandle() {
    ownerCount_ = 0;
    FreeContext();
    return dibHandle_;
}

TzalImageFormat TzalImage::ImageFormat() {
    if (formatCache_ != IF_NONE) return formatCache_;
    const int bits = info_->bmiHeader.biBitCount;
    switch (bits) {
    case 1: formatCache_ = IF_BW; break;
    case 15: formatCache_ = IF_RGB15; break;
    case 16: formatCache_ = IF_RGB16; break;
    case 24: formatCache_ = IF_RGB24; break;
    case 32: formatCache_ = IF_RGBA32; break;
    // A 4- or 8-bit image counts as grey only when every table entry is grey; the first non-grey
    // entry makes it a palette format.
    case 4:
    case 8: {
        formatCache_ = bits == 4 ? IF_GREY4 : IF_GREY8;
        for (int i = 0; i < (1 << bits); ++i) {
            if (!IsGreyEntry(info_->bmiColors[i])) {
                formatCache_ = bits == 4 ? IF_PAL4 : IF_PAL8;
                break;
            }
        }
        break;
    }
    default: break;
    }
    return formatCache_;
}

void TzalImage::SetImageFormat(TzalImageFormat value) {
    if (value == formatCache_) return;
    // Formats beyond IF_RGBA32 are only recorded and do not change the pixels.
    if (value > IF_RGBA32) {
        formatCache_ = value;
        return;
    }
    // Indexed by the enum value, so its order must follow TzalImageFormat up to IF_RGBA32. The
    // cache is set after SetBitCount because SetBitCount resets it, which lets, for example,
    // IF_PAL8 and IF_GREY8 share 8 bits yet keep the chosen format.
    static constexpr int kBits[] = {1, 4, 4, 8, 8, 16, 16, 24, 32, 32};
    SetBitCount(kBits[value]);
    formatCache_ = value;
}

// Out-of-range rows are clamped to the first or last row. Rows are bottom-up in memory, so with
// height 100 row 0 lies at offset 99 * longWidth_.
uint8_t* TzalImage::ScanLine(int32_t row) const {
    if (!bits_) return nullptr;
    const int32_t height = Height() < 0 ? -Height() : Height();
    if (row < 0) row = 0;
    if (row > height - 1) row = height - 1;
    return bits_ + size_t(height - row - 1) * size_t(longWidth_);
}

// These output settings mark the image modified without calling Changed, so the mask survives and
// OnChange does not fire.
void TzalImage::SetCompression(TzalCompress value) {
    if (value == compression_) return;
    compression_ = value;
    modified_ = true;
}

void TzalImage::SetQuality(int value) {
    if (value < 1) value = 1;
    if (value > 100) value = 100;
    if (value == quality_) return;
    quality_ = uint16_t(value);
    modified_ = true;
}

void TzalImage::SetInterlaced(bool value) {
    if (value == interlaced_) return;
    interlaced_ = value;
    modified_ = true;
}

void TzalImage::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    SetMaskHandle({});
}

// Takes ownership of the new mask and deletes the old one unless it is the same handle.
void TzalImage::SetMaskHandle(HBITMAP mask) {
    if (maskHandle_ && maskHandle_ != mask) DeleteObject(maskHandle_);
    maskHandle_ = mask;
}

TzalImageCanvas* TzalImage::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<TzalImageCanvas>(this);
    return canvas_.get();
}

// Created on first use with the header's resolutions, which are in pixels per metre.
TzalImageInfo* TzalImage::ImageInfo() {
    if (!imageInfo_) {
        imageInfo_ = std::make_unique<TzalImageInfo>();
        imageInfo_->SetUnits(UN_METER);
        imageInfo_->SetXResolution(info_->bmiHeader.biXPelsPerMeter);
        imageInfo_->SetYResolution(info_->bmiHeader.biYPelsPerMeter);
    }
    return imageInfo_.get();
}

// Only another TzalImage is copied. The pixel copy takes the smaller of the two sizes, so a failed
// or shorter section never gets more bytes than it holds.
void TzalImage::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TzalImage*>(source);
    if (!src || src == this) return;
    FreeContext();
    Clear();
    dibSection_ = src->dibSection_;
    info_->bmiHeader = src->info_->bmiHeader;
    const int colors = GetNumColors(src->info_->bmiHeader);
    if (colors > 0 && colors <= 256)
        std::memcpy(info_->bmiColors, src->info_->bmiColors, sizeof(RGBQUAD) * colors);
    if (CreateDIB() && src->bits_) {
        const uint64_t bytes = std::min<uint64_t>(info_->bmiHeader.biSizeImage,
                                                  src->info_->bmiHeader.biSizeImage);
        std::memcpy(bits_, src->bits_, bytes);
    }
    if (src->imageInfo_) ImageInfo()->Assign(*src->imageInfo_);
    if (dibHandle_ && ColorTableEntries() > 0) RebuildPalette();
    Changed();
}

// Copies only size, depth, resolution and as many colour entries as both tables share; no pixels
// are copied. Changed fires before the resolution and colours are set.
void TzalImage::CopyFormat(const TzalImage* source) {
    if (!source) return;
    FreeContext();
    BITMAPINFOHEADER& h = info_->bmiHeader;
    const BITMAPINFOHEADER& s = source->info_->bmiHeader;
    h.biWidth = s.biWidth;
    h.biHeight = s.biHeight;
    h.biBitCount = s.biBitCount;
    h.biPlanes = 1;
    formatCache_ = IF_NONE;
    if (CreateDIB()) Changed();
    h.biXPelsPerMeter = s.biXPelsPerMeter;
    h.biYPelsPerMeter = s.biYPelsPerMeter;
    const int n = std::min(source->ColorTableEntries(), ColorTableEntries());
    if (n > 0) {
        std::memcpy(info_->bmiColors, source->info_->bmiColors, sizeof(RGBQUAD) * n);
        SetDIBColors(info_->bmiColors, 255, n);
        RebuildPalette();
    }
}
