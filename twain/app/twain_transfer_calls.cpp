// The calls of the transfer half: each one triplet to the open source, with
// the TWAIN state it leaves and the records it fills.
#include "twain/app/twain_intf.h"
#include "twain/data/twain_transfer_memory.h"
#include "twain/protocol/twain_constants.h"

#include <QFile>
#include <array>
#include <cstring>

namespace {

template <typename T>
TW_UINT16 ToSource(TzalTWAINIntf& self, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, T* data) {
    // With no source open, the call fails before reaching the manager, so no record is filled and
    // no condition code is asked for.
    if (!self.DSOpen()) return TWRC_FAILURE;
    return self.CallDSMEntry(&self.AppIdentity(), &self.SourceIdentity(), int(dg), dat, msg, data);
}

bool SetupMessage(TW_UINT16 msg) {
    // Every other message, MSG_GETCURRENT included, makes both setup calls fail without contacting
    // the source.
    return msg == MSG_GET || msg == MSG_GETDEFAULT || msg == MSG_SET || msg == MSG_RESET;
}

// A file name as the source gets it; false when it does not fit the field,
// since a name cut short would send the image to another file.
bool PutFileName(const QString& name, char* field, size_t fieldBytes) {
    const QByteArray bytes = QFile::encodeName(name);
    // One byte must stay free for the terminator: with a 256-byte field, a 255-byte name fits and
    // a 256-byte one is refused.
    if (size_t(bytes.size()) >= fieldBytes) return false;
    // Zeroing the whole field leaves no earlier bytes after the terminator.
    std::memset(field, 0, fieldBytes);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    return true;
}

QString FileNameIn(const char* field, size_t fieldBytes) {
    // strnlen keeps the read inside the field even when the source filled every byte without a
    // terminator.
    return QFile::decodeName(QByteArray(field, qsizetype(strnlen(field, fieldBytes))));
}

// The name a source answered in a SETUPFILEXFER2 buffer, read within the
// buffer whatever length its type claims.
bool TakeAnsweredName(const char* buffer, size_t bufferBytes, TW_UINT16 type, QString& fileName) {
    if (type == TWTY_UNI512) {
        std::array<char16_t, 512> units{};
        // Copies at most the buffer's bytes, then reads up to the first zero unit or 512 units.
        std::memcpy(units.data(), buffer, std::min(bufferBytes, sizeof units));
        size_t n = 0;
        while (n < units.size() && units[n] != 0) ++n;
        fileName = QString::fromUtf16(units.data(), qsizetype(n));
        return true;
    }
    // Any type outside the string range gives false, so the caller keeps its name and format
    // unchanged.
    if (type < TWTY_STR32 || type > TWTY_STR1024) return false;
    fileName = FileNameIn(buffer, bufferBytes);
    return true;
}

}  // namespace

TW_UINT16 TzalTWAINIntf::NativeXferMsg(TW_HANDLE& handle) {
    const TW_UINT16 rc = ToSource(*this, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // Only TWRC_XFERDONE moves the state to 7; any other return leaves the state as it was.
    if (rc == TWRC_XFERDONE) SetTWAINState(7);
    return rc;
}

TW_UINT16 TzalTWAINIntf::FileXferMsg() {
    const TW_UINT16 rc = ToSource<void>(*this, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    // Success or done gives state 7. Anything else gives 6, including the failure returned when no
    // source is open.
    SetTWAINState(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE ? 7 : 6);
    return rc;
}

TW_UINT16 TzalTWAINIntf::ImageInfoMsg(TW_IMAGEINFO& info) {
    return ToSource(*this, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
}

TW_UINT16 TzalTWAINIntf::GetSetupMemXfer(TW_SETUPMEMXFER& setup) {
    // Cleared first, so a failed call hands back zeros instead of the caller's old values.
    setup = {};
    return ToSource(*this, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
}

TW_UINT16 TzalTWAINIntf::PendingXfersMsg(TW_UINT16 msg, TW_INT16& count) {
    TW_PENDINGXFERS pending{};
    const TW_UINT16 rc = ToSource(*this, DG_CONTROL, DAT_PENDINGXFERS, msg, &pending);
    if (rc == TWRC_SUCCESS) {
        // The source's count is unsigned, so 65535 becomes -1 here; that value is non-zero and
        // keeps state 6.
        count = TW_INT16(pending.Count);
        pendingXfers_ = count;
        SetTWAINState(count != 0 ? 6 : 5);
    }
    return rc;
}

TW_UINT16 TzalTWAINIntf::Palette8Msg(TTwnPalette& palette, TW_UINT16& paletteType, TW_UINT16 msg) {
    try {
        // Only MSG_SET sends the caller's palette; the other messages send an empty record for the
        // source to fill.
        TW_PALETTE8 record = msg == MSG_SET ? MakePalette8(palette, paletteType) : TW_PALETTE8{};
        const TW_UINT16 rc = ToSource(*this, DG_IMAGE, DAT_PALETTE8, msg, &record);
        if (rc == TWRC_SUCCESS && (msg == MSG_GET || msg == MSG_GETDEFAULT || msg == MSG_RESET)) {
            paletteType = record.PaletteType;
            ReadPalette8(record, palette);
        }
        return rc;
    } catch (...) {
        return TWRC_EXCEPTION;
    }
}

TW_UINT16 TzalTWAINIntf::SetupFileXfer(TW_UINT16 msg, QString& fileName, int& format) {
    if (!SetupMessage(msg)) return TWRC_FAILURE;
    TW_SETUPFILEXFER setup{};
    // A name too long for the field fails without any call, so the condition code is not updated.
    if (!PutFileName(fileName, setup.FileName, sizeof setup.FileName)) return TWRC_FAILURE;
    setup.Format = TW_UINT16(format);
    setup.VRefNum = -1;
    const TW_UINT16 rc = ToSource(*this, DG_CONTROL, DAT_SETUPFILEXFER, msg, &setup);
    // On any successful message other than MSG_SET, the source's answer replaces both the name and
    // the format.
    if (rc == TWRC_SUCCESS && msg != MSG_SET) {
        fileName = FileNameIn(setup.FileName, sizeof setup.FileName);
        format = setup.Format;
    }
    return rc;
}

TW_UINT16 TzalTWAINIntf::SetupFileXfer2(TW_UINT16 msg, QString& fileName, int& format) {
    if (!SetupMessage(msg)) return TWRC_FAILURE;
    // Room for the longest text the record may name, and its terminator.
    std::array<char, 1027> name{};
    // The name must fit a TW_STR1024, but the buffer is 1027 bytes, so the source may answer a
    // longer type such as TWTY_UNI512.
    if (!PutFileName(fileName, name.data(), sizeof(TW_STR1024))) return TWRC_FAILURE;
    TW_SETUPFILEXFER2 setup{};
    setup.FileName = name.data();
    setup.FileNameType = TWTY_STR1024;
    setup.Format = TW_UINT16(format);
    setup.VRefNum = -1;
    setup.parID = 65535;
    const TW_UINT16 rc = ToSource(*this, DG_CONTROL, DAT_SETUPFILEXFER2, msg, &setup);
    if (rc == TWRC_SUCCESS && msg != MSG_SET) {
        // Forcing the last byte to zero bounds the read of the answer even if the source filled
        // the whole buffer.
        name.back() = '\0';
        // The format is taken only when the answered name could be read; otherwise both the name
        // and the format keep their sent values.
        if (TakeAnsweredName(name.data(), name.size(), setup.FileNameType, fileName)) format = setup.Format;
    }
    return rc;
}

TW_UINT16 TzalTWAINIntf::SetupFileTransfer(TW_UINT16 msg, QString& fileName, int& format) {
    // Setting a file the application cannot write fails as an exception before the source is
    // asked.
    if (msg == MSG_SET && !CanWriteTransferFile(fileName)) return TWRC_EXCEPTION;
    // The second record is tried only with protocol 1.9 or later and the second file mechanism;
    // older sources and the first mechanism go straight to SetupFileXfer.
    if (SourceProtocol() >= 19 && xferMech_ == TWFX_FILES2) {
        const TW_UINT16 rc = SetupFileXfer2(msg, fileName, format);
        // A source that turns out not to know the second record gets the
        // first one.
        if (rc != TWRC_FAILURE || ConditionCode() != TWCC_BADPROTOCOL) return rc;
    }
    return SetupFileXfer(msg, fileName, format);
}
