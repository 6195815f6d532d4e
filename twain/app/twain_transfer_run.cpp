#include "twain/app/twain_transfer_run.h"

#include "platform/dib_section.h"
#include "twain/app/twain_intf.h"
#include "twain/data/twain_transfer_memory.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

// The source's "no preference" for a buffer size.
constexpr uint32_t kDontCare = 0xFFFFFFFF;
// A strip buffer for a source that names no size of its own.
constexpr uint32_t kDefaultStripBytes = 64 << 10;

bool WantsSection(TTwnHdlType type) { return type != THDT_DIBRAW; }

}  // namespace

void TzalTWAINIntf::TransferImages() {
    pendingXfers_ = 0;
    TTwnTransferRun(*this).Run();
    // An acquisition that asked for everything to close, and whose loop
    // ended before it could, is closed now.
    if (AcquireMode() != 1) return;
    const TW_UINT16 disabled = DisableDS();
    if (disabled == TWRC_SUCCESS && CloseDS() == TWRC_SUCCESS) CloseDSM();
    if (disabled == TWRC_SUCCESS) SetAcquireMode(0);
}

void TTwnTransferRun::Run() {
    for (;;) {
        intf_.lastImage_ = {};
        switch (intf_.XferMech()) {
        case TWFX_FILES:
        case TWFX_FILES2: FileImage(); break;
        case TWFX_MEMORY:
            if (!MemoryImage()) return;
            break;
        default: NativeImage(); break;
        }
        DoXferNext();
        CloseWhenDone();
        if (intf_.pendingXfers_ == 0 || !intf_.DSOpen()) return;
    }
}

// --- ending an image and handing it over --------------------------------------

void TTwnTransferRun::Ended(TW_UINT16 rc) {
    if (rc == TWRC_CANCEL)
        intf_.lastImage_ = {TTwnImageEnd::Cancelled, TWCC_SUCCESS};
    else if (rc == TWRC_EXCEPTION)  // the manager failed: no condition code of the source's
        intf_.lastImage_ = {TTwnImageEnd::Failed, TWCC_SUCCESS};
    else {
        const TW_UINT16 condition = intf_.ConditionCode();
        const TwStatusReason reason = intf_.ConditionReason();
        intf_.lastImage_ = {TTwnImageEnd::Failed, condition, FeederEmpty(condition), reason};
    }
}

// TWAIN 1.9 has no condition code for an empty feeder: a source says it
// through CAP_FEEDERLOADED, asked only after a general failure (a jam says
// more) and only of a source that lists it.
bool TTwnTransferRun::FeederEmpty(TW_UINT16 condition) {
    if (condition != TWCC_OPERATIONERROR && condition != TWCC_BUMMER) return false;
    const TTwnContainer* listed = intf_.SupportedCaps();
    if (!listed || listed->IndexOfValue(TTwnValue(int(CAP_FEEDERLOADED))) < 0) return false;
    TTwnValue enabled, loaded;
    return intf_.GetCapValue(CAP_FEEDERENABLED, enabled) && enabled.ToBool() &&
           intf_.GetCapValue(CAP_FEEDERLOADED, loaded) && !loaded.ToBool();
}

void TTwnTransferRun::EndImage(TOutcome outcome) {
    TW_INT16 count = intf_.pendingXfers_;
    if (intf_.PendingXfersMsg(MSG_ENDXFER, count) != TWRC_SUCCESS) {
        // A source that cannot end its image is asked to drop the rest, so
        // that it can still be disabled and closed; the run ends either way.
        intf_.PendingXfersMsg(MSG_RESET, count);
        intf_.pendingXfers_ = 0;
    }
    if (intf_.pendingXfers_ != 0) return;
    if (outcome == TOutcome::Failed || intf_.AcquireMode() == 1) intf_.CloseAll();
}

// An image that could not even be started: the source drops the batch so
// that it can be disabled and closed.
void TTwnTransferRun::Abandon() {
    TW_INT16 count = 0;
    if (intf_.DSOpen()) intf_.PendingXfersMsg(MSG_RESET, count);
    intf_.pendingXfers_ = 0;
}

void TTwnTransferRun::HandOver(THandOver& image) {
    if (!image.dib && !image.raw && image.path.isEmpty() && intf_.lastImage_.end == TTwnImageEnd::Done)
        intf_.lastImage_.end = TTwnImageEnd::Unreadable;
    // Nobody to take a handle: it is freed here instead of lost.
    if (!intf_.OnImageReady) {
        if (image.raw) platform::GlobalFree(image.raw);
        return;
    }
    void* bits = nullptr;
    platform::BITMAPINFO* info = nullptr;
    platform::HBITMAP section{};
    if (image.dib) {
        if (intf_.DIBHandleType() == THDT_DIBSEC) {
            bits = image.dib.bits;
            info = image.dib.info.get();
        }
        section = image.dib.section.Release();
    }
    intf_.OnImageReady(intf_, bits, info, section, image.raw, image.path);
}

void TTwnTransferRun::DoXferNext() {
    if (!intf_.OnXferNext) return;
    const int pending = intf_.pendingXfers_;
    int numImages = pending;
    bool skipNext = false;
    intf_.OnXferNext(intf_, numImages, skipNext);
    if (!intf_.DSOpen()) return;
    TW_INT16 count = intf_.pendingXfers_;
    if (skipNext) {
        if (intf_.PendingXfersMsg(MSG_ENDXFER, count) != TWRC_SUCCESS) Abandon();
    } else if (numImages == 0 && pending != 0) {
        intf_.PendingXfersMsg(MSG_RESET, count);
        intf_.pendingXfers_ = 0;
        if (intf_.AcquireMode() == 1) intf_.CloseAll();
    }
}

void TTwnTransferRun::CloseWhenDone() {
    if (intf_.pendingXfers_ == 0 && intf_.DSOpen() && intf_.AcquireMode() == 1) intf_.CloseAll();
}

// --- native -----------------------------------------------------------------------

void TTwnTransferRun::NativeImage() {
    TW_HANDLE handle = nullptr;
    const TW_UINT16 rc = intf_.NativeXferMsg(handle);
    THandOver image;
    if (rc != TWRC_XFERDONE) {
        Ended(rc);
        EndImage(rc == TWRC_CANCEL ? TOutcome::Cancelled : TOutcome::Failed);
        HandOver(image);
        return;
    }
    EndImage(TOutcome::Done);
    // Handles below 32 are no image.
    if (reinterpret_cast<uintptr_t>(handle) >= 32) {
        if (intf_.DIBHandleType() == THDT_DIBRAW)
            image.raw = handle;
        else
            image.dib = NativeToDIBSection(handle);
    }
    HandOver(image);
}

// --- file -------------------------------------------------------------------------

void TTwnTransferRun::FileImage() {
    int format = int(intf_.FileFormat());
    QString name = intf_.Filename();
    // No name set: the image goes through a fresh file of the program's own.
    if (name.isEmpty()) name = TzalTWAINIntf::MakeTransferFileName(QString(), TzalTWAINIntf::FormatToFileExt(format));
    const int asked = format;
    TW_UINT16 rc = intf_.SetupFileTransfer(MSG_SET, name, format);
    // The source took the file with changes (another format, say): the
    // transfer goes ahead with what it reports.
    if (rc == TWRC_CHECKSTATUS) rc = intf_.SetupFileTransfer(MSG_GET, name, format);
    // A file is named for the format it holds, not the one asked for.
    if (rc == TWRC_SUCCESS && format != asked) rc = RenameForFormat(name, format);
    if (rc == TWRC_SUCCESS) rc = intf_.FileXferMsg();
    THandOver image;
    if (rc != TWRC_XFERDONE) {
        Ended(rc);
        EndImage(rc == TWRC_CANCEL ? TOutcome::Cancelled : TOutcome::Failed);
        HandOver(image);
        return;
    }
    if (intf_.ReturnHandle() && format == TWFF_BMP) {
        if (WantsSection(intf_.DIBHandleType()))
            image.dib = LoadBmpToDIBSection(name);
        else
            image.raw = LoadBmpToGlobal(name);
        if (image.dib || image.raw) QFile::remove(name);
    }
    EndImage(TOutcome::Done);
    if (!image.dib && !image.raw) image.path = name;
    HandOver(image);
}

TW_UINT16 TTwnTransferRun::RenameForFormat(QString& name, int& format) {
    const QString ext = TzalTWAINIntf::FormatToFileExt(format);
    if (ext.isEmpty()) return TWRC_SUCCESS;  // a format without a name of its own keeps the asked one
    QString renamed = TzalTWAINIntf::MakeTransferFileName(name, ext);
    if (renamed == name) return TWRC_SUCCESS;
    int reported = format;
    TW_UINT16 rc = intf_.SetupFileTransfer(MSG_SET, renamed, reported);
    if (rc == TWRC_CHECKSTATUS) rc = intf_.SetupFileTransfer(MSG_GET, renamed, reported);
    if (rc != TWRC_SUCCESS) return rc;
    name = renamed;
    format = reported;
    return rc;
}

// --- memory -------------------------------------------------------------------------

namespace {

// The colour table of a memory transfer by its pixel type.
void FillMemXferTable(TzalTWAINIntf& intf, platform::BITMAPINFO& header, int pixelType, TTwnPalette& palette) {
    const int entries = ColorEntries(header.bmiHeader.biBitCount);
    int flavor = intf.GetPixelFlavor();
    if (flavor < 0) flavor = TWPF_CHOCOLATE;
    switch (pixelType) {
    case TWPT_BW:
        header.bmiHeader.biClrUsed = 2;
        header.bmiHeader.biClrImportant = 0;
        FillColorTable(2, flavor, header.bmiColors, nullptr);
        return;
    case TWPT_GRAY:
        header.bmiHeader.biClrUsed = uint32_t(entries);
        FillColorTable(entries, flavor, header.bmiColors, nullptr);
        return;
    case TWPT_PALETTE: {
        TW_UINT16 type = 0;
        const bool read = intf.Palette8Msg(palette, type, MSG_GET) == TWRC_SUCCESS;
        if (read) header.bmiHeader.biClrUsed = uint32_t(entries);
        FillColorTable(entries, flavor, header.bmiColors, read ? &palette : nullptr);
        return;
    }
    default: return;
    }
}

void FillMemXferResolution(TzalTWAINIntf& intf, platform::BITMAPINFOHEADER& h, const TW_IMAGEINFO& info) {
    const int units = intf.GetUnits();
    if (units < 0) return;
    h.biXPelsPerMeter = PelsPerMeter(FIX32ToFloat(info.XResolution), units);
    h.biYPelsPerMeter = PelsPerMeter(FIX32ToFloat(info.YResolution), units);
}

}  // namespace

bool TTwnTransferRun::MemoryImage() {
    TW_IMAGEINFO info{};
    THandOver none;
    if (const TW_UINT16 rc = intf_.ImageInfoMsg(info); rc != TWRC_SUCCESS) {
        Ended(rc);
        Abandon();
        HandOver(none);
        return false;
    }
    TW_SETUPMEMXFER setup{};
    std::unique_ptr<platform::BITMAPINFO> header;
    if (intf_.GetSetupMemXfer(setup) == TWRC_SUCCESS) header = MemXferHeader(info);
    if (!header) {
        intf_.LogMessage("#M DoMemTransfer, Failed allocating memory for image.");
        Abandon();
        HandOver(none);
        return false;
    }
    FillMemXferResolution(intf_, header->bmiHeader, info);
    FillMemXferTable(intf_, *header, info.PixelType, intf_.palette_);
    const uint32_t bufSize = StripBytes(setup, *header);
    const TTwnHdlType form = intf_.DIBHandleType();
    if (form == THDT_MEMPTR) {
        MemoryToApplication(*header, bufSize);
        return true;
    }

    // The image is gathered where the application will get it: in a
    // section, or after the header and colour table of a packed DIB.
    const platform::BITMAPINFOHEADER& h = header->bmiHeader;
    const uint64_t headBytes = sizeof h + uint64_t(ColorEntries(h.biBitCount)) * 4;
    platform::UniqueSection section;
    platform::HGLOBAL raw = nullptr;
    uint8_t* pixels = nullptr;
    if (form == THDT_DIBRAW) {
        raw = platform::GlobalAlloc(platform::GHND, headBytes + h.biSizeImage);
        if (raw) pixels = static_cast<uint8_t*>(platform::GlobalLock(raw)) + headBytes;
    } else {
        section = platform::UniqueSection::Create(header.get());
        pixels = section.Bits();
    }
    if (!pixels) {
        if (raw) platform::GlobalFree(raw);
        intf_.LogMessage("#M DoMemTransfer, Failed allocating memory for image.");
        Abandon();
        HandOver(none);
        return false;
    }

    TW_IMAGEMEMXFER strip{};
    // Rows land where the flip would put them.
    const bool flip = intf_.SwapMemRGB();
    const TStripImage image{pixels, h.biWidth, h.biHeight, h.biBitCount, flip,
                            flip && info.PixelType == TWPT_RGB && h.biBitCount == 24};
    const TW_UINT16 rc = MemXferLoop(strip, image, bufSize, [this](TW_IMAGEMEMXFER& s) { return Strip(s); });
    THandOver out;
    if (rc != TWRC_XFERDONE) {
        Ended(rc);
        if (raw) platform::GlobalFree(raw);
        section.Reset();
        EndImage(rc == TWRC_CANCEL ? TOutcome::Cancelled : TOutcome::Failed);
        HandOver(out);
        return true;
    }
    EndImage(TOutcome::Done);
    if (raw) {
        std::memcpy(pixels - headBytes, header.get(), headBytes);
        platform::GlobalUnlock(raw);
        out.raw = raw;
    } else {
        out.dib.bits = section.Bits();
        out.dib.section = std::move(section);
        out.dib.info = std::move(header);
    }
    HandOver(out);
    return true;
}

TW_UINT16 TTwnTransferRun::Strip(TW_IMAGEMEMXFER& strip) {
    if (!intf_.DSOpen()) return TWRC_FAILURE;
    return intf_.CallDSMEntry(&intf_.AppIdentity(), &intf_.SourceIdentity(), DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET,
                              &strip);
}

// The strip size: the source's preference, the application's say through
// OnMemXferSize within the source's limits, and a sensible size for a source
// that names none.
uint32_t TTwnTransferRun::StripBytes(const TW_SETUPMEMXFER& setup, platform::BITMAPINFO& header) {
    int bufSize = int(setup.Preferred);
    if (intf_.OnMemXferSize) {
        const int minSize = int(setup.MinBufSize);
        const int maxSize = int(setup.MaxBufSize);
        intf_.OnMemXferSize(intf_, minSize, maxSize, bufSize, &header);
        if (minSize != 0 && maxSize != 0) {
            bufSize = std::max(bufSize, minSize);
            if (maxSize != -1) bufSize = std::min(bufSize, maxSize);
        }
    }
    const uint32_t least = setup.MinBufSize == kDontCare ? 0 : setup.MinBufSize;
    if (bufSize <= 0) return std::max(least, kDefaultStripBytes);
    // More than the image (or the source's least) is never needed.
    return std::min(uint32_t(bufSize), std::max(least, header.bmiHeader.biSizeImage));
}

// THDT_MEMPTR: the strips go to the application's own buffers, announced
// once with empty counts before the first, once per strip, and once with
// no rows at the end.
void TTwnTransferRun::MemoryToApplication(platform::BITMAPINFO& header, uint32_t bufSize) {
    TW_IMAGEMEMXFER strip{};
    void* buffer = nullptr;
    if (intf_.OnMemXferBuffer) intf_.OnMemXferBuffer(intf_, &header, 0, 0, 0, buffer);
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS) {
        // No buffer from the application: it wants no more of the image.
        if (!buffer) {
            rc = TWRC_CANCEL;
            break;
        }
        strip.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, bufSize, buffer};
        rc = Strip(strip);
        const bool brought = (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) && strip.BytesWritten > 0;
        if (brought && intf_.OnMemXferBuffer)
            intf_.OnMemXferBuffer(intf_, &header, int(strip.BytesPerRow), int(strip.Rows), int(strip.BytesWritten),
                                  buffer);
    }
    strip.Memory.Flags = 0;
    strip.Columns = strip.Rows = strip.BytesWritten = 0;
    if (intf_.OnMemXferBuffer) intf_.OnMemXferBuffer(intf_, &header, int(strip.BytesPerRow), 0, 0, buffer);
    if (rc == TWRC_XFERDONE) {
        EndImage(TOutcome::Done);
        return;
    }
    Ended(rc);
    EndImage(rc == TWRC_CANCEL ? TOutcome::Cancelled : TOutcome::Failed);
    THandOver none;
    HandOver(none);
}
