#include "twain/app/twain_intf.h"

#include "twain/protocol/twain_constants.h"

namespace {

constexpr int kLastFileFormat = TWFF_EXIF;

bool Allows(TTwnFileFmts allowed, int format) {
    return format >= 0 && format <= kLastFileFormat && allowed.Contains(TTwnFileFmt(format));
}

// The lowest format still allowed; none when the set is empty.
int LowestAllowed(TTwnFileFmts allowed) {
    for (int f = 0; f <= kLastFileFormat; ++f)
        if (allowed.Contains(TTwnFileFmt(f))) return f;
    return TWFF_NONE;
}

TTwnXferType KnownMechanism(int64_t value) {
    return value >= TWFX_NATIVE && value <= TWFX_FILES2 ? TTwnXferType(value) : TWFX_NATIVE;
}

}  // namespace

int TzalTWAINIntf::NegotiateXferMech() {
    // The second file mechanism came with protocol 1.9; older sources know
    // only the first, newer ones are offered the second.
    if (SourceProtocol() >= 19 && xferMech_ == TWFX_FILES) xferMech_ = TWFX_FILES2;
    if (SourceProtocol() < 19 && xferMech_ == TWFX_FILES2) xferMech_ = TWFX_FILES;

    int rc = SendOneValue(ICAP_XFERMECH, TWTY_UINT16, TTwnValue(int(xferMech_)));
    if (rc != TWRC_SUCCESS && xferMech_ == TWFX_FILES2) {
        xferMech_ = TWFX_FILES;
        rc = SendOneValue(ICAP_XFERMECH, TWTY_UINT16, TTwnValue(int(xferMech_)));
    }
    TTwnValue agreed;
    if (GetCapValue(ICAP_XFERMECH, agreed)) xferMech_ = KnownMechanism(agreed.ToInteger());

    if (xferMech_ == TWFX_FILES || xferMech_ == TWFX_FILES2) NegotiateFileFormat();
    return rc;
}

void TzalTWAINIntf::NegotiateFileFormat() {
    TTwnFileFmts allowed = fileFormats_;
    if (returnHandle_) allowed.Include(TTwnFileFmt::TWFF_BMP);
    allowed.Include(fileFormat_);

    int format = int(fileFormat_);
    int got = TWFF_NONE;
    do {
        SetImageFileFormat(format);
        got = GetImageFileFormat();
        if (got == format) break;
        if (Allows(allowed, got)) {
            format = got;
            filename_ = MakeTransferFileName(filename_, FormatToFileExt(got));
        } else {
            // Each refusal takes one format out, so the loop ends; the next
            // try is the lowest format left.
            if (Allows(allowed, format)) allowed.Exclude(TTwnFileFmt(format));
            format = LowestAllowed(allowed);
        }
    } while (format != got && !allowed.Empty());

    if (!Allows(allowed, format)) format = TWFF_NONE;
    fileFormat_ = TTwnFileFmt(format);
    const QString ext = FormatToFileExt(format);
    if (ext.isEmpty()) {
        // No file the application can take: images come natively instead.
        xferMech_ = TWFX_NATIVE;
        NegotiateXferMech();
    } else {
        filename_ = MakeTransferFileName(filename_, ext);
    }
}
